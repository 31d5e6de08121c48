#pragma once
// The URLs a start is given (everything that is not an option). A sign-in return carries session
// tokens, and a process's command line is readable by every local user (/proc/<pid>/cmdline).
#include <string>
#include <vector>

namespace tarvo {

// Takes the URLs out of the command line, in order: their bytes are overwritten where the kernel
// shows them, and they leave argv (argc shrinks), so nothing else of this process reads them there.
std::vector<std::string> takeURLArguments(int& argc, char** argv);

}  // namespace tarvo
