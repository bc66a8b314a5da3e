#include "lib/launch_at_login.hpp"

#include <unistd.h>

#include <system_error>

#include "updates/install_layout.hpp"

namespace tumblora {

namespace {

constexpr const char* kLoginEntryFile = "tumblora.desktop";

// Installed, the entry starts the stable launcher path, which follows "current" through
// updates; the version folder itself is removed after the next update. Both paths come from
// where the program was started, never from its file's present name (a reinstall replaces it).
std::filesystem::path program_path() {
  if (const auto layout = running_install_layout()) return layout->launcher();
  return started_program().value_or(std::filesystem::path());
}

bool can_start(const std::filesystem::path& program) {
  std::error_code error;
  return program.is_absolute() && std::filesystem::is_regular_file(program, error) &&
         ::access(program.c_str(), X_OK) == 0;
}

}  // namespace

platform::LoginEntry program_login_entry() {
  return {kLoginEntryFile, "Tumblora", program_path(), {"--autostart"}};
}

std::optional<bool> launch_at_login_enabled() {
  return platform::login_entry_enabled(kLoginEntryFile);
}

CommandAnswer app_launch_at_login(const AppHandle&, Engine& engine, bool enabled) {
  std::optional<std::string> error;
  if (enabled) {
    const auto entry = program_login_entry();
    if (entry.program.empty()) {
      error = "The program's path is unknown.";
    } else if (!can_start(entry.program)) {
      error = "The program " + entry.program.string() + " cannot be started at login.";
    } else {
      error = platform::enable_login_entry(entry);
    }
    // An entry the system would not count as on is no success either.
    if (!error && launch_at_login_enabled() != true) {
      platform::disable_login_entry(kLoginEntryFile);
      error = "The login entry for " + entry.program.string() + " does not work.";
    }
  } else {
    error = platform::disable_login_entry(kLoginEntryFile);
  }
  if (error) return CommandAnswer::reject(*error);
  publish_snapshot(engine, Json{{"launchAtLogin", launch_at_login_enabled().value_or(false)}});
  return CommandAnswer::resolve(nullptr);
}

}  // namespace tumblora
