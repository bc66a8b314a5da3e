#include "content/toy_removal.hpp"

#include <filesystem>

#include "content/content_snapshot.hpp"
#include "content/install_index.hpp"

namespace tumblora {

std::optional<std::string> remove_toy(Content& content, const std::string& id) {
  {
    std::lock_guard guard(content.lock);
    ContentState& state = content.state;
    if (state.downloads.contains(id)) return std::string(kToyStillDownloading);
    const auto installed = state.installed.find(id);
    if (installed == state.installed.end()) return std::string(kToyNotDownloaded);
    const Json model = member_or_null(member_or_null(installed->second.manifest, "files"), "model");
    state.installed.erase(installed);
    // Deleted under the lock: a download registering meanwhile either finds the file gone and
    // fetches it, or is seen here and keeps the file.
    const auto model_path = content_file_path(content, model);
    if (model_path && !model_file_needed(state, content_file_name(model))) {
      std::error_code ignored;
      std::filesystem::remove(*model_path, ignored);
    }
  }
  save_install_index(content);
  notify_content_changed(content);
  return std::nullopt;
}

void cancel_download(Content& content, const std::string& id) {
  std::lock_guard guard(content.lock);
  if (const auto download = content.state.downloads.find(id);
      download != content.state.downloads.end()) {
    download->second.cancel->store(true);
  }
}

}  // namespace tumblora
