#pragma once
// A small RFC 3986 URL value: parsing, the parts the product compares, query items and building.
// Strict on input: only ASCII characters a URL may carry, percent escapes must be well formed and
// a port must be a number up to 65535; anything else does not parse.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

struct QueryItem {
  std::string name;                  // percent-decoded
  std::optional<std::string> value;  // percent-decoded; none when the item has no "="
  friend bool operator==(const QueryItem&, const QueryItem&) = default;
};

class Url {
 public:
  // An absolute URL or a relative reference; none when the text is not a valid URI reference.
  static std::optional<Url> parse(std::string_view text);

  // Builds "scheme://host[:port]path" with the query items encoded; none when a part is invalid
  // (bad scheme, a host with characters a host cannot carry, a path not starting with "/").
  static std::optional<Url> make(std::string_view scheme, std::string_view host,
                                 std::optional<int> port = std::nullopt, std::string_view path = "",
                                 const std::vector<QueryItem>& queryItems = {});

  // As written: "HTTPS" stays "HTTPS". None for a relative reference.
  const std::optional<std::string>& scheme() const { return scheme_; }
  // As written, without the brackets of an IPv6 literal; none when there is no authority.
  const std::optional<std::string>& host() const { return host_; }
  const std::optional<int>& port() const { return port_; }
  // Present whenever the authority carries user information ("@"), even when empty.
  const std::optional<std::string>& user() const { return user_; }
  const std::optional<std::string>& password() const { return password_; }
  // Percent-encoded, as written.
  const std::string& path() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  // The query split at "&" and the first "=" of each item, percent-decoded ("+" is kept as is).
  // An absent or empty query gives none.
  std::vector<QueryItem> queryItems() const;
  // The first item named `name` (exact match), when it has a value.
  std::optional<std::string> queryValue(std::string_view name) const;

  // The base with `pathToAppend` (already valid path text, e.g. "v1/auth/email") appended as
  // components: one "/" separates them when the base path does not end in one.
  Url appendingPath(std::string_view pathToAppend) const;
  // The same URL with its query replaced by the encoded items (empty list: no query).
  Url withQueryItems(const std::vector<QueryItem>& items) const;

  std::string string() const;

  friend bool operator==(const Url& a, const Url& b) { return a.string() == b.string(); }

  // Percent-encoding of one query name or value: everything but unreserved characters escaped.
  static std::string encodeQueryComponent(std::string_view s);
  // Decodes "%XX" escapes; none when an escape is malformed.
  static std::optional<std::string> percentDecode(std::string_view s);

 private:
  std::optional<std::string> scheme_;
  std::optional<std::string> user_;
  std::optional<std::string> password_;
  std::optional<std::string> host_;
  bool ipv6Host_ = false;
  std::optional<int> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace tarvo
