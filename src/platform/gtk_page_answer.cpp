#include "platform/gtk_page_answer.hpp"

#include <atomic>
#include <memory>

#include "support/json.hpp"
#include "support/main_thread.hpp"

namespace tumblora::platform {

namespace {

// What one call's answer needs until it is given: the reply, and the context its message came in.
// Both are WebKit's, so they are let go on the main thread.
struct PendingAnswer {
  PendingAnswer(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingAnswer() {
    WebKitScriptMessageReply* owned_reply = reply;
    JSCContext* owned_context = context;
    run_on_main([owned_reply, owned_context] {
      webkit_script_message_reply_unref(owned_reply);
      g_object_unref(owned_context);
    });
  }
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;

  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::atomic<bool> answered{false};
};

void deliver(const PendingAnswer& pending, const CommandAnswer& answer) {
  if (!answer.resolved) {
    webkit_script_message_reply_return_error_message(pending.reply, answer.error.c_str());
    return;
  }
  const std::string json = dump_compact(answer.value);
  JSCValue* text = jsc_value_new_string(pending.context, json.c_str());
  webkit_script_message_reply_return_value(pending.reply, text);
  g_object_unref(text);
}

}  // namespace

Responder page_responder(WebKitScriptMessageReply* reply, JSCValue* message) {
  auto pending = std::make_shared<PendingAnswer>(reply, jsc_value_get_context(message));
  return [pending](CommandAnswer answer) {
    if (pending->answered.exchange(true)) return;
    run_on_main([pending, answer = std::move(answer)] { deliver(*pending, answer); });
  };
}

}  // namespace tumblora::platform
