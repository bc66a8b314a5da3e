// A real GTK + WebKitGTK host for tests: a temporary profile, the page (a small test page or the
// built one), the event loop pumped by the test, and JavaScript run in the windows' pages.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "context/context.hpp"
#include "foundation/app_handle.hpp"
#include "platform/desktop_host.hpp"
#include "support/json.hpp"
#include "support/temp_profile.hpp"

namespace tumblora::testing {

// A page with the application's policy whose script installs `window.twirlo` when the bridge is
// present and marks the view it picked by the address ("toy-box", or "quick-controls" with the
// query "menu") on the body as data-view.
PageFileTable test_page_files();

std::vector<uint8_t> brotli_compress(std::string_view data);

// Iterates the main loop until `done` or the timeout; gives `done()`.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(30));
// Iterates the main loop for a while.
void pump_for(std::chrono::milliseconds duration);

struct ScriptResult {
  bool ok = false;
  Json value;         // the function's result when ok
  std::string error;  // its failure otherwise
};

class GuiHost {
 public:
  // Builds the host on a context around `page_files`, keeping web storage in the profile folder.
  GuiHost(const std::filesystem::path& profile, PageFileTable page_files);
  ~GuiHost();

  platform::DesktopHost& host() { return *host_; }
  const AppHandle& app() const { return app_; }

  // Starts the host (windows "main" built hidden) and waits until its page is ready.
  void start();
  // Builds a window from the main window's settings with another label and address.
  bool open_window(const std::string& label, const std::string& url);
  // Waits until the window's page has loaded and the bridge exists.
  bool wait_for_page(const std::string& label);

  // Runs an async function body in the window's page and waits for its result.
  ScriptResult run(const std::string& label, const std::string& body);
  Json value(const std::string& label, const std::string& body);

 private:
  std::shared_ptr<const Context> context_;
  std::shared_ptr<platform::DesktopHost> host_;
  AppHandle app_;
};

}  // namespace tumblora::testing
