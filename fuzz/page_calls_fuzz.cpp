// A message the page posts, as the desktop layer takes it: {"cmd", "args"}. A desktop command
// ("area:command") goes through the command access table and the event name rule; an application
// command through the page command table, whose argument readers run for every command. Commands
// that would reach the network, the login entry or the engine process are only looked up; the
// engine command's own argument goes through the engine-command validator.
#include <filesystem>
#include <set>

#include "context/command_access.hpp"
#include "designs/designs_store.hpp"
#include "engine/engine.hpp"
#include "fuzz_input.hpp"
#include "lib/page_commands.hpp"
#include "lib/shell.hpp"
#include "platform/page_bridge.hpp"
#include "protocol/engine_command.hpp"
#include "support/recording_desktop.hpp"

using namespace tumblora;

namespace {

const std::set<std::string, std::less<>> kRunCommands = {
    "engine_snapshot", "engine_thumbnails", "menu_current",         "menu_close",
    "menu_customize",  "menu_size",         "designs_list",         "designs_save",
    "designs_update",  "designs_delete",    "content_image",        "content_cancel",
    "app_welcomed",    "app_open_logs",     "app_copy_diagnostics",
};

struct Application {
  std::shared_ptr<tumblora::testing::RecordingDesktop> desktop =
      std::make_shared<tumblora::testing::RecordingDesktop>();
  AppHandle app{desktop};

  Application() {
    const auto profile = fuzzing::scratch_folder() / "profile";
    std::filesystem::create_directories(profile);
    app.manage(create_engine(app, profile));
    auto library = create_content(profile / "content", std::nullopt, "1.0.0", [](const Json&) {});
    std::shared_ptr<Designs> designs = load_designs(profile / "designs.json");
    app.manage(std::make_shared<Shell>(std::move(library), std::move(designs), nullptr,
                                       std::chrono::steady_clock::now()));
  }
};

void desktop_command(const platform::PageMessage& message) {
  static const CommandAccess access = page_command_access();
  for (std::string_view window : {"main", "menu", "other"}) {
    for (auto origin : {ExecutionContext::local, ExecutionContext::remote}) {
      const bool allowed = access.allows(message.command, window, origin);
      if (allowed && (window == "other" || origin == ExecutionContext::remote)) __builtin_trap();
    }
  }
  if (const Json& event = member_or_null(message.args, "event"); event.is_string()) {
    platform::valid_event_name(event.get<std::string>());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Lives as long as the process (the engine and the registry hold each other).
  static Application application;
  const auto message = platform::parse_page_message(fuzzing::as_text(data, size));
  if (!message) return 0;
  if (platform::is_desktop_command(message->command)) {
    desktop_command(*message);
    return 0;
  }
  if (message->command == "engine_command") {
    validate_engine_command(member_or_null(message->args, "command"));
  }
  if (!page_commands().find(message->command) || !kRunCommands.contains(message->command)) {
    return 0;
  }
  int answers = 0;
  handle_invoke(application.app, message->command, message->args,
                [&answers](CommandAnswer) { ++answers; });
  if (answers != 1) __builtin_trap();  // a main-thread command answers at once, exactly once
  application.desktop->clear();
  return 0;
}
