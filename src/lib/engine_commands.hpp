// The page's engine commands: `engine_command` checks and forwards one command to the engine
// (handling "quit" itself and refusing toys whose content is missing) and reports confirmed
// changes as usage events; `engine_restart` launches the engine again after a failure.
#pragma once

#include <optional>
#include <string>

#include "engine/engine.hpp"
#include "foundation/app_handle.hpp"
#include "lib/shell.hpp"
#include "platform/page_call.hpp"
#include "support/json.hpp"
#include "support/runtime.hpp"

namespace tumblora {

inline constexpr const char* kInvalidCommandText = "Invalid command";
inline constexpr const char* kDownloadBeforeAddingText = "Download this toy before adding it.";
inline constexpr const char* kDownloadFirstText = "Download this toy first.";

// The type of the first toy of the snapshot's desktop state whose "id" equals `id`, when that
// toy's "type" is a text; nothing otherwise.
std::optional<std::string> toy_type_in_snapshot(const Json& snapshot, const Json& id);

// Page command `engine_command`: answers an `EngineReply`, never an error. Runs on the caller's
// thread up to sending the command to the engine; the engine's reply is answered on the thread it
// arrives on.
void engine_command(AppHandle app, EnginePtr engine, ShellPtr shell, Json command,
                    Responder respond);

// Page command `engine_restart`: reports the restart and launches the engine unless one runs.
asio::awaitable<void> engine_restart(EnginePtr engine, ShellPtr shell);

}  // namespace tumblora
