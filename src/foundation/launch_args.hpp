// The process's launch arguments.
#pragma once

#include <string>
#include <vector>

namespace tumblora {

// The arguments the process was started with, the program name first.
std::vector<std::string> process_arguments();

// Whether "--autostart" (the argument of the login entry) is among the arguments after the
// program name.
bool has_autostart_arg(const std::vector<std::string>& arguments);

}  // namespace tumblora
