// The custom scheme that serves the embedded page files to the web views.
#pragma once

#include <webkit2/webkit2.h>

#include "context/page_files.hpp"

namespace tumblora::platform {

// Registers the page's scheme on `context` (secure and CORS-enabled) with `files` to serve; the
// table must outlive the context.
void register_page_scheme(WebKitWebContext* context, const PageFileTable* files);

}  // namespace tumblora::platform
