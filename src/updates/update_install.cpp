/*
 * Carries out the installation of the update found earlier, from the user's command to the
 * restart. update_install copies the stored release, claims the "installing" flag and runs
 * install_release, which downloads, unpacks, stops the engine and restarts. A failure travels up
 * as an exception; update_install then frees the flag and publishes the update as available again,
 * with the stored release still in place for another try.
 */
#include "engine/engine.hpp"
#include "foundation/launch_args.hpp"
#include "updates/download_progress.hpp"
#include "updates/restart.hpp"
#include "updates/updates.hpp"

namespace tumblora {

namespace {

Json downloading_status(const std::string& version, Json progress) {
  Json status = update_status("downloading");
  status["version"] = version;
  status["progress"] = std::move(progress);
  return status;
}

// The download, the installation beside the running version, the engine's stop and the restart.
asio::awaitable<void> install_release(AppHandle app, const Updates& updates,
                                      const UpdateRelease& release) {
  const Updater updater(updates.options);
  // Shared, because copies of the callback must all add to one count.
  auto progress = std::make_shared<DownloadProgress>(std::nullopt);
  ChunkCallback on_chunk = [app, progress, version = release.version](
                               uint64_t length, std::optional<uint64_t> total) {
    // The total is known only once the answer has arrived, so the first chunk replaces the counter
    // made without one.
    if (progress->received() == 0) *progress = DownloadProgress(total);
    if (auto fraction = progress->add(length)) {
      publish_update_status(app, downloading_status(version, *fraction));
    }
  };
  std::string package = co_await updater.download(release, std::move(on_chunk));
  const std::filesystem::path program = co_await updater.install(release, std::move(package));

  // The engine stops only after the package is verified and unpacked; a failure before this point
  // leaves it running.
  if (updates.hooks.stop_engine) {
    asio::awaitable<void> stop = updates.hooks.stop_engine(app);
    co_await std::move(stop);
  }
  const std::vector<std::string> command_line = restart_command_line(program, process_arguments());
  // With no restart hook the installation counts as done once the new version is unpacked.
  if (!updates.hooks.restart) co_return;
  // The text is carried out of the handler because co_await is not allowed inside a catch block.
  std::optional<std::string> failure;
  try {
    updates.hooks.restart(command_line, updates.options.running_version);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure) co_return;
  // The new version cannot start: it is remembered as failed, "current" never left the running
  // version, and the engine comes back so the program goes on as before.
  if (updates.options.layout) {
    auto abandon = [layout = *updates.options.layout] { abandon_pending_version(layout); };
    co_await run_blocking(std::move(abandon));
  }
  if (updates.hooks.resume_engine) {
    asio::awaitable<void> resume = updates.hooks.resume_engine(app);
    co_await std::move(resume);
  }
  throw std::runtime_error(*failure);
}

}  // namespace

asio::awaitable<CommandAnswer> update_install(AppHandle app) {
  auto updates = require_record<Updates>(app);
  std::optional<UpdateRelease> release;
  {
    std::lock_guard guard(updates->found_update_lock);
    // Copied, so the lock is not held across the awaits below.
    release = updates->found_update;
  }
  if (!release) co_return CommandAnswer::reject(std::string(kNoUpdateReadyText));
  // The exchange tests and claims in one step: of two requests at once, one installs and the other
  // is answered without starting a second installation.
  if (updates->installing.exchange(true)) co_return CommandAnswer::resolve(nullptr);

  publish_update_status(app, downloading_status(release->version, 0));
  std::optional<std::string> failure;
  try {
    co_await install_release(app, *updates, *release);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure) co_return CommandAnswer::resolve(nullptr);

  write_update_failure("install", *failure);
  // Cleared before "available" is published; otherwise a retry made at once on seeing that status
  // would be answered as already installing.
  updates->installing.store(false);
  Json status = update_status("available");
  status["version"] = release->version;
  status["error"] = kUpdateInstallFailedText;
  publish_update_status(app, std::move(status));
  co_return CommandAnswer::reject(*failure);
}

}  // namespace tumblora
