#pragma once
// How long saved captures stay on disk, kept as text under the preference "captureRetention".
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvo {

class PreferenceDomain;

class CaptureRetention {
 public:
  enum Value : std::uint8_t { off, twentyFourHours, sevenDays };

  constexpr CaptureRetention(Value value) : value_(value) {}  // NOLINT: used like the enumeration
  constexpr operator Value() const { return value_; }         // NOLINT

  static constexpr std::string_view kPreferenceKey = "captureRetention";
  static constexpr std::array<Value, 3> allCases = {off, twentyFourHours, sevenDays};

  // "off", "24h", "7d".
  std::string_view rawValue() const;
  static std::optional<CaptureRetention> fromRawValue(std::string_view raw);
  // The window in seconds; none for off (every dated file goes).
  std::optional<std::int64_t> windowSeconds() const;

  // Read afresh from `preferences`; a missing or unknown value reads as twentyFourHours.
  static CaptureRetention current(PreferenceDomain& preferences);
  // Stores the raw text; prunes nothing by itself.
  static void setCurrent(PreferenceDomain& preferences, CaptureRetention retention);

 private:
  Value value_;
};

}  // namespace tarvo
