// The desktop application as start-up drives it: the windows and events of `Desktop`, plus the
// event loop and the entry for the page's calls.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/desktop.hpp"
#include "platform/page_call.hpp"

namespace tumblora {
struct Context;
}

namespace tumblora::platform {

struct HostSettings {
  std::shared_ptr<const Context> context;
  // The folder that keeps the web views' storage across runs; asked for when the first window is
  // built.
  std::function<std::filesystem::path()> website_data_folder;
  // Links clicked in the page that qualify (see `opens_with_system`) open with the system.
  bool open_links_with_system = true;
  // WebDriver may drive the windows (a test build asked for it at run time; see automation.hpp).
  bool automation = false;
};

class DesktopHost : public Desktop {
 public:
  // The handler of every page call that is not one of the desktop layer's own commands.
  virtual void set_invoke_handler(InvokeHandler handler) = 0;

  // Makes the calling thread the main thread and queues the start: the configured windows that
  // are created at start, then `on_ready`. Call once, before the loop runs.
  virtual void start(std::function<void()> on_ready) = 0;

  // Runs the event loop until `exit`; gives the exit code.
  virtual int run_loop() = 0;

  // Ends the event loop with this code.
  virtual void exit(int code) = 0;
};

}  // namespace tumblora::platform
