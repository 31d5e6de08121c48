/*
 * Tests descriptor ownership and the whole-read and whole-write helpers on real pipes and socket
 * pairs. Where a call may block, it runs on a second thread while the test supplies the data or
 * room it waits for. Closing or shutting down the write side is what lets readAll finish, so the
 * order of those steps matters.
 */
#include "support/Fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <optional>
#include <string>
#include <thread>

#include "support/testing/Interrupt.h"

namespace tarvo {
namespace {

using fd::UniqueFd;

struct Pair {
  UniqueFd read;
  UniqueFd write;
};

Pair makePipe() {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

Pair makeSocketPair() {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Asks for the descriptor flags, which fails on a closed number; this holds only while the number
// has not been reused.
bool isOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(FdTest, TheOwnerClosesOnceAndHandsOver) {
  Pair p = makePipe();
  const int r = p.read.get();
  {
    UniqueFd moved = std::move(p.read);
    EXPECT_FALSE(p.read.valid());
    EXPECT_EQ(moved.get(), r);
    EXPECT_TRUE(isOpen(r));
  }
  EXPECT_FALSE(isOpen(r));

  const int w = p.write.release();
  EXPECT_FALSE(p.write);
  EXPECT_TRUE(isOpen(w));
  UniqueFd adopted;
  adopted.reset(w);
  adopted.reset();
  EXPECT_FALSE(isOpen(w));
}

TEST(FdTest, ReadAllReadsToTheEndAndNoFurtherThanTheCap) {
  struct Case {
    std::string contents;
    std::size_t maxBytes;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"", std::string::npos, ""},
      {"abc", std::string::npos, "abc"},
      {"abc", 3, "abc"},
      {"abcd", 3, std::nullopt},
      {std::string(200000, 'z'), std::string::npos, std::string(200000, 'z')},
      {std::string(200000, 'z'), 199999, std::nullopt},
  };
  for (const Case& c : cases) {
    const Pair p = makeSocketPair();
    // On its own thread because 200000 bytes may not fit in the socket buffer, and the write would
    // then block until something reads.
    std::thread writer([&] {
      // Fails once the reader stops at the cap.
      fd::writeAll(p.write.get(), c.contents, fd::WriteVia::sendNoSignal);
      ::shutdown(p.write.get(), SHUT_WR);
    });
    EXPECT_EQ(fd::readAll(p.read.get(), c.maxBytes, c.contents.size()), c.expected) << c.contents.size();
    ::shutdown(p.read.get(), SHUT_RD);
    // The read side is shut down first, which releases a writer still blocked after the reader
    // stopped at its cap; otherwise this join could hang.
    writer.join();
  }
}

TEST(FdTest, AFailedWriteOrReadSaysSo) {
  Pair p = makeSocketPair();
  p.read.reset();
  // With plain write the missing peer would raise SIGPIPE, which by default ends the process.
  EXPECT_FALSE(fd::writeAll(p.write.get(), "gone", fd::WriteVia::sendNoSignal));
  EXPECT_FALSE(fd::readAll(-1).has_value());
}

// A signal that lands while a write waits for room: the write goes on and every byte arrives.
TEST(FdTest, AnInterruptedWriteGoesOn) {
  for (const fd::WriteVia via : {fd::WriteVia::write, fd::WriteVia::sendNoSignal}) {
    Pair p = via == fd::WriteVia::write ? makePipe() : makeSocketPair();
    const std::size_t queued = testing::fillUntilFull(p.write.get());
    bool wrote = false;
    testing::InterruptedCall call([&] { wrote = fd::writeAll(p.write.get(), "tail", via); });
    call.interrupt();
    // Reading back exactly the queued bytes leaves only "tail" for the final check.
    std::string filler(queued, '\0');
    std::size_t n = 0;
    ASSERT_TRUE(fd::readFully(p.read.get(), filler.data(), filler.size(), n));  // makes room
    call.join();
    // Closed after the join, since the writer uses it until then; the close gives readAll its end.
    p.write.reset();
    EXPECT_TRUE(wrote);
    EXPECT_EQ(fd::readAll(p.read.get()), "tail");
  }
}

TEST(FdTest, AnInterruptedReadGoesOn) {
  Pair p = makePipe();
  std::optional<std::string> read;
  testing::InterruptedCall call([&] { read = fd::readAll(p.read.get()); });
  call.interrupt();
  ASSERT_TRUE(fd::writeAll(p.write.get(), "hello"));
  // The reader collects until the end of the pipe, so the join would never return with this end
  // open.
  p.write.reset();
  call.join();
  EXPECT_EQ(read, "hello");
}

}  // namespace
}  // namespace tarvo
