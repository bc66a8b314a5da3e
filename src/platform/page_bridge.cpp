/*
 * Holds the script that gives the page its bridge and the checks and conversions for what crosses
 * it. A page call arrives as JSON and becomes a command with arguments; an event goes back as a
 * script calling the delivery function the bridge defined. The functions keep no state between
 * calls; listener bookkeeping lives in the page's script.
 */
#include "platform/page_bridge.hpp"

#include <array>
#include <cctype>

namespace tumblora::platform {

namespace {

// Does nothing without the message channel or when the bridge exists already. A handler is stored
// before the native side is told, so an event arriving meanwhile is not lost, and is removed again
// if the call fails. Delivery walks a copy of the handlers, so one may unlisten while running, and
// an exception in one does not stop the rest. The channel and listen command names are literals
// here and must match the header's constants.
constexpr std::string_view kBridgeScript = R"JS((() => {
  'use strict';
  const channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.tumblora;
  if (!channel || window.__TUMBLORA_BRIDGE__) return;
  const post = channel.postMessage.bind(channel);
  const errorText = (error) =>
      error instanceof Error ? error.message : (typeof error === 'string' ? error : String(error));
  // Answers come as JSON text; a call left unanswered resolves to undefined.
  const parse = (text) => (typeof text === 'string' ? JSON.parse(text) : text);
  const send = (cmd, args) =>
      post({ cmd, args }).then(parse, (error) => { throw errorText(error); });
  const listeners = new Map();
  let nextId = 1;
  const invoke = (command, args) => send(String(command), args === undefined ? {} : args);
  const listen = (event, handler) => {
    const id = nextId++;
    let handlers = listeners.get(event);
    if (!handlers) listeners.set(event, (handlers = new Map()));
    handlers.set(id, handler);
    return send('event:listen', { event, id }).then(() => id, (error) => {
      handlers.delete(id);
      throw error;
    });
  };
  const unlisten = (event, id) => {
    const handlers = listeners.get(event);
    if (handlers) handlers.delete(id);
    return send('event:unlisten', { event, id }).then(() => undefined);
  };
  const deliver = (event, payload) => {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const handler of [...handlers.values()]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  };
  const fixed = (value) => ({ value, writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, '__TUMBLORA_BRIDGE__',
      fixed(Object.freeze({ invoke, listen, unlisten })));
  Object.defineProperty(window, '__tumbloraBridgeEvent', fixed(deliver));
})();
)JS";

bool starts_with(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char may hold for non-ASCII bytes.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string_view bridge_script() {
  return kBridgeScript;
}

// Leading slashes are dropped so that "/index.html" and "index.html" give the same address; an
// empty name gives the root.
std::string page_address(std::string_view relative) {
  while (starts_with(relative, "/")) relative.remove_prefix(1);
  return std::string(kPageScheme) + "://" + std::string(kPageHost) + "/" + std::string(relative);
}

bool is_own_page(std::string_view uri) {
  const std::string origin = std::string(kPageScheme) + "://" + std::string(kPageHost);
  if (!starts_with(uri, origin)) return false;
  const std::string_view rest = uri.substr(origin.size());
  // The origin must end here: a host that merely begins with "localhost", such as "localhostx",
  // leaves "x" as the rest and is refused, as is a port.
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

std::optional<PageMessage> parse_page_message(std::string_view json_text) {
  auto message = parse_json_limited(json_text);
  if (!message || !message->is_object()) return std::nullopt;
  const Json& command = member_or_null(*message, "cmd");
  if (!command.is_string()) return std::nullopt;
  Json args = member_or_null(*message, "args");
  // Missing or null arguments become an empty object; other values pass through unchanged.
  if (args.is_null()) args = Json::object();
  return PageMessage{command.get<std::string>(), std::move(args)};
}

bool is_desktop_command(std::string_view command) {
  return command.find(':') != std::string_view::npos;
}

bool valid_event_name(std::string_view event) {
  if (event.empty()) return false;
  for (char c : event) {
    const bool ok =
        std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string event_delivery_script(std::string_view event, const Json& payload) {
  // Both arguments are written as JSON literals, so quotes in the payload stay inside their
  // strings.
  return "window.__tumbloraBridgeEvent(" + dump_compact(Json(std::string(event))) + "," +
         dump_compact(payload) + ");";
}

bool opens_with_system(const LinkActivation& link) {
  if (!link.link_clicked || link.button != 1 || link.alt || link.meta) return false;
  if (!link.new_window && !link.ctrl && !link.shift) return false;
  static constexpr std::array<std::string_view, 4> schemes{"http:", "https:", "mailto:", "tel:"};
  const std::string head = lower(link.uri.substr(0, 8));
  for (auto scheme : schemes) {
    if (starts_with(head, scheme)) return true;
  }
  return false;
}

}  // namespace tumblora::platform
