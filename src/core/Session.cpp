/*
 * Converts the stored session and the started e-mail sign-in to and from JSON text. Writing
 * refuses values that JSON could not give back unchanged, such as invalid UTF-8 or a time that is
 * not finite. Reading goes through parseObject and the field helpers, and one missing or mistyped
 * required field rejects the whole record. Neither direction reports which field was at fault.
 */
#include "core/Session.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "support/Text.h"

namespace tarvo {
namespace {

using nlohmann::json;

std::optional<json> parseObject(std::string_view text) {
  // With exceptions off, a syntax error comes back as a discarded value, which the next line turns
  // into none. Arrays and bare values parse but are refused as well.
  json value = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

std::optional<std::string> requiredString(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Absent and null give none; another type makes the record undecodable.
bool optionalString(const json& object, const char* key, std::optional<std::string>& out) {
  // The result tells whether the record is still acceptable, not whether the key was there; that
  // shows in out.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    out.reset();
    return true;
  }
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

std::string dump(const json& value) {
  // No indent gives one line. With the replace handler, invalid UTF-8 would be substituted instead
  // of throwing, but the toJSON methods have already turned such strings away.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::optional<std::string> Session::firstName() const {
  if (!displayName) return std::nullopt;
  // Working in whole code points lets the search below recognise white space outside ASCII, which
  // takes several bytes in UTF-8. For " Ana Maria " the trimmed text is "Ana Maria" and the result
  // "Ana".
  std::u32string trimmed = text::toUtf32(text::trimWhitespaceAndNewlines(*displayName));
  if (trimmed.empty()) return std::nullopt;
  std::size_t end = 0;
  while (end < trimmed.size() && !text::isWhitespaceOrLineBreak(trimmed[end])) ++end;
  return text::fromUtf32(std::u32string_view(trimmed).substr(0, end));
}

std::optional<std::string> Session::toJSON() const {
  for (const std::string* field : {&refreshToken, &accessToken, &deviceId})
    if (!text::isValidUtf8(*field)) return std::nullopt;
  for (const std::optional<std::string>* field : {&displayName, &email})
    if (*field && !text::isValidUtf8(**field)) return std::nullopt;
  json object = {{"refreshToken", refreshToken}, {"accessToken", accessToken}, {"deviceId", deviceId}};
  // An absent optional field gets no key at all, and fromJSON reads that back as absent.
  if (displayName) object["displayName"] = *displayName;
  if (email) object["email"] = *email;
  return dump(object);
}

std::optional<Session> Session::fromJSON(std::string_view text) {
  std::optional<json> object = parseObject(text);
  if (!object) return std::nullopt;
  Session session;
  auto refresh = requiredString(*object, "refreshToken");
  auto access = requiredString(*object, "accessToken");
  auto device = requiredString(*object, "deviceId");
  if (!refresh || !access || !device) return std::nullopt;
  session.refreshToken = std::move(*refresh);
  session.accessToken = std::move(*access);
  session.deviceId = std::move(*device);
  if (!optionalString(*object, "displayName", session.displayName)) return std::nullopt;
  if (!optionalString(*object, "email", session.email)) return std::nullopt;
  return session;
}

std::optional<std::string> PendingSignIn::toJSON() const {
  // JSON has no NaN or infinity; the library would write null, which fromJSON then refuses as not
  // a number.
  if (!text::isValidUtf8(verifier) || !std::isfinite(startedAt)) return std::nullopt;
  json object = {{"verifier", verifier}, {"startedAt", startedAt}, {"failures", failures}};
  return dump(object);
}

std::optional<PendingSignIn> PendingSignIn::fromJSON(std::string_view text) {
  std::optional<json> object = parseObject(text);
  if (!object) return std::nullopt;
  PendingSignIn pending;
  auto verifier = requiredString(*object, "verifier");
  if (!verifier) return std::nullopt;
  pending.verifier = std::move(*verifier);

  auto started = object->find("startedAt");
  if (started == object->end() || !started->is_number()) return std::nullopt;
  pending.startedAt = started->get<double>();

  auto failures = object->find("failures");
  if (failures == object->end()) return std::nullopt;
  // The library counts unsigned values as integers too, hence the second test. Its parser stores
  // -1 as signed and 3 as unsigned, so ordinary counts take the next branch.
  if (failures->is_number_integer() && !failures->is_number_unsigned()) {
    pending.failures = failures->get<std::int64_t>();
  } else if (failures->is_number_unsigned()) {
    auto value = failures->get<std::uint64_t>();
    // 9223372036854775808 fits the unsigned type but would not fit failures, so the record is
    // refused instead of wrapping to a negative count.
    if (value > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    pending.failures = std::int64_t(value);
  } else {
    // Fractions land here, and so does 2.0, which the parser stores as a floating-point number.
    return std::nullopt;
  }
  return pending;
}

}  // namespace tarvo
