#include "updates/restart.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <system_error>

namespace tumblora {

std::vector<std::string> restart_command_line(const std::filesystem::path& launcher,
                                              const std::vector<std::string>& arguments) {
  std::vector<std::string> command{launcher.string()};
  if (arguments.size() > 1) command.insert(command.end(), arguments.begin() + 1, arguments.end());
  return command;
}

void exec_restart(const std::vector<std::string>& command_line) {
  std::vector<char*> argv;
  for (const auto& argument : command_line) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  if (command_line.empty()) throw std::runtime_error("the new version could not be started");
  ::execv(argv[0], argv.data());
  throw std::runtime_error("the new version could not be started: " +
                           std::error_code(errno, std::generic_category()).message());
}

}  // namespace tumblora
