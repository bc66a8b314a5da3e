/*
 * Splits the process's NUL-separated command line into strings and searches such a list for the
 * login argument.
 */
#include "foundation/launch_args.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace tumblora {

std::vector<std::string> process_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  size_t start = 0;
  // Each argument ends with a NUL, so "app\0--autostart\0" gives two entries and the loop stops at
  // the text's end. An unreadable file leaves the text empty and gives no arguments.
  while (start < text.size()) {
    const size_t end = text.find('\0', start);
    arguments.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

bool has_autostart_arg(const std::vector<std::string>& arguments) {
  // The size test keeps begin() + 1 valid for an empty list.
  return arguments.size() > 1 &&
         std::find(arguments.begin() + 1, arguments.end(), "--autostart") != arguments.end();
}

}  // namespace tumblora
