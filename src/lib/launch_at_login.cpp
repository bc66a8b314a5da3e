#include "lib/launch_at_login.hpp"

#include <system_error>

#include "updates/install_layout.hpp"

namespace tumblora {

namespace {

constexpr const char* kLoginEntryFile = "tumblora.desktop";

// Installed, the entry starts the stable launcher path, which follows "current" through
// updates; the version folder itself is removed after the next update.
std::filesystem::path program_path() {
  if (const auto layout = running_install_layout()) return layout->launcher();
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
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
    error = entry.program.empty() ? std::optional<std::string>("The program's path is unknown.")
                                  : platform::enable_login_entry(entry);
  } else {
    error = platform::disable_login_entry(kLoginEntryFile);
  }
  if (error) return CommandAnswer::reject(*error);
  publish_snapshot(engine, Json{{"launchAtLogin", launch_at_login_enabled().value_or(false)}});
  return CommandAnswer::resolve(nullptr);
}

}  // namespace tumblora
