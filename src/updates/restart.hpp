// Starting the newly installed version: the process image is replaced by the new version's
// program, with the arguments the process was started with, told which version it replaces.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tumblora {

// The program, then `arguments` after their first (the program name).
std::vector<std::string> restart_command_line(const std::filesystem::path& program,
                                              const std::vector<std::string>& arguments);

// Executes the command line in place of this process, with this process's environment and
// TUMBLORA_REPLACED_VERSION set to `replaced_version`; returns only when that fails, throwing
// std::runtime_error with the system's reason (this process then goes on running).
[[noreturn]] void exec_restart(const std::vector<std::string>& command_line,
                               const std::string& replaced_version);

}  // namespace tumblora
