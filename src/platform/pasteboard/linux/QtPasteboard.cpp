/*
 * Reads and writes the desktop clipboard through Qt, handing the work to the executor. writeOnGui
 * is the one path that offers data: it gives Qt a new QMimeData and remembers that object in
 * written_ and its source item in offered_. Ownership means that the clipboard's current data is
 * still the object in written_; setString relies on this to extend offered_, and snapshot makes
 * the same comparison to decide whether empty values count. Every write replaces the whole offer.
 */
#include "platform/pasteboard/linux/QtPasteboard.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>

#include "support/Log.h"

namespace tarvo::pasteboard {
namespace {

constexpr double kMaxServeSeconds = 10;

QClipboard* clipboard() {
  // The cast also fails for a plain QCoreApplication, which has no clipboard, so callers get null
  // in both cases.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  return QGuiApplication::clipboard();
}

bool hasType(const Item& item, std::string_view type) {
  return std::any_of(item.types.begin(), item.types.end(), [&](const auto& t) { return t.first == type; });
}

}  // namespace

std::string typeForFormat(const std::string& format) {
  static constexpr std::array<std::string_view, 11> protocol{
      "TARGETS",         "MULTIPLE",    "TIMESTAMP", "SAVE_TARGETS", "DELETE",       "INSERT_SELECTION",
      "INSERT_PROPERTY", "UTF8_STRING", "STRING",    "TEXT",         "COMPOUND_TEXT"};
  if (std::find(protocol.begin(), protocol.end(), format) != protocol.end()) return {};
  if (format == "text/plain" || format.starts_with("text/plain;")) return std::string(kPlainText);
  return format;
}

QtPasteboard::QtPasteboard(MainExecutor& executor)
    : executor_(executor), listener_(std::make_unique<QObject>()) {
  if (QClipboard* board = clipboard()) {
    // listener_ is the connection's context object: destroying it disconnects the lambda, which
    // therefore cannot run with a dead this.
    QObject::connect(board, &QClipboard::changed, listener_.get(), [this](QClipboard::Mode mode) {
      // Other modes, such as the X11 primary selection, are not counted.
      if (mode == QClipboard::Clipboard && !writing_) ++changes_;
    });
  }
}

QtPasteboard::~QtPasteboard() = default;

bool QtPasteboard::ownsOnGui() const {
  // written_ is a QPointer and turns null when Qt deletes the data, so a later object at the same
  // address cannot pass for ours.
  QClipboard* board = clipboard();
  // On X11 Qt asks the server who owns the selection before handing out its own data.
  return board && written_ && board->mimeData(QClipboard::Clipboard) == written_.data();
}

bool QtPasteboard::writeOnGui(const Item& item) {
  QClipboard* board = clipboard();
  if (!board) {
    TARVO_LOG(platform_pasteboard, "no clipboard to write to");
    return false;
  }
  auto* data = new QMimeData;
  for (const auto& [type, bytes] : item.types) {
    const QByteArray value(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    if (type == kPlainText) data->setText(QString::fromUtf8(value));  // also served as UTF8_STRING
    data->setData(QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size())), value);
  }
  // A changed signal raised during the call is ignored by the listener, and the increment below
  // counts the write instead.
  writing_ = true;
  board->setMimeData(data, QClipboard::Clipboard);  // Qt owns `data` from here on
  writing_ = false;
  ++changes_;
  written_ = data;
  offered_ = item;
  // setMimeData reports no result, so asking who owns the clipboard is the test of success.
  if (ownsOnGui()) return true;
  // Sizes only: the item is what was captured.
  TARVO_LOG(platform_pasteboard, "the clipboard write was not taken (", item.types.size(), " types)");
  return false;
}

std::int64_t QtPasteboard::clearContents() {
  std::int64_t count = 0;
  executor_.run([&] {
    if (QClipboard* board = clipboard()) {
      writing_ = true;
      board->clear(QClipboard::Clipboard);
      writing_ = false;
    }
    // Forgets the old offer, so the next setString starts from an empty item.
    written_ = nullptr;
    offered_ = {};
    count = ++changes_;
  });
  return count;
}

bool QtPasteboard::setString(std::string_view text, std::string_view type) {
  bool ok = false;
  executor_.run([&] {
    // Adds to what we still offer; anything another application put there since is not ours to extend.
    Item item = ownsOnGui() ? offered_ : Item{};
    const Bytes bytes(text.begin(), text.end());
    auto it =
        std::find_if(item.types.begin(), item.types.end(), [&](const auto& t) { return t.first == type; });
    if (it != item.types.end()) {
      // A repeated type gets the new bytes but keeps its place in the order.
      it->second = bytes;
    } else {
      item.types.emplace_back(std::string(type), bytes);
    }
    ok = writeOnGui(item);
  });
  return ok;
}

bool QtPasteboard::writeItems(const std::vector<Item>& items) {
  Item merged;
  for (const auto& item : items) {
    for (const auto& [type, bytes] : item.types) {
      if (!hasType(merged, type)) merged.types.emplace_back(type, bytes);
    }
  }
  bool ok = false;
  executor_.run([&] {
    // Clearing first means that a failed write leaves no old content behind. A non-empty write to
    // an existing clipboard thus raises the change count by two: once here and once in writeOnGui.
    if (QClipboard* board = clipboard()) {
      writing_ = true;
      board->clear(QClipboard::Clipboard);
      writing_ = false;
    }
    written_ = nullptr;
    offered_ = {};
    ++changes_;
    ok = items.empty() ? clipboard() != nullptr : writeOnGui(merged);
  });
  return ok;
}

Snapshot QtPasteboard::snapshot() {
  Snapshot snapshot;
  executor_.run([&] {
    QClipboard* board = clipboard();
    if (!board) return;
    const QMimeData* data = board->mimeData(QClipboard::Clipboard);
    if (!data) return;
    // Marker types are often written with no bytes. In our own data an empty value is known to be
    // real and is kept.
    const bool ours = written_ && data == written_.data();
    const QStringList formats = data->formats();
    if (formats.isEmpty()) return;  // nobody owns the clipboard
    Item item;
    for (const QString& format : formats) {
      const std::string type = typeForFormat(format.toStdString());
      // Several formats can map to one type: "text/plain" and "text/plain;charset=utf-8" both
      // become kPlainText, and the first one met is used.
      if (type.empty() || hasType(item, type)) continue;
      // Text goes through Qt's decoding, so the bytes are UTF-8 as kPlainText promises, whatever
      // charset was offered.
      QByteArray value = type == kPlainText && data->hasText() ? data->text().toUtf8() : data->data(format);
      // Another owner's empty answer cannot be told from a failed fetch: left out.
      if (value.isEmpty() && !ours) continue;
      item.types.emplace_back(type, Bytes(value.begin(), value.end()));
    }
    snapshot.push_back(std::move(item));
  });
  return snapshot;
}

bool QtPasteboard::ownsContents() {
  bool owns = false;
  executor_.run([&] { owns = ownsOnGui(); });
  return owns;
}

std::int64_t QtPasteboard::changeCount() {
  std::int64_t count = 0;
  executor_.run([&] { count = changes_; });
  return count;
}

void QtPasteboard::serveRequests(Seconds duration) {
  // Also turns away NaN and infinity, which the cap below is not meant to handle.
  if (!std::isfinite(duration.count()) || duration.count() <= 0) return;
  const double seconds = std::min(duration.count(), kMaxServeSeconds);
  if (!executor_.isMainThread()) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return;
  }
  QEventLoop loop;
  // Rounds up, so that 0.0004 s becomes 1 ms and not a zero timer. The cap keeps the value at
  // 10000 or less, well inside an int.
  QTimer::singleShot(static_cast<int>(std::ceil(seconds * 1000)), &loop, &QEventLoop::quit);
  // Held-back input is delivered later, so a click or key press cannot re-enter the application
  // during the wait.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace tarvo::pasteboard
