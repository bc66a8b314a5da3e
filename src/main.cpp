#include <cstdio>
#include <string_view>

#include "lib/startup.hpp"

int main(int argc, char** argv) {
  // What an update asks a newly unpacked program before it starts it.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::puts(TUMBLORA_VERSION);
    return 0;
  }
  tumblora::run();
}
