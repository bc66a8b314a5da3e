// Runs an async JavaScript function body in a web view's page (tests and diagnostics).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace tumblora::platform {

using PageFunctionDone = std::function<void(bool ok, std::string json_or_error)>;

// Calls `done` on the main thread with the JSON of the body's result ("null" for undefined), or
// with the text of its failure.
void call_page_function(WebKitWebView* view, const std::string& body, PageFunctionDone done);

}  // namespace tumblora::platform
