// The set-up hook: runs once on the main thread when the event loop is ready and the configured
// windows exist.
#pragma once

#include "lib/app_handle.hpp"

namespace tumblora {

void setup_app(const AppHandle& app);

}  // namespace tumblora
