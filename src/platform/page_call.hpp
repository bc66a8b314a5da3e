// A call from the page: its single answer, and who takes it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace tumblora {

// Resolved with a JSON value, or rejected with an error text the page receives unchanged.
struct CommandAnswer {
  bool resolved = true;
  Json value;         // when resolved
  std::string error;  // when rejected

  static CommandAnswer resolve(Json value) { return {true, std::move(value), {}}; }
  static CommandAnswer reject(std::string error) { return {false, nullptr, std::move(error)}; }
};

// Takes a call's single answer; may be called from any thread, and copies share the one answer.
using Responder = std::function<void(CommandAnswer)>;

// The application's command handler: runs on the main thread; false when it does not know the name
// (the responder is then left unanswered).
using InvokeHandler = std::function<bool(std::string_view name, const Json& args, Responder)>;

// The rejection of a command name that no handler knows.
inline std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace tumblora
