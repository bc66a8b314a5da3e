/*
 * Builds the new version's command line and replaces the running process image with it through
 * execve. The pointer arrays handed over borrow their strings from the command line, the current
 * environment and a local string, which all stay alive until the call.
 */
#include "updates/restart.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "updates/install_layout.hpp"

namespace tumblora {

std::vector<std::string> restart_command_line(const std::filesystem::path& program,
                                              const std::vector<std::string>& arguments) {
  std::vector<std::string> command{program.string()};
  // The size test also keeps begin() + 1 valid when the list is empty.
  if (arguments.size() > 1) command.insert(command.end(), arguments.begin() + 1, arguments.end());
  return command;
}

void exec_restart(const std::vector<std::string>& command_line,
                  const std::string& replaced_version) {
  std::vector<char*> argv;
  for (const auto& argument : command_line) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // A copy of the environment rather than setenv, which other threads' getenv would race.
  const std::string prefix = std::string(kReplacedVersionVariable) + "=";
  std::string replaced = prefix + replaced_version;
  std::vector<char*> environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    // An entry inherited from an earlier update is dropped, so the new program finds one value,
    // the one added below.
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) environment.push_back(*entry);
  }
  environment.push_back(replaced.data());
  environment.push_back(nullptr);
  // A successful exec discards the stream buffers of this process, so pending output has to be
  // written out before it.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  if (command_line.empty()) throw std::runtime_error("the new version could not be started");
  ::execve(argv[0], argv.data(), environment.data());
  throw std::runtime_error("the new version could not be started: " +
                           std::error_code(errno, std::generic_category()).message());
}

}  // namespace tumblora
