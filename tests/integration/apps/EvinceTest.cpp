// Evince (GTK 3) read through the accessibility reader: a document page offers its text through
// the text interface, and the labels of hidden toolbar and menu widgets are no part of it.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>

#include <optional>
#include <string>

#include "../ax/ChildProcess.h"
#include "../ax/DesktopTestSupport.h"
#include "../support/Polling.h"
#include "../support/TextFiles.h"
#include "capture/AXCapture.h"
#include "capture/CapturePipeline.h"
#include "platform/ax/linux/AtspiAccessibility.h"
#include "platform/workspace/FakeWorkspace.h"

namespace tarvo {
namespace {

using testing::ChildProcess;

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new testing::CoreApplicationEnvironment);

// One page with one line of text; the reader of PDF files rebuilds the cross-reference table
// that is left out.
std::string onePagePdf(const std::string& line) {
  const std::string content = "BT /F1 14 Tf 40 700 Td (" + line + ") Tj ET";
  return "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
         "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
         "/Resources << /Font << /F1 5 0 R >> >> >> endobj\n"
         "4 0 obj << /Length " +
         std::to_string(content.size()) + " >> stream\n" + content +
         "\nendstream endobj\n"
         "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
         "trailer << /Root 1 0 R >>\n%%EOF\n";
}

TEST(Evince, APressReadsThePageAndNoHiddenLabels) {
  ax::AtspiAccessibility a11y;
  ASSERT_TRUE(a11y.isProcessTrusted());
  ASSERT_TRUE(a11y.start());
  const std::string line = "The page of this document says plover31 and nothing the toolbar hides.";
  const auto pdf = testing::scratchFolder() / ("page-" + std::to_string(getpid()) + ".pdf");
  testing::writeFile(pdf, onePagePdf(line));
  // Its stderr comes with its stdout: a read must not make it complain of calls on interfaces its
  // elements lack.
  ChildProcess evince("sh", {"-c", "exec evince \"$0\" 2>&1", pdf.string()});
  ASSERT_TRUE(evince.error().empty());
  auto app = testing::waitForApplication(a11y, evince.pid());
  ASSERT_NE(app, nullptr) << "Evince never showed a window";
  FakeWorkspace workspace;
  workspace.setFrontmost(
      RunningApplication{"org.gnome.Evince", "Document Viewer", static_cast<int>(evince.pid())});
  AXCapture reader(a11y, workspace);
  std::optional<Capture> result;
  const bool read = testing::waitUntil(
      [&] {
        const auto start = std::chrono::steady_clock::now();
        result = reader.capture(Seconds(testing::productBudget(CapturePipeline::kAccessibilityBudget)));
        const bool right = result && result->text && result->text->find("plover31") != std::string::npos;
        testing::notePress("evince", right, std::chrono::steady_clock::now() - start);
        return right;
      },
      20);
  ASSERT_TRUE(read) << "the reader gave: "
                    << (result && result->text ? *result->text : std::string("(nothing)"));
  // Labels of the hidden find bar and annotation bar and of the closed menus and popovers; the
  // header bar's own buttons ("Find", "File options") show and are read.
  for (const char* hidden : {"Note text", "Search", "Print", "Properties", "Help"})
    EXPECT_EQ(result->text->find(hidden), std::string::npos) << hidden << " in: " << *result->text;
  EXPECT_EQ(evince.output().find("CRITICAL"), std::string::npos) << evince.output();
}

}  // namespace
}  // namespace tarvo
