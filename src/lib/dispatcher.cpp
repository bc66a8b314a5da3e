/*
 * Looks a page command up in a fixed table and runs its entry, and supplies the error texts for
 * arguments that cannot be read. The entry's run fills the body's parameters through the helpers
 * below, and a text they produce becomes the rejection.
 */
#include "lib/dispatcher.hpp"

#include <cstring>

namespace tumblora {

CommandDispatcher::CommandDispatcher(std::vector<CommandEntry> commands)
    : commands_(std::move(commands)) {}

const CommandEntry* CommandDispatcher::find(std::string_view name) const {
  // The first match wins, so a later entry with the same name is never reached.
  for (const auto& entry : commands_) {
    if (entry.name.size() == name.size() &&
        std::memcmp(entry.name.data(), name.data(), name.size()) == 0) {
      return &entry;
    }
  }
  return nullptr;
}

bool CommandDispatcher::dispatch(const AppHandle& app, std::string_view name, const Json& args,
                                 Responder respond) const {
  const CommandEntry* entry = find(name);
  if (!entry) return false;
  // The call holds its own copies of the name and arguments, because a task may still run after
  // dispatch has returned.
  entry->run(CommandCall{app, std::string(name), args}, std::move(respond));
  return true;
}

namespace command_params {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

// The result points into call.args and is valid only as long as the call. Arguments that are not
// an object count as a missing key.
const Json* argument(const CommandCall& call, std::string_view key, std::string& error) {
  if (call.args.is_object()) {
    auto it = call.args.find(key);
    if (it != call.args.end()) return &*it;
  }
  error = invalid_args(key, call.name,
                       "command " + call.name + " missing required key " + std::string(key));
  return nullptr;
}

std::string type_mismatch(std::string_view expected, const Json& value) {
  return "[json.exception.type_error.302] type must be " + std::string(expected) + ", but is " +
         value.type_name();
}

}  // namespace command_params

}  // namespace tumblora
