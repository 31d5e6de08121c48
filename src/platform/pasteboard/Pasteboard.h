#pragma once
// The clipboard (on X11: the CLIPBOARD selection). Each item maps types (MIME names, plus the few
// marker types below) to bytes; X11 holds one item, so a snapshot there has at most one entry.
// Safe from any thread: the backend does its work on the GUI thread and waits for it (bounded).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/Types.h"

namespace tarvo::pasteboard {

inline constexpr std::string_view kPlainText = "text/plain;charset=utf-8";
// Marks content that clipboard histories should not record.
inline constexpr std::string_view kTransientType = "org.nspasteboard.TransientType";
inline constexpr std::string_view kPasswordManagerHint = "x-kde-passwordManagerHint";

struct Item {
  std::vector<std::pair<std::string, Bytes>> types;  // in the order they were offered
  bool operator==(const Item&) const = default;
};

using Snapshot = std::vector<Item>;

class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // Empties the clipboard; the answer is the new change count.
  virtual std::int64_t clearContents() = 0;
  // Adds `text` under `type` to what this process offers; true when it is on the clipboard.
  virtual bool setString(std::string_view text, std::string_view type) = 0;
  // Clears, then offers `items`; true when this process owns the clipboard afterwards.
  virtual bool writeItems(const std::vector<Item>& items) = 0;
  // Every offered type's bytes; a type that cannot be read is left out.
  virtual Snapshot snapshot() = 0;
  // Whether what is on the clipboard is still what this process last wrote.
  virtual bool ownsContents() = 0;
  virtual std::int64_t changeCount() = 0;
  // Keeps answering other applications' requests for the clipboard for `duration` (the paste
  // target fetches while this waits).
  virtual void serveRequests(Seconds duration) = 0;
};

}  // namespace tarvo::pasteboard
