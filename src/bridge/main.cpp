// tarvo-mcp: joins an assistant's standard input and output to the application's assistant
// socket, stamping the assistant's token on every request line.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "bridge/Bridge.h"
#include "bridge/MCPLineReader.h"

namespace {

using namespace tarvo::bridge;

[[noreturn]] void fail(std::string_view message) {
  writeLine(STDERR_FILENO, message, /*noSignal=*/false);
  ::_exit(1);
}

// Fixed before the standard-input thread starts, only read afterwards.
std::string gToken;
int gSocket = -1;

[[noreturn]] void pumpStandardInput() {
  MCPLineReader input(STDIN_FILENO, kMaxRequestLineBytes);
  while (auto line = input.readLine()) {
    if (auto stamped = stampToken(*line, gToken)) writeLine(gSocket, *stamped, /*noSignal=*/true);
  }
  ::shutdown(gSocket, SHUT_RDWR);
  // _exit: replies still on their way are not waited for, and the socket thread cannot run on.
  ::_exit(0);
}

}  // namespace

int main() {
  gToken = chooseToken([](const char* name) { return std::getenv(name); });
  const std::string path =
      chooseSocketPath([](const char* name) { return std::getenv(name); }, homeFolder, pathExists);
  auto connected = connectToApplication(path);
  if (!connected) fail(failureMessage(connected.error()));
  gSocket = *connected;

  try {
    std::thread(pumpStandardInput).detach();
  } catch (const std::system_error&) {
    ::_exit(1);
  }

  MCPLineReader replies(gSocket);
  while (auto line = replies.readLine()) writeLine(STDOUT_FILENO, *line, /*noSignal=*/false);
  ::_exit(0);
}
