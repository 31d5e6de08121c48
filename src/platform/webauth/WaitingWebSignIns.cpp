/*
 * Keeps the waiting sign-ins in one process-wide list, in the order they were added, and passes a
 * URL through it from the back. deliver first asks the takers and stops at the first that accepts;
 * only when none does are the untaken handlers run.
 */
#include "platform/webauth/WaitingWebSignIns.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tarvo {
namespace {

struct Entry {
  std::uint64_t ticket;
  WaitingWebSignIns::Taker taker;
  WaitingWebSignIns::Untaken untaken;
};

std::vector<Entry>& entries() {
  static std::vector<Entry> list;
  return list;
}

std::uint64_t nextTicket = 0;

bool present(std::uint64_t ticket) {
  const auto& list = entries();
  return std::ranges::any_of(list, [ticket](const Entry& e) { return e.ticket == ticket; });
}

}  // namespace

std::uint64_t WaitingWebSignIns::add(Taker taker, Untaken untaken) {
  // Tickets count up from 1, so a variable still holding 0 matches no entry.
  entries().push_back(Entry{++nextTicket, std::move(taker), std::move(untaken)});
  return nextTicket;
}

void WaitingWebSignIns::remove(std::uint64_t ticket) {
  std::erase_if(entries(), [ticket](const Entry& e) { return e.ticket == ticket; });
}

bool WaitingWebSignIns::deliver(const std::string& url) {
  // A copy: a taker that completes its sign-in removes itself, and its owner may start another.
  const std::vector<Entry> snapshot = entries();
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    // A taker called earlier in this pass may have removed this entry. The one now running lives
    // on in the snapshot even if it removes itself.
    if (!present(it->ticket)) continue;
    if (it->taker(url)) return true;
  }
  // Copied afresh, so a sign-in added during the first pass is told too, although it was not
  // asked.
  const std::vector<Entry> waiting = entries();
  for (auto it = waiting.rbegin(); it != waiting.rend(); ++it)
    if (it->untaken && present(it->ticket)) it->untaken(url);
  return false;
}

std::size_t WaitingWebSignIns::count() {
  return entries().size();
}

}  // namespace tarvo
