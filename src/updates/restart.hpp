// Restarting into the installed version: the process image is replaced by the program at the
// stable launcher path, with the arguments the process was started with.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tumblora {

// The launcher, then `arguments` after their first (the program name).
std::vector<std::string> restart_command_line(const std::filesystem::path& launcher,
                                              const std::vector<std::string>& arguments);

// Executes the command line in place of this process; returns only when that fails, throwing
// std::runtime_error with the system's reason (this process then goes on running).
[[noreturn]] void exec_restart(const std::vector<std::string>& command_line);

}  // namespace tumblora
