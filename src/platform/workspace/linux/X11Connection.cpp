/*
 * Sends X requests over one xcb connection and waits for their replies with a time limit. Requests
 * go out through the ask functions or the one-step wrappers. Their replies pass through waitReply,
 * and static helpers then decode property bytes into numbers, text or a process id. The atom cache
 * and the remembered client-id support are shared state, and nothing here takes the mutex, so
 * callers must hold lock() around their calls.
 */
#include "platform/workspace/linux/X11Connection.h"

#include <poll.h>
#include <xcb/res.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "support/Log.h"
#include "support/Text.h"

namespace tarvo::x11 {

// xcb allocates replies with malloc, so they must go back through free, not delete.
void FreeDeleter::operator()(void* p) const {
  std::free(p);
}

std::unique_ptr<X11Connection> X11Connection::open(const char* display) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(display, &screenNumber);
  if (!connection) return nullptr;
  if (xcb_connection_has_error(connection)) {
    // A connection in error state still has to be released with xcb_disconnect.
    xcb_disconnect(connection);
    return nullptr;
  }
  std::unique_ptr<X11Connection> result(new X11Connection(connection, screenNumber));
  // Returning here destroys `result`, whose destructor closes the connection, so a caller never
  // gets an object whose root() would dereference null.
  if (!result->screen_) return nullptr;
  return result;
}

// Walks the server's screens up to the number taken from the display name, so ":0.1" picks the
// second one. screen_ stays null if there is no such screen. It points into setup data owned by
// the connection and is valid until the disconnect.
X11Connection::X11Connection(xcb_connection_t* connection, int screenNumber)
    : connection_(connection), screenNumber_(screenNumber) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
    if (i == screenNumber) {
      screen_ = it.data;
      break;
    }
  }
}

X11Connection::~X11Connection() {
  xcb_disconnect(connection_);
}

// A deadline is a point in time, so several reads given the same one share a single bound, while a
// read without one gets a fresh kReplyBound. The reply is looked for before the clock is checked,
// so one that has already arrived is returned even when the deadline has passed. The caller owns
// the returned memory.
void* X11Connection::waitReply(unsigned int sequence, std::optional<Deadline> until, Outcome* outcome) {
  const Deadline deadline = until.value_or(std::chrono::steady_clock::now() + kReplyBound);
  Outcome ignored;
  Outcome& result = outcome ? *outcome : ignored;
  // Requests may still sit in xcb's output buffer; without the flush the server might not see them
  // and the wait would run out.
  xcb_flush(connection_);
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(connection_, sequence, &reply, &error)) {
      result = Outcome::answered;
      if (error != nullptr) {
        TARVO_LOG(platform_workspace, "X request ", static_cast<int>(error->major_code), ".",
                  static_cast<int>(error->minor_code), " failed: X error ",
                  static_cast<int>(error->error_code));
        result = Outcome::xError;
      }
      std::free(error);
      return reply;
    }
    if (broken()) {
      TARVO_LOG(platform_workspace, "X connection broken (xcb error ", xcb_connection_has_error(connection_),
                ")");
      result = Outcome::broken;
      return nullptr;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      TARVO_LOG(platform_workspace, "X reply ", sequence, " timed out");
      // Tells xcb to drop the reply when it comes; otherwise it would stay queued with nobody to
      // free it.
      xcb_discard_reply(connection_, sequence);
      result = Outcome::timedOut;
      return nullptr;
    }
    // Short slices: another reader on this connection may take the bytes off the socket.
    pollfd p{fileDescriptor(), POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 20)));
  }
}

xcb_atom_t X11Connection::atom(std::string_view name) {
  std::string key(name);
  if (auto it = atoms_.find(key); it != atoms_.end()) return it->second;
  auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(key.size()), key.data());
  auto r = reply<xcb_intern_atom_reply_t>(cookie.sequence);
  // A failure is not cached, so the next call asks the server again. The zero argument above
  // creates the atom if it does not exist yet.
  if (!r) return XCB_ATOM_NONE;
  atoms_[key] = r->atom;
  return r->atom;
}

std::string X11Connection::atomName(xcb_atom_t atom) {
  if (atom == XCB_ATOM_NONE) return {};
  auto cookie = xcb_get_atom_name(connection_, atom);
  auto r = reply<xcb_get_atom_name_reply_t>(cookie.sequence);
  if (!r) return {};
  return std::string(xcb_get_atom_name_name(r.get()),
                     static_cast<std::size_t>(xcb_get_atom_name_name_length(r.get())));
}

X11Connection::PropertyRequest X11Connection::askProperty(xcb_window_t window, xcb_atom_t name,
                                                          xcb_atom_t type) {
  // The empty request has sequence 0, which property() turns into an absent value without waiting.
  // An atom that could not be interned therefore needs no check by the caller.
  if (name == XCB_ATOM_NONE || window == XCB_WINDOW_NONE) return {};
  // Up to 1 MiB: titles and lists are far smaller; anything longer is cut, never trusted whole.
  auto cookie = xcb_get_property(connection_, 0, window, name,
                                 type == 0 ? static_cast<xcb_atom_t>(XCB_ATOM_ANY) : type, 0, (1u << 20) / 4);
  return {cookie.sequence, type};
}

std::optional<X11Connection::Property> X11Connection::property(const PropertyRequest& request,
                                                               std::optional<Deadline> deadline) {
  if (request.sequence == 0) return std::nullopt;
  auto r = reply<xcb_get_property_reply_t>(request.sequence, deadline);
  if (!r || r->type == XCB_ATOM_NONE) return std::nullopt;
  // When the type differs, the server answers with the actual type and no bytes. Without this
  // check that would look like a property that is present but empty.
  if (request.type != 0 && r->type != request.type) return std::nullopt;
  Property p;
  p.type = r->type;
  p.format = r->format;
  const int length = xcb_get_property_value_length(r.get());
  if (length > 0) {
    p.bytes.assign(static_cast<const char*>(xcb_get_property_value(r.get())),
                   static_cast<std::size_t>(length));
  }
  return p;
}

std::optional<X11Connection::Property> X11Connection::property(xcb_window_t window, xcb_atom_t name,
                                                               xcb_atom_t type) {
  return property(askProperty(window, name, type));
}

// xcb delivers 32-bit items as four bytes each, also on 64-bit machines, so 12 bytes give three
// values. The copy by memcpy avoids assuming that the byte string is aligned for integers.
std::optional<std::vector<std::uint32_t>> X11Connection::numbersOf(const std::optional<Property>& p) {
  if (!p || p->format != 32) return std::nullopt;
  std::vector<std::uint32_t> values(p->bytes.size() / 4);
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::uint32_t v;
    std::memcpy(&v, p->bytes.data() + i * 4, 4);
    values[i] = v;
  }
  return values;
}

std::optional<std::vector<std::uint32_t>> X11Connection::numbers(xcb_window_t window, std::string_view name,
                                                                 xcb_atom_t type) {
  return numbersOf(property(window, atom(name), type));
}

// The first call may block for a round trip, because the extension's version must be known before
// the query is sent. clientIds_ is empty until the server has settled the question, then true or
// false for the life of the connection. A nonzero result must be passed to clientPid so that the
// reply is collected.
unsigned int X11Connection::askClientPid(xcb_window_t window) {
  if (window == XCB_WINDOW_NONE) return 0;
  if (!clientIds_) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_res_id);
    if (!extension || !extension->present) {
      clientIds_ = false;
    } else {
      Outcome outcome = Outcome::answered;
      auto version = reply<xcb_res_query_version_reply_t>(
          xcb_res_query_version(connection_, XCB_RES_MAJOR_VERSION, XCB_RES_MINOR_VERSION).sequence,
          std::nullopt, &outcome);
      // Client ids came with 1.2. A server that did not answer in time is asked again next time.
      if (version) {
        // Versions 1.2 and 2.0 pass, 1.1 does not.
        clientIds_ = version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2);
      } else if (outcome == Outcome::xError) {
        clientIds_ = false;
      }
    }
  }
  if (!clientIds_.value_or(false)) return 0;
  const xcb_res_client_id_spec_t wanted{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  return xcb_res_query_client_ids(connection_, 1, &wanted).sequence;
}

std::optional<int> X11Connection::clientPid(unsigned int request, std::optional<Deadline> deadline) {
  if (request == 0) return std::nullopt;
  auto r = reply<xcb_res_query_client_ids_reply_t>(request, deadline);
  if (!r) return std::nullopt;
  // Only the process id was asked, so each value is one; a remote client has none and gets no value.
  for (auto it = xcb_res_query_client_ids_ids_iterator(r.get()); it.rem > 0;
       xcb_res_client_id_value_next(&it)) {
    if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
    const std::uint32_t pid = xcb_res_client_id_value_value(it.data)[0];
    // The bound keeps the conversion to int from turning a large value negative.
    if (pid > 0 && pid <= static_cast<std::uint32_t>(INT_MAX)) return static_cast<int>(pid);
  }
  return std::nullopt;
}

// The property is written by the client itself, so an empty list, zero and values beyond INT_MAX
// all count as no process id.
std::optional<int> X11Connection::processIdOf(const std::optional<Property>& property) {
  const auto pid = numbersOf(property);
  if (!pid || pid->empty() || (*pid)[0] == 0 || (*pid)[0] > static_cast<std::uint32_t>(INT_MAX))
    return std::nullopt;
  return static_cast<int>((*pid)[0]);
}

// Each NUL ends an item, so "a\0b\0" gives "a" and "b" with no empty third item, while "a\0\0b"
// keeps the empty one in the middle. A last item without a NUL is still taken.
std::optional<std::vector<std::string>> X11Connection::textsOf(const std::optional<Property>& p) {
  if (!p || p->format != 8) return std::nullopt;
  // STRING is Latin-1 by convention; UTF8_STRING and the rest are taken as UTF-8.
  const bool latin1 = p->type == XCB_ATOM_STRING;
  std::vector<std::string> items;
  std::string_view rest = p->bytes;
  while (!rest.empty()) {
    const auto nul = rest.find('\0');
    std::string_view item = rest.substr(0, nul);
    std::string converted;
    if (latin1) {
      for (unsigned char c : item) {
        if (c < 0x80) {
          converted += static_cast<char>(c);
        } else {
          // Latin-1 codes from 0x80 up need two UTF-8 bytes, the top two bits in the first and the
          // low six in the second: 0xE9 becomes 0xC3 0xA9.
          converted += static_cast<char>(0xC0 | (c >> 6));
          converted += static_cast<char>(0x80 | (c & 0x3F));
        }
      }
    } else {
      converted = text::sanitizeUtf8(item);
    }
    items.push_back(std::move(converted));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  return items;
}

std::optional<std::vector<std::string>> X11Connection::texts(xcb_window_t window, std::string_view name) {
  return textsOf(property(window, atom(name)));
}

// Keeps a property that is present but empty, which gives an empty string, apart from an absent
// one, which gives none. For a list the first item is returned.
std::optional<std::string> X11Connection::textOf(const std::optional<Property>& p) {
  auto items = textsOf(p);
  if (!items) return std::nullopt;
  return items->empty() ? std::string() : std::move(items->front());
}

std::optional<std::string> X11Connection::text(xcb_window_t window, std::string_view name) {
  return textOf(property(window, atom(name)));
}

}  // namespace tarvo::x11
