/*
 * Decides whether a page may call a command by looking up its exact name in the denied table, then
 * in the allowed one. A grant counts only when its origin is the caller's and one of its patterns
 * fits the window label, so a command found in neither table is refused.
 */
#include "context/command_access.hpp"

#include <fnmatch.h>

namespace tumblora {

namespace {

bool matches(const CommandGrant& grant, std::string_view window_label, ExecutionContext origin) {
  if (grant.context != origin) return false;
  const std::string label(window_label);
  for (const auto& pattern : grant.windows) {
    if (::fnmatch(pattern.c_str(), label.c_str(), 0) == 0) return true;
  }
  return false;
}

bool any_matches(const std::map<std::string, std::vector<CommandGrant>, std::less<>>& table,
                 std::string_view command, std::string_view window_label, ExecutionContext origin) {
  auto it = table.find(command);
  if (it == table.end()) return false;
  for (const auto& grant : it->second) {
    if (matches(grant, window_label, origin)) return true;
  }
  return false;
}

}  // namespace

bool CommandAccess::allows(std::string_view command, std::string_view window_label,
                           ExecutionContext origin) const {
  // Denials come first: one matching denial outweighs every matching grant.
  if (any_matches(denied, command, window_label, origin)) return false;
  return any_matches(allowed, command, window_label, origin);
}

CommandAccess page_command_access() {
  // These patterns hold no wildcards, so they match just the two exact labels.
  const CommandGrant grant{ExecutionContext::local, {"main", "menu"}, {}};
  CommandAccess access;
  access.allowed.emplace("event:listen", std::vector<CommandGrant>{grant});
  access.allowed.emplace("event:unlisten", std::vector<CommandGrant>{grant});
  return access;
}

}  // namespace tumblora
