/*
 * Takes one capture press from reading the front application to a finished timing row: it may fall
 * back to a screenshot, has the text framed, puts the block on the clipboard and saves it. The
 * press runs under a hold given with the inputs and does not release it. Flashes, clipboard writes
 * and saved rows first claim that hold on the main thread, so once it has timed out the remaining
 * steps change nothing. The steps fill shared members that row reads, so a row is built after the
 * work it reports.
 */
#include "capture/CapturePipeline.h"

#include <vector>

#include "capture/AXCapture.h"
#include "capture/ChromeCapture.h"
#include "core/CaptureStatus.h"
#include "core/LastCapture.h"
#include "core/RelayCause.h"
#include "history/CaptureStore.h"
#include "support/MainExecutor.h"
#include "support/Text.h"

namespace tarvo {
namespace {

constexpr std::string_view kPlainTextType = pasteboard::kPlainText;
constexpr std::string_view kEmptyPaneNote = "\n[The focused area has no text.]";
constexpr std::string_view kScreenshotUnreadNote =
    "\n[Tarvo AI, the app that captured this, could not read this screen. No text was captured. Try again in "
    "a "
    "moment.]";

// Cuts the fraction: 1.2349 s becomes 1234.
std::int64_t wholeMs(Seconds s) {
  return static_cast<std::int64_t>(s.count() * 1000.0);
}

// The state of one press, used for a single run; the inputs and the environment are held by
// reference and must outlive it.
class Press {
 public:
  Press(const CapturePipelineInputs& in, PressEnvironment& environment) : in_(in), env_(environment) {}

  TimingRow run() {
    start_ = env_.now();
    const bool isChrome = in_.frontmostBundleID && *in_.frontmostBundleID == kChromeBundleID;
    isChrome_ = isChrome;
    const Date captureStart = env_.now();
    capture_ = isChrome ? in_.chromeSource->capture(Seconds(CapturePipeline::kChromeBudget))
                        : in_.accessibilitySource->capture(Seconds(CapturePipeline::kAccessibilityBudget));
    // A failed screenshot leaves the first capture in place, so thin text is still framed when
    // nothing better can be had.
    if (in_.readScreensAsImages && needsScreenshot()) {
      if (auto shot = in_.screenshotSource->capture(Seconds(CapturePipeline::kScreenshotBudget))) {
        capture_ = std::move(shot);
        usedScreenshot_ = true;
      }
    }
    captureSeconds_ = env_.now() - captureStart;

    if (!capture_) return endingNoCapture();
    // An identified pane without text is an answer in itself. Without an identified pane, missing
    // text goes on to framing.
    if (capture_->focusedPaneIdentified && (!capture_->text || capture_->text->empty()))
      return endingEmptyPane();
    return endingFramed();
  }

 private:
  bool needsScreenshot() const {
    if (!capture_) return true;
    if (capture_->focusedPaneIdentified) return false;
    // The exact count stops mattering at the threshold: text of exactly kThinTextCharacters is
    // enough and asks for no screenshot.
    return !capture_->text || text::graphemeCountUpTo(*capture_->text, CapturePipeline::kThinTextCharacters) <
                                  CapturePipeline::kThinTextCharacters;
  }

  // Claims on the main thread; with a flash, the flash happens in the same step.
  bool claim(const std::function<void()>& flash = {}) {
    bool claimed = false;
    MainExecutor::shared().run([&] {
      claimed = in_.hold->claim();
      if (claimed && flash) flash();
    });
    return claimed;
  }
  void flashSuccess() {
    // Without a callback the hold is still claimed, which stops the time-out just as a real flash
    // would.
    claim(in_.onFlashSuccess ? in_.onFlashSuccess : std::function<void()>([] {}));
  }
  void flashWarning() {
    claim(in_.onFlashWarning ? in_.onFlashWarning : std::function<void()>([] {}));
  }

  TimingRow row(const std::string& status) const {
    TimingRow r;
    r.ts = start_;
    r.layer = ChromeCapture::lastLayer();
    r.captureMs = wholeMs(captureSeconds_);
    r.frameMs = wholeMs(frameSeconds_);
    r.status = status;
    if (capture_) {
      r.app = capture_->appName;
      r.path = capture_->path;
      r.selectionOnly = capture_->selectionOnly;
      r.textChars = capture_->text ? std::int64_t(text::graphemeCount(*capture_->text)) : 0;
    } else {
      r.app = in_.frontmostName;
    }
    // Taken when the row is built, so the total includes framing and delivery but not the append
    // and save that follow.
    r.totalMs = wholeMs(env_.now() - start_);
    return r;
  }

  void append(const TimingRow& r) {
    if (claim()) env_.appendRow(r);
  }

  // True when the pasteboard write succeeded (or was skipped); flashes per `flashFor`.
  bool deliver(const std::string& block, const std::function<bool(bool written)>& successFlash) {
    // Stays true when the claim fails or keepOnly skips the clipboard, so neither is reported as a
    // clipboard error.
    bool written = true;
    if (claim()) {
      lastCapture::setText(block);
      if (!env_.keepOnly()) {
        in_.clipboard->clearContents();
        written = in_.clipboard->setString(OutputText::appendingFooter(block), kPlainTextType);
      }
    }
    if (successFlash(written))
      flashSuccess();
    else
      flashWarning();
    return written;
  }

  void save(const TimingRow& r, const std::string& block, bool pane) {
    if (!claim()) return;
    AXCapture::WalkCounters walk;
    std::optional<AXCapture::WalkSource> source;
    AXCapture::RegionOutcome outcome;
    std::optional<AXCapture::RegionWinner> winner;
    // The walk details belong to the last accessibility walk. For a block from another path they
    // would describe the wrong read, so the defaults are passed on.
    if (capture_ && capture_->path == CapturePath::ax) {
      walk = AXCapture::lastWalkCounters();
      source = AXCapture::lastWalkSource();
      outcome = AXCapture::lastRegionOutcome();
      winner = AXCapture::lastRegionWinner();
    }
    std::string header = CaptureStore::headerLine(r, false, pane, walk, source, outcome.qualifyingCandidates,
                                                  outcome.timedOut, winner);
    CaptureStore::save(env_.preferences(), r, header, block, env_.now());
  }

  CaptureStatus screenshotCandidate() const {
    if (isChrome_) {
      if (auto failure = ChromeCapture::lastFailure()) return CaptureStatus::fallbackChrome(failure->code());
    }
    return CaptureStatus::fallback();
  }

  // Takes the highest severity, and the earlier candidate on a tie: severities 0, 2, 2 pick the
  // second. The list must not be empty, since its front is read first.
  static std::string chooseStatus(const std::vector<CaptureStatus>& candidates) {
    const CaptureStatus* best = &candidates.front();
    for (const auto& c : candidates)
      if (c.severity() > best->severity()) best = &c;
    return best->statusString();
  }

  TimingRow endingNoCapture() {
    flashWarning();
    // Tells apart screenshots turned off, a screenshot that was permitted but gave nothing, and a
    // missing permission.
    std::string reason = !in_.readScreensAsImages        ? "unreadable"
                         : env_.screenCapturePermitted() ? "nocapture"
                                                         : "noscreenrecording";
    TimingRow r = row("error:" + reason);
    append(r);
    return r;
  }

  TimingRow endingEmptyPane() {
    std::string block = Framer::fallbackHeader(capture_->appName, capture_->windowTitle, userName()) +
                        std::string(kEmptyPaneNote);
    bool written = deliver(block, [](bool w) { return w; });
    TimingRow r = row(written ? "ok" : "error:clipboard");
    append(r);
    save(r, block, true);
    return r;
  }

  TimingRow endingFramed() {
    const Date frameStart = env_.now();
    bool current = false;
    // Asks without claiming, so the time-out can still end the hold while the framer works; the
    // claims after framing decide.
    MainExecutor::shared().run([&] { current = in_.hold->isCurrent(); });
    // Not appended: the claim in append would fail, and CaptureGate::recordTimeout is what writes
    // a time-out's row.
    if (!current) return row("error:timeout");

    FramingOutcome outcome = in_.framer->frame(*capture_);
    frameSeconds_ = env_.now() - frameStart;
    const bool screenshot = capture_->path == CapturePath::screenshot;

    if (outcome) {
      if (claim()) lastCapture::setPressCause(std::nullopt);
      bool written = deliver(outcome->text, [](bool w) { return w; });
      std::vector<CaptureStatus> candidates = {CaptureStatus::ok()};
      if (usedScreenshot_) candidates.push_back(screenshotCandidate());
      if (!written) candidates.push_back(CaptureStatus::error("clipboard"));
      // Truncation of a screenshot's text adds no candidate. The other conditions add one each,
      // and chooseStatus picks the gravest.
      if (outcome->truncated && !screenshot) candidates.push_back(CaptureStatus::okTruncatedHeader());
      if (outcome->usedFallbackHeader) candidates.push_back(CaptureStatus::okFallbackHeader());
      TimingRow r = row(chooseStatus(candidates));
      append(r);
      save(r, outcome->text, capture_->focusedPaneIdentified);
      return r;
    }

    const auto* framingError = std::get_if<FramingError>(&outcome.error());
    // An error of another kind has no relay cause, so nothing is delivered or saved and the stored
    // cause stays as it was.
    if (!framingError) {
      flashWarning();
      TimingRow r = row("error:unknown");
      append(r);
      return r;
    }
    RelayCause cause = relayCause(*framingError);
    if (claim()) lastCapture::setPressCause(cause);
    // Some causes end the press with a warning and no block; the rest go on to deliver a block
    // under the fallback header.
    if (!RelayRow::forCause(cause).pastes) {
      flashWarning();
      TimingRow r = row("error:" + framingError->statusCode());
      append(r);
      return r;
    }
    std::string block = Framer::fallbackHeader(capture_->appName, capture_->windowTitle, userName());
    if (screenshot)
      block += kScreenshotUnreadNote;
    else
      block += "\nFull text below.\n---\n" + Framer::capText(capture_->text);
    // The note about an unread screen goes to the clipboard, yet the press flashes a warning
    // because no text was captured.
    bool written = deliver(block, [screenshot](bool w) { return w && !screenshot; });
    std::vector<CaptureStatus> candidates = {written ? CaptureStatus::okFallbackHeader()
                                                     : CaptureStatus::error("clipboard")};
    if (usedScreenshot_) candidates.push_back(screenshotCandidate());
    TimingRow r = row(chooseStatus(candidates));
    append(r);
    save(r, block, capture_->focusedPaneIdentified);
    return r;
  }

  std::optional<std::string> userName() const {
    return in_.userNameProvider ? in_.userNameProvider() : std::nullopt;
  }

  const CapturePipelineInputs& in_;
  PressEnvironment& env_;
  Date start_;
  bool isChrome_ = false;
  bool usedScreenshot_ = false;
  std::optional<Capture> capture_;
  Seconds captureSeconds_{0};
  Seconds frameSeconds_{0};
};

}  // namespace

TimingRow CapturePipeline::run(const CapturePipelineInputs& inputs, PressEnvironment& environment) {
  return Press(inputs, environment).run();
}

}  // namespace tarvo
