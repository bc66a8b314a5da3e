// The main window, labelled "main": the toy box.
#pragma once

#include "foundation/app_handle.hpp"

namespace tumblora {

// Builds the main window again from its configuration entry when it was closed, then sets its
// title to "Tumblora", unminimises, shows and focuses it. Never fails: a failed step is dropped.
void show_main_window(const AppHandle& app);

}  // namespace tumblora
