// The quick-controls window, labelled "menu": a small frameless window beside a toy, made on first
// use, hidden and shown again for each toy and never destroyed.
#pragma once

#include <string_view>

#include "foundation/app_handle.hpp"
#include "platform/desktop.hpp"
#include "context/window_config.hpp"

namespace tumblora {

inline constexpr std::string_view kMenuWindow = "menu";

// The window's fixed settings: the page "index.html?menu", 240 by 320, resizable, hidden, no
// frame, always on top, not focused when made, no taskbar entry, no shadow.
WindowConfig menu_window_config();

// Finds the window or builds it (installing its event handler); false when neither works.
bool ensure_menu_window(const AppHandle& app);

// The window's event handler: a close request is refused and closes the quick controls; a focus
// loss closes them unless the window was shown less than the focus grace (400 ms) ago. Gives
// whether the window is kept (always true for a close request).
bool on_menu_window_event(const AppHandle& app, platform::WindowEvent event);

// Forgets the open toy and when the window was shown; when the window exists and was visible or
// a toy was open, hides it and sends "menu:closed" to it. Never fails.
void close_menu(const AppHandle& app);

}  // namespace tumblora
