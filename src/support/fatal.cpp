/*
 * Reports a fatal fault and ends the process with status 1.
 */
#include "support/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tumblora {

void fatal_error(std::string_view text) {
  const std::string line = "Tumblora: fatal error: " + std::string(text) + "\n";
  std::fputs(line.c_str(), stderr);
  // _Exit runs no destructors or exit handlers and need not flush streams.
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace tumblora
