/*
 * Starts a JavaScript function body in a view and turns its outcome into one callback with JSON or
 * an error text. The callback travels through WebKit as a heap copy, which the finishing function
 * owns again.
 */
#include "platform/gtk_page_function.hpp"

#include <memory>

namespace tumblora::platform {

namespace {

void on_function_finished(GObject* source, GAsyncResult* result, gpointer data) {
  // Owned from the first line, so both exits free it.
  std::unique_ptr<PageFunctionDone> done(static_cast<PageFunctionDone*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  if (!value) {
    std::string text = error && error->message ? error->message : "";
    g_clear_error(&error);
    (*done)(false, text);
    return;
  }
  // Undefined has no JSON form; it and a failed conversion are both reported as "null".
  char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
  std::string text = json ? json : "null";
  g_free(json);
  g_object_unref(value);
  (*done)(true, text);
}

}  // namespace

void call_page_function(WebKitWebView* view, const std::string& body, PageFunctionDone done) {
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      &on_function_finished, new PageFunctionDone(std::move(done)));
}

}  // namespace tumblora::platform
