// Which of the desktop layer's own commands (named "area:command") a page may call, from which
// window and which origin. The application's own commands are not checked.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tumblora {

enum class ExecutionContext { local, remote };

struct CommandGrant {
  ExecutionContext context = ExecutionContext::local;
  std::vector<std::string> windows;   // glob patterns on the calling window's label
  std::vector<std::string> webviews;  // glob patterns on the calling web view's label
};

struct CommandAccess {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  bool check_app_commands = false;

  // Whether a page showing the embedded page (`local`) or another origin, in the window
  // `window_label`, may call the desktop command `command`.
  bool allows(std::string_view command, std::string_view window_label,
              ExecutionContext origin) const;
};

// The windows' grants: event listen and unlisten only, for "main" and "menu", local page only.
CommandAccess page_command_access();

}  // namespace tumblora
