// The atom names of an X11 window's _NET_WM_STATE property, as the X server holds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace tumblora::testing {

std::vector<std::string> net_wm_state_names(_XDisplay* display, uint64_t window);

}  // namespace tumblora::testing
