// The program as a test build, for the install and update test. It starts like the program (its
// page files, GTK host, tray, shortcut, set-up hook and single-instance check) with three
// differences that no release build has:
//   - its version is the name of the folder it runs from ("versions/<version>/tumblora"), so one
//     binary installed under two version folders is two versions of the program;
//   - the updater's endpoint and public key come from TUMBLORA_E2E_UPDATE_ENDPOINT and
//     TUMBLORA_E2E_UPDATE_PUBKEY (the test's loopback server and test key);
//   - TUMBLORA_E2E_CONTROL names a control socket through which the test calls page commands;
//   - TUMBLORA_E2E_SETUP_FAILS / TUMBLORA_E2E_SETUP_HANGS name a version whose set-up ends with an
//     error / never finishes (a new version that fails before it could confirm its start), and
//     TUMBLORA_E2E_FIRST_CHECK_MS shortens the wait before the first background update check.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "context/embedded_page_files.hpp"
#include "context/semantic_version.hpp"
#include "control_socket.hpp"
#include "foundation/profile.hpp"
#include "lib/second_instance.hpp"
#include "lib/setup_app.hpp"
#include "lib/startup.hpp"
#include "platform/gtk_host.hpp"
#include "platform/gtk_shortcut.hpp"
#include "platform/gtk_tray.hpp"
#include "support/timings.hpp"

namespace {

using namespace tumblora;

std::string folder_version() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string name = program.parent_path().filename().string();
  return !error && parse_semantic_version(name) ? name : std::string(TUMBLORA_VERSION);
}

Context test_context(PageFileTable files) {
  Context context = build_context_with_version(std::move(files), folder_version());
  if (const char* endpoint = std::getenv("TUMBLORA_E2E_UPDATE_ENDPOINT")) {
    context.config.updater.endpoints = {endpoint};
  }
  if (const char* key = std::getenv("TUMBLORA_E2E_UPDATE_PUBKEY")) {
    context.config.updater.pubkey = key;
  }
  return context;
}

bool names_this_version(const char* variable) {
  const char* value = std::getenv(variable);
  return value && folder_version() == value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::puts(folder_version().c_str());
    return 0;
  }
  StartupParts parts;
  parts.page_files = embedded_page_files();
  parts.build_context = test_context;
  parts.build_app = [](const std::shared_ptr<const Context>& context) {
    platform::HostSettings settings;
    settings.context = context;
    settings.website_data_folder = [] { return profile_dir() / "webview"; };
    settings.open_links_with_system = true;
    return platform::make_gtk_host(std::move(settings));
  };
  if (const char* first_check = std::getenv("TUMBLORA_E2E_FIRST_CHECK_MS")) {
    timings().update_first_check = std::chrono::milliseconds(std::atoi(first_check));
  }
  parts.setup = [](const AppHandle& app) {
    if (names_this_version("TUMBLORA_E2E_SETUP_FAILS")) {
      std::fputs("set-up failed on purpose\n", stderr);
      std::exit(1);
    }
    while (names_this_version("TUMBLORA_E2E_SETUP_HANGS")) pause();
    app.manage(platform::make_gtk_tray_service());
    app.manage(platform::make_gtk_shortcut_service());
    setup_app(app);
    if (const char* control = std::getenv("TUMBLORA_E2E_CONTROL")) {
      e2e::start_control_socket(app, control);
    }
  };
  std::exit(start_application(with_single_instance(std::move(parts))));
}
