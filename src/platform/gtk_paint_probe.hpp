// The start-up measurement's probe (bench/startup), in test builds only (the CMake option
// TUMBLORA_AUTOMATION). When a run has TUMBLORA_BENCH_FIRST_PAINT set to a CSS selector, the window
// writes the line "live-snapshot-paint" on standard output at the first frame it paints after its
// page first matched that selector. Every other build, and every run without the variable, adds
// nothing to the window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tumblora::platform {

// Watches the page shown in `window`, whose scripts go through `content_manager`. Call before the
// page is loaded; only the first window watched in a run is probed.
void probe_first_matching_paint(WebKitUserContentManager* content_manager, GtkWidget* window);

}  // namespace tumblora::platform
