#pragma once
// The clipboard through QClipboard (on X11 the CLIPBOARD selection). Every call does its work on
// the GUI thread (a blocking hop through the MainExecutor from workers). Build and destroy it on
// the GUI thread, after the QGuiApplication exists; without one every write fails and every read
// is empty.
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/pasteboard/Pasteboard.h"
#include "support/MainExecutor.h"

class QMimeData;
class QObject;

namespace tarvo::pasteboard {

// Qt clipboard format -> the type name the product uses: "text/plain" (any charset) becomes
// kPlainText; X11 protocol targets (TARGETS, TIMESTAMP, ...) give "" (not content).
std::string typeForFormat(const std::string& format);

class QtPasteboard final : public Pasteboard {
 public:
  explicit QtPasteboard(MainExecutor& executor);
  ~QtPasteboard() override;
  QtPasteboard(const QtPasteboard&) = delete;
  QtPasteboard& operator=(const QtPasteboard&) = delete;

  std::int64_t clearContents() override;
  bool setString(std::string_view text, std::string_view type) override;
  // Types of all items are offered together (X11 holds one item), the first of a name winning.
  // An empty list leaves the clipboard cleared and counts as success.
  bool writeItems(const std::vector<Item>& items) override;
  Snapshot snapshot() override;
  bool ownsContents() override;
  std::int64_t changeCount() override;
  // On the GUI thread: runs its event loop (user input excluded) for `duration`, at most 10 s, so
  // the paste target can fetch. From a worker: waits, leaving the GUI thread free to serve.
  void serveRequests(Seconds duration) override;

 private:
  bool writeOnGui(const Item& item);
  bool ownsOnGui() const;

  MainExecutor& executor_;
  std::unique_ptr<QObject> listener_;  // GUI thread; counts other applications' changes
  // Touched only on the GUI thread.
  QPointer<QMimeData> written_;
  Item offered_;
  bool writing_ = false;
  std::int64_t changes_ = 0;
};

}  // namespace tarvo::pasteboard
