// The GTK 3 + WebKitGTK desktop host. This header carries no GTK types: the core builds against it
// and only the GTK-linked program and tests link its implementation.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/desktop_host.hpp"

namespace tumblora::platform {

// Initialises GTK and builds the host; throws when there is no display to open.
std::shared_ptr<DesktopHost> make_gtk_host(HostSettings settings);

// Runs an async JavaScript function body in the page of the window `label` (used by tests and
// diagnostics) and calls `done` on the main thread with the JSON of its result, or with the text of
// its failure.
void run_page_function(DesktopHost& host, std::string_view label, std::string body,
                       std::function<void(bool ok, std::string json_or_error)> done);

// The URI the window's web view shows, or empty.
std::string page_uri(DesktopHost& host, std::string_view label);

// The text the window shows in place of its page once the page was given up, or empty.
std::string page_failure_text(DesktopHost& host, std::string_view label);

}  // namespace tumblora::platform
