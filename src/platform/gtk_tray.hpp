// The tray on a Linux desktop: a StatusNotifierItem on the session bus with its menu exported
// through dbusmenu. It registers with the panel's StatusNotifierWatcher whenever one appears, so
// a panel that starts (or restarts) later still shows it. No GTK types here.
#pragma once

#include <memory>

#include "platform/tray_service.hpp"

namespace tumblora::platform {

// Fails to show only when there is no session bus or the item cannot be exported on it.
std::shared_ptr<TrayService> make_gtk_tray_service();

}  // namespace tumblora::platform
