// How the program names itself and the system it runs on in support messages, diagnostics and
// usage events.
#pragma once

#include <string>
#include <string_view>

#include "foundation/app_handle.hpp"

namespace tumblora {

// The operating-system family: "linux".
std::string_view os_family();

// The processor architecture as the kernel names it (for example "x86_64" or "aarch64").
const std::string& processor_arch();

// The web view the page runs in, by name only.
std::string_view web_view_name();

// The application's version text: the compiled-in context's, or the build's when none is set.
std::string app_version(const AppHandle& app);

}  // namespace tumblora
