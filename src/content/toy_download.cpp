#include "content/toy_download.hpp"

#include <mutex>
#include <system_error>
#include <vector>

#include "content/content_file_writer.hpp"
#include "content/content_snapshot.hpp"
#include "content/content_verification.hpp"
#include "content/install_index.hpp"
#include "content/pack_images.hpp"
#include "content/signed_catalog.hpp"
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

// Deletes a model file no installed toy and no running download uses any more (checked again
// now, as the library may have changed since the install).
void remove_unneeded_model(Content& content, const fs::path& model) {
  std::lock_guard guard(content.lock);
  if (model_file_needed(content.state, model.filename().string())) return;
  std::error_code ignored;
  fs::remove(model, ignored);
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
    handlers.on_headers = [&status](long code, const HttpHeaders&) {
      status = code;
      return code >= 200 && code <= 299;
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

  const bool cancelled = start.cancel->load();
  std::optional<fs::path> replaced_model;
  {
    std::lock_guard guard(content.lock);
    ContentState& state = content.state;
    state.downloads.erase(id);
    if (!failure) {
      state.installed[id] =
          InstalledToy{Json{{"envelope", start.envelope}, {"id", id}}, start.manifest};
      if (start.previous) {
        const Json& old_model = member_or_null(member_or_null(*start.previous, "files"), "model");
        const Json& new_model = member_or_null(member_or_null(start.manifest, "files"), "model");
        if (!json_strict_equal(old_model, new_model)) {
          replaced_model = content_file_path(content, old_model);
        }
      }
    } else if (!cancelled) {
      state.errors[id] = *failure;
    }
  }
  if (!failure) {
    register_images(content, {start.manifest});
    // The index names the new model before the old one goes, so a stop in between loses nothing.
    save_install_index(content);
    if (replaced_model) remove_unneeded_model(content, *replaced_model);
  }
  notify_content_changed(content);
  if (failure) return {std::nullopt, cancelled ? std::string(kDownloadCancelled) : *failure};
  return {toy_definition(content, start.manifest), {}};
}

}  // namespace tumblora
