// The tray on a Linux desktop: a StatusNotifierItem on the session bus with its menu exported
// through dbusmenu. It registers with the panel's StatusNotifierWatcher whenever one appears, so
// a panel that starts (or restarts) later still shows it. No GTK types here.
#pragma once

#include <memory>

#include "platform/tray_service.hpp"

namespace tumblora::platform {

// Fails to show only when there is no session bus or the item cannot be exported on it.
std::shared_ptr<TrayService> make_gtk_tray_service();

// Connects to the session bus that the tray will use, on the calling thread, and keeps the
// connection for it: finding the bus can mean starting a helper program, which need not hold up the
// main thread. Shows nothing on the bus; a failure is left for the tray to report.
void connect_tray_bus_early();

}  // namespace tumblora::platform
