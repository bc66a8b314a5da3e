// The page side of the bridge between the page and the native side, and the rules the desktop layer
// applies to the page's messages. The page reaches the native side only through the bridge global
// `window.__TUMBLORA_BRIDGE__` {invoke, listen, unlisten} that a script injected at document start
// defines; the native side answers each message once, as JSON text that the script parses, and
// delivers events by calling a named function with JSON literal arguments (the page's policy
// refuses eval).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace tumblora::platform {

inline constexpr std::string_view kPageScheme = "tumblora";
inline constexpr std::string_view kPageHost = "localhost";
// The name of the script message handler that carries the page's calls.
inline constexpr std::string_view kMessageHandler = "tumblora";
// The desktop layer's own commands that the bridge sends for listen and unlisten.
inline constexpr std::string_view kListenCommand = "event:listen";
inline constexpr std::string_view kUnlistenCommand = "event:unlisten";

// The script injected at document start into the top frame of every window.
std::string_view bridge_script();

// The address of a page file, e.g. "index.html?menu" → "tumblora://localhost/index.html?menu".
std::string page_address(std::string_view relative);

// Whether an address is of the embedded page's own origin (scheme and host exactly).
bool is_own_page(std::string_view uri);

// One call from the page: a command name and its argument object.
struct PageMessage {
  std::string command;
  Json args;
};

// The message as the bridge posts it ({"cmd": text, "args": object}); nothing when malformed.
std::optional<PageMessage> parse_page_message(std::string_view json_text);

// A desktop-layer command name ("area:command") rather than an application command.
bool is_desktop_command(std::string_view command);

// Event names: non-empty, letters, digits, "-", "/", ":" and "_".
bool valid_event_name(std::string_view event);

// The script that hands one event to the page's listeners.
std::string event_delivery_script(std::string_view event, const Json& payload);

// A click on a link as the web view reports it, for the rule of opening links with the system.
struct LinkActivation {
  bool link_clicked = false;  // the navigation comes from a click on a link
  unsigned button = 0;        // 1 is the primary button
  bool ctrl = false, shift = false, alt = false, meta = false;
  bool new_window = false;  // the link targets a new window ("_blank")
  std::string_view uri;
};

// Whether the link is opened with the system's default handler (the web view then stays): a
// primary-button click on a link, without Meta or Alt, either targeting a new window or with Ctrl
// or Shift held, whose scheme is http:, https:, mailto: or tel:.
bool opens_with_system(const LinkActivation& link);

}  // namespace tumblora::platform
