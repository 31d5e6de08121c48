/*
 * Splits the command line into kept arguments, packed at the front of argv, and URLs, which are
 * copied out and then zeroed in place.
 */
#include "app/LaunchArguments.h"

#include <cstring>

namespace tarvo {

std::vector<std::string> takeURLArguments(int& argc, char** argv) {
  std::vector<std::string> urls;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    char* argument = argv[i];
    if (argument[0] == '\0' || argument[0] == '-') {
      argv[kept++] = argument;
      continue;
    }
    urls.emplace_back(argument);
    // The copy above has to come first: it keeps the text and gives the number of bytes to zero.
    std::memset(argument, 0, urls.back().size());
  }
  for (int i = kept; i < argc; ++i) argv[i] = nullptr;
  argc = kept;
  return urls;
}

}  // namespace tarvo
