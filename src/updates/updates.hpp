// `Updates`: the shared update record, and the update status `UpdateState` the page shows under
// the snapshot key "update".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/app_handle.hpp"
#include "foundation/records.hpp"
#include "platform/page_call.hpp"
#include "support/json.hpp"
#include "support/runtime.hpp"
#include "updates/update_manifest.hpp"
#include "updates/updater.hpp"

namespace tumblora {

inline constexpr std::string_view kUpdateCheckFailedText =
    "Couldn't check for updates. Try again later.";
inline constexpr std::string_view kUpdateInstallFailedText =
    "The update didn't install. Try again later.";
inline constexpr std::string_view kNoUpdateReadyText = "No update is ready.";
inline constexpr std::string_view kNoUpdateKeyText =
    "this build has no update key; updates are off";

// The steps of an installation that reach beyond the updater.
struct UpdateHooks {
  // Stops the engine in order before the restart; awaited.
  std::function<asio::awaitable<void>(const AppHandle&)> stop_engine;
  // Starts the new version's program in place of this process (its program first, then the
  // original arguments), telling it the version it replaces. The product's step does not return;
  // tests record the command line instead.
  std::function<void(const std::vector<std::string>& command_line,
                     const std::string& replaced_version)>
      restart;
  // Brings the engine back after the restart failed; awaited.
  std::function<asio::awaitable<void>(const AppHandle&)> resume_engine;
};

struct Updates {
  Updates(UpdaterOptions updater_options, UpdateHooks update_hooks)
      : options(std::move(updater_options)), hooks(std::move(update_hooks)) {}

  const UpdaterOptions options;
  const UpdateHooks hooks;

  // Held only to look at or store `found_update`.
  mutable std::mutex found_update_lock;
  // The release found by the latest check that found one; replaced only by checks, never emptied.
  std::optional<UpdateRelease> found_update;
  // Raised with every store into `found_update` (0: nothing stored yet); read where the lock may
  // not be taken.
  std::atomic<uint64_t> store_generation{0};

  std::atomic<bool> installing{false};
};

using UpdatesPtr = std::shared_ptr<Updates>;

template <>
struct RecordName<Updates> {
  static constexpr std::string_view value = "tumblora_lib::updates::Updates";
};

// The options of this build: the updater settings and version of the application's context (the
// build settings when it has none), and the install layout the program runs from.
UpdaterOptions build_updater_options(const AppHandle& app);

// The product's steps: the given orderly engine stop, executing the new version's program, and
// the engine's relaunch when that fails.
UpdateHooks product_update_hooks(
    std::function<asio::awaitable<void>(const AppHandle&)> stop_engine);

// Called once set-up finished: a new version started by an update becomes the current one; a new
// version that ended before this point is remembered as failed (Updates must be registered).
void confirm_running_version(const AppHandle& app);

// Writes "[updates] {text}" as one line to the standard error stream.
void write_update_line(std::string_view text);

// Writes "[updates] {what} failed: {error}" as one line to the standard error stream.
void write_update_failure(std::string_view what, std::string_view error);

// A status with "phase" and "supported" true.
Json update_status(std::string_view phase);

// Replaces the snapshot's "update" with the status and pushes the snapshot.
void publish_update_status(const AppHandle& app, Json status);

// The status before any check: {"phase": "idle", "supported": true}. Published during set-up.
void start_update_status(const AppHandle& app);

// Removes the versions earlier updates left behind, and starts the background checks; a build
// without an update key runs none and says so once on the standard error stream.
void start_update_task(const AppHandle& app);

// One check, from the background task or the page; never fails. A background check does not
// offer the version an update failed to start; a check by hand does.
asio::awaitable<void> check_for_update(AppHandle app, bool user_initiated);

// The background task: a first check after `update_first_check`, then one every
// `update_check_interval` counted from the end of the previous one.
asio::awaitable<void> update_check_loop(AppHandle app);

// Page command `update_check`: a user-initiated check; answers null.
asio::awaitable<void> update_check(AppHandle app);

// Page command `update_install`: downloads, verifies and installs the found release, stops the
// engine and restarts into it. Answers null, or rejects with the failure's text.
asio::awaitable<CommandAnswer> update_install(AppHandle app);

}  // namespace tumblora
