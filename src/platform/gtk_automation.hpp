// WebDriver sessions on the web context (test builds with automation asked for only).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "context/semantic_version.hpp"

namespace tumblora::platform {

// Allows automation on `context`. Each session gets the application's name and version (the
// driver matches them against browserName and browserVersion), and a session's request for a
// new browsing context is answered with `main_view()`: the program's windows are its own.
void allow_automation(WebKitWebContext* context, std::string name, SemanticVersion version,
                      std::function<WebKitWebView*()> main_view);

}  // namespace tumblora::platform
