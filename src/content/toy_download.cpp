#include "content/toy_download.hpp"

#include <charconv>
#include <mutex>
#include <system_error>
#include <vector>

#include "content/content_file_writer.hpp"
#include "content/content_snapshot.hpp"
#include "content/content_verification.hpp"
#include "content/install_index.hpp"
#include "content/pack_images.hpp"
#include "content/signed_catalog.hpp"
#include "support/folder_sync.hpp"
#include "support/json_store.hpp"
#include "support/timings.hpp"

namespace tumblora {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What the checks copy for the download.
struct DownloadStart {
  Json manifest;
  Json envelope;
  std::optional<Json> previous;  // the manifest installed before, if any
  std::shared_ptr<std::atomic<bool>> cancel;
};

// The checks' outcome: a refusal, the short-cut's definition, or a registered download.
struct CheckOutcome {
  std::optional<std::string> refusal;
  std::optional<Json> shortcut_manifest;  // same version and files: nothing to fetch
  std::optional<DownloadStart> start;
};

const Json* catalog_toy(const ContentState& state, const std::string& id) {
  const Json& toys = member_or_null(state.catalog, "toys");
  if (!toys.is_array()) return nullptr;
  for (const Json& toy : toys) {
    const Json& toy_id = member_or_null(toy, "id");
    if (toy_id.is_string() && toy_id.get<std::string>() == id) return &toy;
  }
  return nullptr;
}

bool same_files(const Json& a, const Json& b) {
  const std::vector<Json> left = toy_files(a);
  const std::vector<Json> right = toy_files(b);
  if (left.size() != right.size()) return false;
  for (size_t i = 0; i < left.size(); ++i) {
    if (!json_strict_equal(left[i], right[i])) return false;
  }
  return true;
}

CheckOutcome check_and_register(Content& content, const std::string& id, bool allow_shortcut) {
  std::lock_guard guard(content.lock);
  ContentState& state = content.state;
  if (state.downloads.contains(id)) return {std::string(kAlreadyDownloading), {}, {}};
  const Json* toy = catalog_toy(state, id);
  if (!toy || !state.envelope) return {std::string(kNotInCatalog), {}, {}};
  if (!toy_supported(content, *toy)) return {std::string(kNeedsNewerApp), {}, {}};
  const auto installed = state.installed.find(id);
  if (allow_shortcut && installed != state.installed.end() &&
      same_files(installed->second.manifest, *toy) &&
      json_strict_equal(member_or_null(installed->second.manifest, "version"),
                        member_or_null(*toy, "version"))) {
    return {{}, *toy, {}};
  }
  state.errors.erase(id);
  DownloadEntry entry;
  entry.model_file = content_file_name(member_or_null(member_or_null(*toy, "files"), "model"));
  DownloadStart start{*toy, *state.envelope, std::nullopt, entry.cancel};
  if (installed != state.installed.end()) start.previous = installed->second.manifest;
  state.downloads[id] = std::move(entry);
  return {{}, {}, std::move(start)};
}

// Every file of the manifest is still in the folder at its declared size.
bool files_on_disk(const Content& content, const Json& manifest) {
  for (const Json& file : toy_files(manifest)) {
    if (file.is_null()) continue;
    const auto path = content_file_path(content, file);
    std::error_code error;
    if (!path || !fs::is_regular_file(*path, error)) return false;
    const Json& bytes = member_or_null(file, "bytes");
    if (!is_unsigned_integer(bytes) || fs::file_size(*path, error) != bytes.get<uint64_t>() ||
        error) {
      return false;
    }
  }
  return true;
}

uint64_t cached_model_bytes(const fs::path& folder) {
  uint64_t total = 0;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return 0;
  // The error_code forms throughout: a throw here would end the process on a download thread.
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return total;
    if (!it->path().filename().string().ends_with(".glb")) continue;
    std::error_code size_error;
    const uint64_t size = it->file_size(size_error);
    if (!size_error) total += size;
  }
  return total;
}

// Whether a Content-Length header announces more than `declared` bytes.
bool announced_longer_than(const HttpHeaders& headers, uint64_t declared) {
  for (const auto& [name, value] : headers) {
    if (name != "content-length") continue;
    uint64_t announced = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), announced);
    if (error == std::errc::result_out_of_range) return true;
    if (error == std::errc() && end == value.data() + value.size() && announced > declared) {
      return true;
    }
  }
  return false;
}

// Deletes a model file no installed toy and no running download uses any more (checked again
// now, as the library may have changed since the install).
void remove_unneeded_model(Content& content, const fs::path& model) {
  std::lock_guard guard(content.lock);
  if (model_file_needed(content.state, model.filename().string())) return;
  std::error_code ignored;
  fs::remove(model, ignored);
}

// Takes back an install whose record could not be saved: the previous entry returns, the download
// ends with the save's text, and the new model goes unless another toy uses it. The files are then
// saved as the library holds them, in case an overlapping save wrote the record after all.
void undo_install(Content& content, const std::string& id, const DownloadStart& start,
                  const std::optional<InstalledToy>& previous, const std::string& error) {
  {
    std::lock_guard guard(content.lock);
    ContentState& state = content.state;
    if (previous) {
      state.installed[id] = *previous;
    } else {
      state.installed.erase(id);
    }
    state.downloads.erase(id);
    state.errors[id] = error;
    const Json& model = member_or_null(member_or_null(start.manifest, "files"), "model");
    const auto model_path = content_file_path(content, model);
    if (model_path && !model_file_needed(state, content_file_name(model))) {
      std::error_code ignored;
      fs::remove(*model_path, ignored);
    }
  }
  (void)save_install_index(content);
}

// Records the install and saves the index. The toy counts as installed only once its record is
// on disk: until then its download entry stays (so nothing deletes its model and it is not
// downloaded twice), and a failed save takes the install back and gives the system's text.
std::optional<std::string> record_install(Content& content, const std::string& id,
                                          const DownloadStart& start) {
  std::optional<InstalledToy> previous;
  {
    std::lock_guard guard(content.lock);
    auto& installed = content.state.installed;
    if (const auto it = installed.find(id); it != installed.end()) previous = it->second;
    installed[id] = InstalledToy{Json{{"envelope", start.envelope}, {"id", id}}, start.manifest};
  }
  register_images(content, {start.manifest});
  if (auto error = save_install_index(content)) {
    undo_install(content, id, start, previous, *error);
    return error;
  }
  std::optional<fs::path> replaced_model;
  {
    std::lock_guard guard(content.lock);
    content.state.downloads.erase(id);
    if (start.previous) {
      const Json& old_model = member_or_null(member_or_null(*start.previous, "files"), "model");
      const Json& new_model = member_or_null(member_or_null(start.manifest, "files"), "model");
      if (!json_strict_equal(old_model, new_model)) {
        replaced_model = content_file_path(content, old_model);
      }
    }
  }
  // The index names the new model before the old one goes, so a stop in between loses nothing.
  if (replaced_model) remove_unneeded_model(content, *replaced_model);
  return std::nullopt;
}

class ToyDownload {
 public:
  ToyDownload(Content& content, const ContentFetcher& fetcher, std::string id,
              const DownloadStart& start)
      : content_(content), fetcher_(fetcher), id_(std::move(id)), start_(start) {}

  // Nothing on success, else the failure's text.
  std::optional<std::string> run() {
    std::vector<Json> work;
    for (const Json& file : toy_files(start_.manifest)) {
      if (!file.is_null() && !content_file_ok(content_, file)) work.push_back(file);
    }
    for (const Json& file : work) total_ += member_or_null(file, "bytes").get<uint64_t>();
    if (total_ == 0) total_ = 1;
    if (cached_model_bytes(content_.content_dir) + total_ > kContentCacheLimit) {
      return std::string(kCacheLimitReached);
    }
    last_progress_ = Clock::now();
    for (const Json& file : work) {
      if (auto error = fetch_file(file)) return error;
    }
    // The renames reach the disk before the record that names the files is written.
    if (const int error = sync_folder(content_.content_dir)) {
      return std::system_category().message(error);
    }
    return std::nullopt;
  }

 private:
  // The body streams into "<sha256>.<toy id>.part" and is checked as it is written; a file that
  // passes is renamed over the final name. The temporary file never outlives a failure.
  std::optional<std::string> fetch_file(const Json& file) {
    const uint64_t declared = member_or_null(file, "bytes").get<uint64_t>();
    const auto target = content_file_path(content_, file);
    if (!target) return std::string(kChecksumFailed);
    fs::path temporary = *target;
    temporary.replace_extension(id_ + ".part");
    std::optional<std::string> failure;
    {
      ContentFileWriter writer(temporary, file);
      failure = receive(file, declared, writer);
      if (!failure) failure = place(writer, temporary, *target);
    }
    if (failure) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return failure;
    }
    done_ += declared;
    set_phase("downloading");
    return std::nullopt;
  }

  std::optional<std::string> receive(const Json& file, uint64_t declared,
                                     ContentFileWriter& writer) {
    if (writer.error()) return writer.error();
    HttpRequest request;
    request.url = ContentFetcher::url_of(content_, file["path"].get<std::string>());
    request.timeout = std::chrono::milliseconds(0);
    request.stall_limit = timings().download_stall_limit;
    request.cancel = start_.cancel;
    long status = 0;
    bool cancelled = false;
    bool oversize = false;
    bool write_failed = false;
    uint64_t received = 0;
    HttpHandlers handlers;
    handlers.on_headers = [&](long code, const HttpHeaders& headers) {
      status = code;
      if (code < 200 || code > 299) return false;
      // A body announced longer than declared is refused before it starts, rather than once
      // the transfer has run to its time limit.
      if (announced_longer_than(headers, declared)) {
        oversize = true;
        return false;
      }
      return true;
    };
    handlers.on_chunk = [&](std::string_view chunk) {
      if (start_.cancel->load()) {
        cancelled = true;
        return false;
      }
      received += chunk.size();
      if (received > declared) {
        oversize = true;
        return false;
      }
      if (!writer.append(chunk)) {
        write_failed = true;
        return false;
      }
      publish_progress(received);
      return true;
    };
    const HttpResult result = fetcher_.client().perform(request, handlers);
    if (status != 0 && (status < 200 || status > 299)) return server_status_text(status);
    // Only a cancel seen inside the transfer counts: at a chunk, or at a read error before the
    // last byte. Once every declared byte is here a cancel lets the download go on to install.
    const bool complete = received == declared;
    const bool late_cancel = complete && result.failure == HttpFailure::cancelled;
    if (cancelled || (!result.ok() && !complete && start_.cancel->load())) {
      return std::string(kDownloadCancelled);
    }
    if (oversize) return std::string(kExceedsDeclaredSize);
    if (write_failed) return writer.error();
    if (!result.ok() && !late_cancel) {
      return result.error_text.empty() ? std::string("Content transfer failed") : result.error_text;
    }
    if (!writer.close()) return writer.error();
    return std::nullopt;
  }

  std::optional<std::string> place(ContentFileWriter& writer, const fs::path& temporary,
                                   const fs::path& target) {
    set_phase("verifying");
    notify_content_changed(content_);
    if (auto refusal = writer.verdict()) return refusal;
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) return error.message();
    return std::nullopt;
  }

  void publish_progress(uint64_t received) {
    const auto now = Clock::now();
    if (now - last_progress_ <= timings().download_progress_interval) return;
    last_progress_ = now;
    {
      std::lock_guard guard(content_.lock);
      auto entry = content_.state.downloads.find(id_);
      if (entry != content_.state.downloads.end()) {
        entry->second.progress =
            static_cast<double>(done_ + received) / static_cast<double>(total_);
      }
    }
    notify_content_changed(content_);
  }

  void set_phase(const char* phase) {
    std::lock_guard guard(content_.lock);
    auto entry = content_.state.downloads.find(id_);
    if (entry != content_.state.downloads.end()) entry->second.phase = phase;
  }

  Content& content_;
  const ContentFetcher& fetcher_;
  const std::string id_;
  const DownloadStart& start_;
  uint64_t total_ = 0;
  uint64_t done_ = 0;
  Clock::time_point last_progress_;
};

}  // namespace

bool download_refusal(std::string_view error) {
  return error == kAlreadyDownloading || error == kNeedsNewerApp;
}

DownloadResult download_toy(Content& content, const ContentFetcher& fetcher,
                            const std::string& id) {
  CheckOutcome outcome = check_and_register(content, id, true);
  if (outcome.shortcut_manifest) {
    // The short-cut holds only while the installed files are still there.
    if (files_on_disk(content, *outcome.shortcut_manifest)) {
      return {toy_definition(content, *outcome.shortcut_manifest), {}};
    }
    outcome = check_and_register(content, id, false);
  }
  if (outcome.refusal) return {std::nullopt, std::move(*outcome.refusal)};
  const DownloadStart& start = *outcome.start;
  notify_content_changed(content);

  std::optional<std::string> failure = ToyDownload(content, fetcher, id, start).run();
  if (failure) {
    const bool cancelled = start.cancel->load();
    {
      std::lock_guard guard(content.lock);
      content.state.downloads.erase(id);
      if (!cancelled) content.state.errors[id] = *failure;
    }
    notify_content_changed(content);
    return {std::nullopt, cancelled ? std::string(kDownloadCancelled) : *failure};
  }
  // A cancel that comes after the last byte lets the toy install.
  failure = record_install(content, id, start);
  notify_content_changed(content);
  if (failure) return {std::nullopt, std::move(*failure)};
  return {toy_definition(content, start.manifest), {}};
}

}  // namespace tumblora
