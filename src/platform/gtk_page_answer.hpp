// The answer to one page call. Each answer travels as JSON text, made in the JavaScript context of
// the message it answers; the bridge script parses it in the page. A context of the program's own
// would be a second JavaScript heap beside WebKit's, and handing values between the two corrupts
// both after enough large answers.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/page_call.hpp"

namespace tumblora::platform {

// The responder of the call that `message` carried, answered through `reply`. The first answer
// counts; it may be given from any thread and is delivered on the main thread. Call on the main
// thread, while the message is being handled.
Responder page_responder(WebKitScriptMessageReply* reply, JSCValue* message);

}  // namespace tumblora::platform
