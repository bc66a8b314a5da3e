// Launching the engine: a fresh loopback listener and control token per launch, the engine
// program and its command line, its output appended to godot.log, and the launch's watcher and
// connection tasks.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "support/runtime.hpp"

namespace tumblora {

// Launches the engine unless one is running or being launched. Failures show in the snapshot.
asio::awaitable<void> start_engine(EnginePtr engine);

// 32 fresh random bytes as 64 lower-case hexadecimal digits.
std::string make_control_token();

// The program to run and the arguments before "--resolution".
struct EngineProgram {
  std::string program;
  bool with_pack = false;
};

// TUMBLORA_GODOT when set to valid UTF-8, else the packaged program, else the generic one, else
// "godot" on the search path.
EngineProgram choose_engine_program();

// The arguments after the program: the pack (when asked), the window placement, and after "--"
// the control port, the content index and, under TUMBLORA_TEST "1", "--no-persist".
std::vector<std::string> engine_arguments(bool with_pack, uint16_t port,
                                          const std::filesystem::path& profile);

// The folder the engine files ("engine/...") are looked up in. Defaults to the application's
// resource folder; tests point it at a folder of their own.
std::optional<std::filesystem::path>& engine_resource_folder();

}  // namespace tumblora
