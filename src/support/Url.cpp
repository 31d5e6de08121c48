#include "support/Url.h"

#include <cstddef>

namespace tarvo {
namespace {

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
      return true;
    default:
      return false;
  }
}
bool isPchar(char c) {
  return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@';
}

// Every character is allowed by `allowed`, or is a well-formed percent escape when escapes are allowed.
template <typename Pred>
bool validComponent(std::string_view s, Pred allowed, bool escapes = true) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (!escapes || i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
      i += 2;
    } else if (!allowed(c)) {
      return false;
    }
  }
  return true;
}

bool validScheme(std::string_view s) {
  if (s.empty() || !isAlpha(s[0])) return false;
  for (char c : s) {
    if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.')) return false;
  }
  return true;
}

bool validIpLiteral(std::string_view s) {
  if (s.find(':') == std::string_view::npos) return false;
  for (char c : s) {
    if (!(isHex(c) || c == ':' || c == '.')) return false;
  }
  return true;
}

// A registered name without escapes: escaped host names would compare differently here and in
// the HTTP library, so they are refused.
bool validRegName(std::string_view s) {
  return validComponent(
      s, [](char c) { return isUnreserved(c) || isSubDelim(c); }, false);
}

std::optional<int> parsePort(std::string_view s) {
  if (s.empty()) return std::nullopt;
  long v = 0;
  for (char c : s) {
    if (!isDigit(c)) return -1;
    v = v * 10 + (c - '0');
    if (v > 65535) return -1;
  }
  return static_cast<int>(v);
}

std::string encodePathText(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    bool escape = s[i] == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2]);
    if (isPchar(static_cast<char>(c)) || c == '/' || escape) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> Url::percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return std::nullopt;
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string Url::encodeQueryComponent(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (isUnreserved(ch)) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::optional<Url> Url::parse(std::string_view text) {
  // Only printable ASCII; characters RFC 3986 never allows anywhere are refused up front.
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) return std::nullopt;
    switch (c) {
      case '"':
      case '<':
      case '>':
      case '\\':
      case '^':
      case '`':
      case '{':
      case '|':
      case '}':
        return std::nullopt;
      default:
        break;
    }
  }

  Url url;
  std::string_view rest = text;

  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    std::string_view frag = rest.substr(hash + 1);
    if (!validComponent(frag, [](char c) { return isPchar(c) || c == '/' || c == '?'; })) return std::nullopt;
    url.fragment_ = std::string(frag);
    rest = rest.substr(0, hash);
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    std::string_view query = rest.substr(q + 1);
    if (!validComponent(query, [](char c) { return isPchar(c) || c == '/' || c == '?'; }))
      return std::nullopt;
    url.query_ = std::string(query);
    rest = rest.substr(0, q);
  }

  std::size_t colon = rest.find(':');
  std::size_t slash = rest.find('/');
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
    std::string_view scheme = rest.substr(0, colon);
    if (!validScheme(scheme)) return std::nullopt;
    url.scheme_ = std::string(scheme);
    rest = rest.substr(colon + 1);
  }

  if (rest.starts_with("//")) {
    rest = rest.substr(2);
    std::size_t end = rest.find('/');
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);

    if (auto at = authority.find('@'); at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      if (!validComponent(userinfo, [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; }))
        return std::nullopt;
      if (auto c = userinfo.find(':'); c != std::string_view::npos) {
        url.user_ = std::string(userinfo.substr(0, c));
        url.password_ = std::string(userinfo.substr(c + 1));
      } else {
        url.user_ = std::string(userinfo);
      }
      authority = authority.substr(at + 1);
    }

    std::string_view hostPort = authority;
    std::string_view portText;
    bool hasPort = false;
    if (hostPort.starts_with('[')) {
      std::size_t close = hostPort.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      std::string_view literal = hostPort.substr(1, close - 1);
      if (!validIpLiteral(literal)) return std::nullopt;
      url.host_ = std::string(literal);
      url.ipv6Host_ = true;
      std::string_view after = hostPort.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') return std::nullopt;
        hasPort = true;
        portText = after.substr(1);
      }
    } else {
      std::size_t c = hostPort.rfind(':');
      std::string_view host = hostPort;
      if (c != std::string_view::npos) {
        host = hostPort.substr(0, c);
        hasPort = true;
        portText = hostPort.substr(c + 1);
      }
      if (!validRegName(host)) return std::nullopt;
      url.host_ = std::string(host);
    }
    if (hasPort) {
      std::optional<int> port = parsePort(portText);
      if (port && *port < 0) return std::nullopt;
      url.port_ = port;
    }
    if (!rest.empty() && rest[0] != '/') return std::nullopt;
  }

  if (!validComponent(rest, [](char c) { return isPchar(c) || c == '/'; })) return std::nullopt;
  url.path_ = std::string(rest);
  return url;
}

std::optional<Url> Url::make(std::string_view scheme, std::string_view host, std::optional<int> port,
                             std::string_view path, const std::vector<QueryItem>& queryItems) {
  if (!validScheme(scheme)) return std::nullopt;
  Url url;
  url.scheme_ = std::string(scheme);
  if (host.find(':') != std::string_view::npos) {
    if (!validIpLiteral(host)) return std::nullopt;
    url.ipv6Host_ = true;
  } else if (!validRegName(host)) {
    return std::nullopt;
  }
  url.host_ = std::string(host);
  if (port && (*port < 0 || *port > 65535)) return std::nullopt;
  url.port_ = port;
  if (!path.empty() && path[0] != '/') return std::nullopt;
  url.path_ = encodePathText(path);
  return url.withQueryItems(queryItems);
}

std::vector<QueryItem> Url::queryItems() const {
  std::vector<QueryItem> items;
  if (!query_ || query_->empty()) return items;
  std::string_view q = *query_;
  while (true) {
    std::size_t amp = q.find('&');
    std::string_view piece = q.substr(0, amp);
    QueryItem item;
    std::size_t eq = piece.find('=');
    item.name = percentDecode(piece.substr(0, eq)).value_or(std::string(piece.substr(0, eq)));
    if (eq != std::string_view::npos) {
      std::string_view v = piece.substr(eq + 1);
      item.value = percentDecode(v).value_or(std::string(v));
    }
    items.push_back(std::move(item));
    if (amp == std::string_view::npos) break;
    q = q.substr(amp + 1);
  }
  return items;
}

std::optional<std::string> Url::queryValue(std::string_view name) const {
  for (auto& item : queryItems()) {
    if (item.name == name) return item.value;
  }
  return std::nullopt;
}

Url Url::appendingPath(std::string_view pathToAppend) const {
  while (pathToAppend.starts_with('/')) pathToAppend.remove_prefix(1);
  Url url = *this;
  if (!url.path_.ends_with('/')) url.path_ += '/';
  url.path_ += encodePathText(pathToAppend);
  return url;
}

Url Url::withQueryItems(const std::vector<QueryItem>& items) const {
  Url url = *this;
  if (items.empty()) {
    url.query_.reset();
    return url;
  }
  std::string q;
  for (const auto& item : items) {
    if (!q.empty()) q += '&';
    q += encodeQueryComponent(item.name);
    if (item.value) {
      q += '=';
      q += encodeQueryComponent(*item.value);
    }
  }
  url.query_ = std::move(q);
  return url;
}

std::string Url::string() const {
  std::string s;
  if (scheme_) {
    s += *scheme_;
    s += ':';
  }
  if (host_) {
    s += "//";
    if (user_) {
      s += *user_;
      if (password_) {
        s += ':';
        s += *password_;
      }
      s += '@';
    }
    if (ipv6Host_) {
      s += '[';
      s += *host_;
      s += ']';
    } else {
      s += *host_;
    }
    if (port_) {
      s += ':';
      s += std::to_string(*port_);
    }
  }
  s += path_;
  if (query_) {
    s += '?';
    s += *query_;
  }
  if (fragment_) {
    s += '#';
    s += *fragment_;
  }
  return s;
}

}  // namespace tarvo
