#pragma once
// Saved captures: one "<UTC timestamp>-<app slug>.txt" file per kept press in
// ~/Library/Application Support/Tarvo/captures, holding a header line, a line feed and the
// clipboard block. Every operation is synchronous, best effort and silent on failure; none takes a
// lock, each works file by file and tolerates files appearing or vanishing meanwhile.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ReaderDiagnostics.h"
#include "core/TimingRow.h"
#include "history/CaptureRetention.h"
#include "support/Types.h"

namespace tarvo {

struct SavedCapture {
  std::string id;  // the file name, ".txt" included
  std::filesystem::path url;
  Date timestamp;
  std::string app;
  std::string path;  // "ax", "chrome", "screenshot" or empty
  std::string status;
  std::int64_t totalMs = 0;
  std::string header;  // first line of body; empty when body is
  std::string body;    // everything after the file's first line feed
  std::optional<std::filesystem::path> imageURL;

  bool operator==(const SavedCapture&) const = default;
};

class CaptureStore {
 public:
  static constexpr std::string_view kFolder = "Library/Application Support/Tarvo/captures";
  static constexpr std::string_view kFileNamePattern =
      R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)-(.+)\.(?:txt|jpg)$)";
  static constexpr std::string_view kHeaderPattern =
      R"(^# app=(.*) path=(\S*) status=(\S+) totalMs=(\d+) image=\S+)"
      R"(( walk=visited:(\d+),text:(\d+),capped:(\d+),zero:(\d+),role:(\d+))?)"
      R"(( walksrc=(region|window-nofocus|window-noregion|window|none))?)"
      R"(( region=qualifying:(\d+),timedout:(yes|no))?)"
      R"(( winner=(?:none|pos:(\d+),role:([A-Za-z]+),frame:(-?\d+)\.(-?\d+)\.(-?\d+)\.(-?\d+),)"
      R"(tiled:(none|nonrightmost|rightmost),admitted:(yes|no)))?( pane=(yes|no))?$)";

  struct HeaderFields {
    std::string app;
    std::string path;
    std::string status;
    std::int64_t totalMs = 0;
    bool operator==(const HeaderFields&) const = default;
  };

  // What the first prune of the process that removed a text file found; set once, never cleared.
  struct PruneNotice {
    std::int64_t count = 0;
    CaptureRetention retention = CaptureRetention::twentyFourHours;
    bool operator==(const PruneNotice&) const = default;
  };

  // Above any file a save writes (a framed block is bounded by the relay's 32 MiB answer); a larger
  // file is not a capture and is never read.
  static constexpr std::size_t kMaxFileBytes = 64u * 1024u * 1024u;

  // ~/Library/Application Support/Tarvo/captures (read afresh from HOME).
  static std::filesystem::path folder();

  // Lower-cased letters and numbers, other runs as one hyphen, at most 64 characters; never empty.
  static std::string slug(std::string_view appName);
  // "<ts>-<slug>", with "-2", "-3", ... when a ".txt" or ".jpg" of that stem exists. Creates nothing.
  static std::string uniqueStem(const TimingRow& row, const std::filesystem::path& folder);

  // The file's first line. Line breaks in the app name are written as spaces so the header stays
  // one line and the file stays listable.
  static std::string headerLine(const TimingRow& row, bool image, bool pane, const AXWalkCounters& walk,
                                std::optional<AXWalkSource> walkSource, std::int64_t qualifying,
                                bool timedOut, const std::optional<AXRegionWinner>& winner);
  static std::optional<HeaderFields> parseHeaderLine(std::string_view line);
  // The date of a "<ts>-<anything>.txt|.jpg" name.
  static std::optional<Date> timestamp(std::string_view fileName);
  static std::optional<SavedCapture> parse(std::string_view fileName, const std::filesystem::path& folder);

  // Every listable ".txt" file, newest first by the name's date (stable for equal dates). Only
  // regular files are read: links, pipes and devices named like captures are left out.
  static std::vector<SavedCapture> list();
  static std::vector<SavedCapture> list(const std::filesystem::path& folder);
  // The first capture list would give, reading only the files before it.
  static std::optional<SavedCapture> newest();
  static std::optional<SavedCapture> newest(const std::filesystem::path& folder);

  // Removes dated ".txt" and ".jpg" files older than the retention window (all of them when off);
  // returns the number of ".txt" files it tried to remove and records firstPruneNotice.
  // The window is read from `preferences` file by file.
  static std::int64_t prune(PreferenceDomain& preferences, Date now);
  static std::int64_t prune(PreferenceDomain& preferences, Date now, const std::filesystem::path& folder);
  static std::optional<PruneNotice> firstPruneNotice();
  static void resetFirstPruneNoticeForTests();

  // Removes the capture's files; forgets the pipeline's last capture when it is this body.
  static void deleteCapture(const SavedCapture& capture);
  // Removes every ".txt" and ".jpg" of the folder and forgets the last capture; does nothing when
  // the folder cannot be listed.
  static void deleteAll();
  static void deleteAll(const std::filesystem::path& folder);

  // Saves one press when retention in `preferences` is not off: creates the folder (0700), writes header
  // line, a line feed and `block` atomically under a unique stem, then prunes. True when the file was
  // written.
  static bool save(PreferenceDomain& preferences, const TimingRow& row, std::string_view headerLine,
                   std::string_view block, Date now);
};

}  // namespace tarvo
