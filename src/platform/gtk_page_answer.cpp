#include "platform/gtk_page_answer.hpp"

#include <atomic>
#include <memory>
#include <utility>

#include "support/json.hpp"
#include "support/main_thread.hpp"

namespace tumblora::platform {

namespace {

// What one call's answer needs until it is given: the reply, and the context its message came in.
// Both are WebKit's, so they are let go on the main thread: right after the answer is given there,
// or, for a call never answered, by a task queued when the last holder lets go.
struct PendingAnswer {
  PendingAnswer(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingAnswer() {
    if (!reply) return;
    WebKitScriptMessageReply* owned_reply = reply;
    JSCContext* owned_context = context;
    run_on_main([owned_reply, owned_context] { release(owned_reply, owned_context); });
  }
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;

  static void release(WebKitScriptMessageReply* reply, JSCContext* context) {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }

  // On the main thread, once: the answer goes to the page and WebKit's objects are let go at once,
  // so the holder that lets go last, on whatever thread, has nothing left to hand back.
  void deliver(const CommandAnswer& answer) {
    if (!answer.resolved) {
      webkit_script_message_reply_return_error_message(reply, answer.error.c_str());
    } else {
      const std::string json = dump_compact(answer.value);
      JSCValue* text = jsc_value_new_string(context, json.c_str());
      webkit_script_message_reply_return_value(reply, text);
      g_object_unref(text);
    }
    release(std::exchange(reply, nullptr), std::exchange(context, nullptr));
  }

  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::atomic<bool> answered{false};
};

}  // namespace

Responder page_responder(WebKitScriptMessageReply* reply, JSCValue* message) {
  auto pending = std::make_shared<PendingAnswer>(reply, jsc_value_get_context(message));
  return [pending](CommandAnswer answer) {
    if (pending->answered.exchange(true)) return;
    run_on_main([pending, answer = std::move(answer)] { pending->deliver(answer); });
  };
}

}  // namespace tumblora::platform
