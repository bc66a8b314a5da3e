/*
 * Greets a new profile: the check on the engine's first state writes a marker file and, if the
 * desk is empty, spawns a task that asks the engine for a toy. The task publishes the welcome flag
 * only after an ok reply, and the page's command sets it to false again. Once the marker is
 * written, a failed request is not tried again on a later run.
 */
#include "lib/first_run_welcome.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/engine_requests.hpp"
#include "foundation/records.hpp"

namespace tumblora {

namespace {

bool environment_is_one(const char* name) {
  const char* value = std::getenv(name);
  return value && std::strcmp(value, "1") == 0;
}

// Test runs leave the profile alone unless they ask for the welcome.
bool welcome_skipped_for_tests() {
  return environment_is_one("TUMBLORA_TEST") && !environment_is_one("TUMBLORA_TEST_WELCOME");
}

bool marker_exists(const std::filesystem::path& marker) {
  std::error_code error;
  (void)std::filesystem::status(marker, error);
  // Any error counts as absent, even a dangling link, since status follows links; O_EXCL then
  // refuses to create through it.
  return !error;
}

// An empty file; never replaces or follows anything already at the path. Failures are ignored.
void create_marker(const std::filesystem::path& marker) {
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

}  // namespace

Json welcome_request() {
  return Json{{"kind", "add"}, {"scale", 1}, {"sound", true}, {"type", "spinner"}, {"volume", 1}};
}

void check_first_run_welcome(const AppHandle& app, bool desk_empty) {
  const auto engine = require_record<Engine>(app);
  const auto marker = engine->profile_path / kWelcomeMarker;
  if (welcome_skipped_for_tests()) return;
  if (marker_exists(marker)) return;
  // Written even when the desk has toys, so emptying it later brings no welcome.
  create_marker(marker);
  if (desk_empty) Runtime::shared().spawn(welcome_task(app));
}

asio::awaitable<void> welcome_task(AppHandle app) {
  auto engine = require_record<Engine>(app);
  Json request = welcome_request();
  const Json reply = co_await request_engine(engine, std::move(request));
  if (json_strict_equal(member_or_null(reply, "ok"), Json(true))) {
    publish_snapshot(*engine, Json{{"welcome", true}});
  }
}

void app_welcomed(Engine& engine) {
  publish_snapshot(engine, Json{{"welcome", false}});
}

}  // namespace tumblora
