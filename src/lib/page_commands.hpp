// The page's commands: `handle_invoke` is the dispatcher the desktop layer calls for every page
// call that is not one of its own commands.
#pragma once

#include <string_view>

#include "lib/dispatcher.hpp"
#include "lib/shell.hpp"

namespace tumblora {

struct Engine;

namespace command_params {
inline constexpr RecordParam<Engine> engine_param{"engine"};
inline constexpr RecordParam<Shell> shell_param{"shell"};
}  // namespace command_params
using command_params::engine_param;
using command_params::shell_param;

const CommandDispatcher& page_commands();

// Runs on the main thread. False when the name is not a page command (the caller then rejects the
// call with "Command {name} not found").
bool handle_invoke(const AppHandle& app, std::string_view name, const Json& args,
                   Responder respond);

}  // namespace tumblora
