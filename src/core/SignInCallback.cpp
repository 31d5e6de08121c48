/*
 * Recognises sign-in return URLs and extracts what they carry, and separately reads a token from
 * pasted text. The text form of parse builds a Url and hands it to the other, which checks path,
 * scheme and host before trying tokens, code and error in that order. A value that is missing or
 * empty counts as absent, and every refusal is an empty optional.
 */
#include "core/SignInCallback.h"

#include <algorithm>

#include "core/PKCE.h"
#include "support/Text.h"

namespace tarvo {

namespace {

// The result points into items, so the caller must keep that vector in a local while using it. The
// first match decides, even if a later duplicate has a better value.
const QueryItem* firstItem(const std::vector<QueryItem>& items, std::string_view name) {
  for (const QueryItem& item : items) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

// Accepts null so that it can wrap firstItem directly.
std::optional<std::string> nonEmptyValue(const QueryItem* item) {
  if (!item || !item->value || item->value->empty()) return std::nullopt;
  return *item->value;
}

}  // namespace

std::optional<RelayTokens> SignInCallback::tokens(const Url& url) {
  const std::vector<QueryItem> items = url.queryItems();
  if (items.empty()) return std::nullopt;
  auto refresh = nonEmptyValue(firstItem(items, "refreshToken"));
  auto access = nonEmptyValue(firstItem(items, "accessToken"));
  auto device = nonEmptyValue(firstItem(items, "deviceId"));
  if (!refresh || !access || !device) return std::nullopt;
  return RelayTokens{std::move(*refresh), std::move(*access), std::move(*device)};
}

std::optional<std::string> SignInCallback::code(const Url& url) {
  const std::vector<QueryItem> items = url.queryItems();
  const QueryItem* found = nullptr;
  int count = 0;
  // Runs past the first match on purpose, since a second "code" item makes the return ambiguous.
  for (const QueryItem& item : items) {
    if (item.name == "code") {
      found = &item;
      ++count;
    }
  }
  // A count of 1 guarantees that found is set before it is dereferenced.
  if (count != 1 || !found->value) return std::nullopt;
  const std::string& value = *found->value;
  if (value.size() != 43 || !isBase64URLAlphabet(value)) return std::nullopt;
  return value;
}

std::optional<SignInCallback::Return> SignInCallback::parse(
    const Url& url, const std::optional<std::string>& expectedScheme) {
  if (!expectedScheme) return std::nullopt;
  if (!url.path().empty() && url.path() != "/") return std::nullopt;
  // Only the URL's side is lowered, so an expected scheme containing capitals matches nothing.
  if (!url.scheme() || text::asciiLower(*url.scheme()) != *expectedScheme) return std::nullopt;
  if (!url.host() || text::asciiLower(*url.host()) != "auth") return std::nullopt;
  if (auto t = tokens(url)) return Return::withTokens(std::move(*t));
  if (auto c = code(url)) return Return::withCode(std::move(*c));
  const std::vector<QueryItem> items = url.queryItems();
  if (auto error = nonEmptyValue(firstItem(items, "error"))) return Return::failure(std::move(*error));
  return std::nullopt;
}

std::optional<SignInCallback::Return> SignInCallback::parse(
    std::string_view urlText, const std::optional<std::string>& expectedScheme) {
  auto url = Url::parse(urlText);
  if (!url) return std::nullopt;
  return parse(*url, expectedScheme);
}

std::optional<std::string> SignInCallback::token(std::string_view pasted) {
  const std::string trimmed = text::trimWhitespaceAndNewlines(pasted);
  if (trimmed.empty()) return std::nullopt;
  if (trimmed.find('?') != std::string::npos) {
    auto url = Url::parse(trimmed);
    // A query without a usable token ends here: "abc?def=1" gives none and is not retried as a
    // bare token.
    if (url && url->query()) {
      const std::vector<QueryItem> items = url->queryItems();
      return nonEmptyValue(firstItem(items, "token"));
    }
  }
  // Decoding first lets a multi-byte blank such as a no-break space be recognised.
  for (char32_t c : text::toUtf32(trimmed)) {
    if (c == U'/' || c == U':' || text::isWhitespaceOrLineBreak(c)) return std::nullopt;
  }
  return trimmed;
}

}  // namespace tarvo
