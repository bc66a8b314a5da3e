// A message from a window's page: who may send it, what it asks, and who answers it.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/gtk_page_window.hpp"
#include "platform/page_call.hpp"

namespace tumblora {
struct Context;
}

namespace tumblora::platform {

// Answers `message` through `reply`, once: a page not of the program's own origin and a message
// that cannot be read are refused; the desktop layer's own commands (listen and unlisten) are
// handled here as `context` grants them to the window; every other command goes to `invoke`.
void handle_page_message(PageWindow& window, JSCValue* message, WebKitScriptMessageReply* reply,
                         const Context* context, const InvokeHandler& invoke);

}  // namespace tumblora::platform
