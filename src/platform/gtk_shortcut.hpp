// Global key combinations on X11 (keybinder), grabbed so that they also fire with Caps Lock or
// Num Lock on. Other display servers offer none. No GTK types here.
#pragma once

#include <memory>

#include "platform/shortcut_service.hpp"

namespace tumblora::platform {

std::shared_ptr<ShortcutService> make_gtk_shortcut_service();

}  // namespace tumblora::platform
