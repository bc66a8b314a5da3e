#include "lib/setup_app.hpp"

#include "engine/engine.hpp"
#include "engine/engine_launch.hpp"
#include "lib/launch_args.hpp"
#include "lib/main_window.hpp"
#include "lib/profile.hpp"
#include "support/runtime.hpp"

namespace tumblora {

void setup_app(const AppHandle& app) {
  auto& desktop = app.desktop();
  if (desktop.has_window("main")) desktop.set_window_title("main", "Tumblora");

  const auto profile = profile_dir();

  auto engine = create_engine(app, profile);
  app.manage(engine);

  if (!has_autostart_arg(process_arguments())) show_main_window(app);

  // The start-up task: for now the engine's launch.
  Runtime::shared().spawn(start_engine(engine));
}

}  // namespace tumblora
