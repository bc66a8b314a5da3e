// The one web context every window shares: its storage folder, the page's scheme, and WebDriver
// sessions where a test build asks for them.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

#include "context/page_files.hpp"

namespace tumblora::platform {

// A context whose storage persists in `folder` (ephemeral when empty), serving `files` from the
// page's scheme; the table must outlive the context.
WebKitWebContext* make_page_web_context(const std::filesystem::path& folder,
                                        const PageFileTable* files);

}  // namespace tumblora::platform
