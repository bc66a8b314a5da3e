// The page's quick-controls commands. All run on the main thread and answer null (menu_current:
// the open toy's id).
#pragma once

#include <string>

#include "foundation/app_handle.hpp"
#include "lib/shell.hpp"
#include "support/json.hpp"

namespace tumblora {

// menu_current: the id of the toy whose quick controls are open, or null.
Json menu_current(const Shell& shell);

// menu_close: closes the quick controls.
void menu_close(const AppHandle& app);

// menu_customize: when the id names the open toy, closes the quick controls, publishes
// {"inspectorRequest": {"serial", "toyId"}} with the snapshot's next version as serial, and shows
// the main window; otherwise does nothing.
void menu_customize(const AppHandle& app, Shell& shell, const std::string& toy_id);

// menu_size: places the quick-controls window for a page of this size (logical units) beside the
// open toy and shows it when it is not visible yet; does nothing for an out-of-range size, with no
// open toy, no window or no monitor list.
void menu_size(const AppHandle& app, Shell& shell, double width, double height);

}  // namespace tumblora
