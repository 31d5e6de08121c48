#pragma once
// Counts SelectionRequest events for the CLIPBOARD selection that reach Qt's clipboard window,
// asking for content (TARGETS, TIMESTAMP and MULTIPLE are protocol, not a fetch). A native event
// filter on the GUI thread; build it there after the QGuiApplication exists.
#include <QAbstractNativeEventFilter>

#include <atomic>
#include <cstdint>

#include "platform/keys/Keys.h"

namespace tarvo::keys {

class QtClipboardFetchCounter final : public ClipboardFetchCounter, public QAbstractNativeEventFilter {
 public:
  QtClipboardFetchCounter();
  ~QtClipboardFetchCounter() override;

  std::uint64_t fetches() const override { return fetches_.load(); }
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  std::uint32_t clipboard_ = 0;
  std::uint32_t targets_ = 0;
  std::uint32_t timestamp_ = 0;
  std::uint32_t multiple_ = 0;
  std::atomic<std::uint64_t> fetches_{0};
};

}  // namespace tarvo::keys
