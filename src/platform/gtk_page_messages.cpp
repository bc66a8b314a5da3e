/*
 * Decides who answers a message from a page. One responder is made for the message and passed
 * along, while checks run from the sender's address to the message's form and then to the command.
 * The desktop layer's listen and unlisten commands change the window's listener table here, and
 * the rest go to the invoke handler.
 */
#include "platform/gtk_page_messages.hpp"

#include "context/context.hpp"
#include "platform/gtk_page_answer.hpp"
#include "platform/page_bridge.hpp"

namespace tumblora::platform {

namespace {

void handle_desktop_command(PageWindow& w, const PageMessage& message, const Context* context,
                            const Responder& respond) {
  // Without a context nothing is granted, so the command is rejected.
  const bool granted =
      context && context->command_access.allows(message.command, w.label, ExecutionContext::local);
  if (!granted) {
    respond(
        CommandAnswer::reject("Command " + message.command + " not allowed on window " + w.label));
    return;
  }
  const Json& event = member_or_null(message.args, "event");
  const Json& id = member_or_null(message.args, "id");
  // The string check must come first, because the name is then read by reference as a string.
  if (!event.is_string() || !valid_event_name(event.get_ref<const std::string&>()) ||
      !is_unsigned_integer(id)) {
    respond(CommandAnswer::reject("invalid args for command " + message.command));
    return;
  }
  const auto& name = event.get_ref<const std::string&>();
  // A number that passed the check may still be held in signed form, so it is read as that type
  // and then cast; 7 gives 7 either way.
  const uint64_t listener =
      id.is_number_unsigned() ? id.get<uint64_t>() : static_cast<uint64_t>(id.get<int64_t>());
  if (message.command == kListenCommand) {
    w.listeners[name].insert(listener);
    respond(CommandAnswer::resolve(listener));
  } else if (message.command == kUnlistenCommand) {
    // Looked up with find, so unlistening from an unknown event adds no empty entry and still
    // resolves.
    if (auto it = w.listeners.find(name); it != w.listeners.end()) it->second.erase(listener);
    respond(CommandAnswer::resolve(nullptr));
  } else {
    respond(CommandAnswer::reject(command_not_found(message.command)));
  }
}

}  // namespace

void handle_page_message(PageWindow& w, JSCValue* value, WebKitScriptMessageReply* reply,
                         const Context* context, const InvokeHandler& invoke) {
  Responder respond = page_responder(reply, value);
  const char* uri = webkit_web_view_get_uri(w.view);
  if (!uri || !is_own_page(uri)) {
    respond(CommandAnswer::reject("Calls are accepted only from the application's own page."));
    return;
  }
  char* json = jsc_value_to_json(value, 0);
  auto message = parse_page_message(json ? json : "");
  g_free(json);
  if (!message) {
    respond(CommandAnswer::reject("The call could not be read."));
    return;
  }
  if (is_desktop_command(message->command)) {
    handle_desktop_command(w, *message, context, respond);
    return;
  }
  // False from the handler means it did not take the command. Had it answered already, this
  // rejection would be dropped, since the responder keeps only the first answer.
  if (!invoke || !invoke(message->command, message->args, respond)) {
    respond(CommandAnswer::reject(command_not_found(message->command)));
  }
}

}  // namespace tumblora::platform
