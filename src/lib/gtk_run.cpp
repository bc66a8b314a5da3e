// `run` with the program's own parts: the embedded page files and the GTK desktop host. It lives in
// the GTK-linked library because it names the host's builder (it includes no GTK header).
#include "context/embedded_page_files.hpp"
#include "foundation/profile.hpp"
#include "lib/quit.hpp"
#include "lib/second_instance.hpp"
#include "lib/setup_app.hpp"
#include "lib/startup.hpp"
#include "platform/automation.hpp"
#include "platform/gtk_host.hpp"
#include "platform/gtk_quit_signals.hpp"
#include "platform/gtk_shortcut.hpp"
#include "platform/gtk_tray.hpp"

namespace tumblora {

void run() {
  // Before GTK or any thread starts: no inspector server unless a test build's run asked for
  // automation.
  platform::guard_inspector_environment();
  // From the start: a signal during start-up must not end the program with its engine running.
  platform::catch_quit_signals();
  StartupParts parts;
  parts.page_files = embedded_page_files();
  parts.build_context = [](PageFileTable files) { return build_context(std::move(files)); };
  parts.build_app = [](const std::shared_ptr<const Context>& context) {
    platform::HostSettings settings;
    settings.context = context;
    settings.website_data_folder = [] { return profile_dir() / "webview"; };
    settings.open_links_with_system = true;
    settings.automation = platform::automation_requested();
    return platform::make_gtk_host(std::move(settings));
  };
  // The library load and the engine's launch run while the windows are built.
  parts.prepare = [](const AppHandle& app) { prepare_setup(app, product_setup_hooks(), true); };
  parts.setup = [](const AppHandle& app) {
    app.manage(platform::make_gtk_tray_service());
    app.manage(platform::make_gtk_shortcut_service());
    setup_app(app);
    platform::on_quit_signal([weak = app.weak()] {
      if (const auto app = weak.lock()) request_quit(*app);
    });
  };
  std::exit(start_application(with_single_instance(std::move(parts))));
}

}  // namespace tumblora
