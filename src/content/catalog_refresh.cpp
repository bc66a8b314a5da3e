/*
 * Takes a refresh from the network to the disk to memory, in that order, so a catalogue becomes
 * current only after it has been checked and saved. The gate is held for the whole run, while the
 * library lock is taken for short sections and released before each fetch, file write and
 * notification. Failures up to the save share one exit that leaves the held catalogue in place;
 * afterwards a failed image is skipped without changing the status.
 */
#include "content/catalog_refresh.hpp"

#include <fstream>
#include <mutex>
#include <system_error>

#include "content/content_snapshot.hpp"
#include "content/content_verification.hpp"
#include "content/install_index.hpp"
#include "content/pack_images.hpp"
#include "content/signed_catalog.hpp"
#include "support/json_store.hpp"

namespace tumblora {

namespace {

// Stores an image under a temporary name first, so a crash never leaves a truncated image under
// the name the page reads. The "_" keeps the name apart from a download's "<sha256>.<toy id>.part".
bool write_image(const std::filesystem::path& target, std::string_view bytes) {
  std::filesystem::path temporary = target;
  // Replaces the last extension, so "abc.png" is written as "abc.image_refresh.part" in the same
  // folder.
  temporary.replace_extension("image_refresh.part");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    // Catches a failed write or flush, such as a full disk, before the rename could put a short
    // file under the final name.
    if (!out) {
      out.close();
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

// Gives up silently at the first step that fails. The name enters the state only once the checked
// bytes are in place, so a later refresh tries a failed image again.
void fetch_missing_image(Content& content, const ContentFetcher& fetcher, const Json& file) {
  if (!file.is_object()) return;
  const std::string name = content_file_name(file);
  const auto path = content_file_path(content, file);
  if (!path) return;
  {
    std::lock_guard guard(content.lock);
    if (content.state.images.contains(name)) return;
  }
  const FetchResult fetched =
      fetcher.fetch(content, file["path"].get<std::string>(), kImageTimeout, kImageByteLimit);
  if (!fetched) return;
  if (validate_content_bytes(file, *fetched.body)) return;
  if (!write_image(*path, *fetched.body)) return;
  {
    std::lock_guard guard(content.lock);
    content.state.images.insert(name);
  }
  notify_content_changed(content);
}

void fail_refresh(Content& content, std::string text) {
  {
    std::lock_guard guard(content.lock);
    // A held envelope means an earlier catalogue is still usable, hence "offline"; without one
    // there is nothing to show.
    content.state.status = content.state.envelope ? "offline" : "error";
    content.state.catalog_error = std::move(text);
  }
  notify_content_changed(content);
}

// Equal releases pass, so fetching the current catalogue again succeeds: held 7 and fetched 7
// gives false, fetched 6 gives true. Without two unsigned numbers the answer is false.
bool older_release(const Json& held, const Json& fetched) {
  const Json& held_release = member_or_null(held, "release");
  const Json& fetched_release = member_or_null(fetched, "release");
  if (!is_unsigned_integer(held_release) || !is_unsigned_integer(fetched_release)) return false;
  return fetched_release.get<uint64_t>() < held_release.get<uint64_t>();
}

// Call with `refresh_gate` held: the release check and the swap are separate lock sections, and
// the gate keeps another refresh from coming between them.
void refresh_locked(Content& content, const ContentFetcher& fetcher) {
  {
    std::lock_guard guard(content.lock);
    content.state.status = "loading";
    content.state.catalog_error.reset();
  }
  notify_content_changed(content);

  const FetchResult fetched =
      fetcher.fetch(content, "catalog.json", kCatalogTimeout, kCatalogBodyLimit);
  if (!fetched) return fail_refresh(content, fetched.error);
  std::optional<Json> envelope = parse_json_limited(*fetched.body);
  if (!envelope) return fail_refresh(content, std::string(kCatalogNotJson));
  CheckedDocument catalog = parse_catalog(*envelope, content.verifying_key);
  if (!catalog) return fail_refresh(content, catalog.error);
  {
    std::unique_lock guard(content.lock);
    if (older_release(content.state.catalog, *catalog.value)) {
      // `fail_refresh` takes the same non-recursive mutex, so keeping it here would deadlock.
      guard.unlock();
      return fail_refresh(content, std::string(kCatalogRollbackRejected));
    }
  }
  if (auto error = save_json_atomic(content.content_dir / "catalog.json", *envelope)) {
    return fail_refresh(content, *error);
  }
  // Copied before the catalogue is moved into the state, so the image loop can read the toys
  // without the lock during its downloads.
  std::vector<Json> toys;
  if (const Json& list = member_or_null(*catalog.value, "toys"); list.is_array()) {
    toys.assign(list.begin(), list.end());
  }
  {
    std::lock_guard guard(content.lock);
    content.state.catalog = std::move(*catalog.value);
    content.state.envelope = std::move(*envelope);
    content.state.status = "ready";
  }
  register_images(content, toys);
  notify_content_changed(content);

  for (const Json& toy : toys) {
    const Json& files = member_or_null(toy, "files");
    fetch_missing_image(content, fetcher, member_or_null(files, "preview"));
    const Json& presets = member_or_null(files, "presets");
    if (!presets.is_object()) continue;
    for (const auto& [key, preset] : presets.items()) fetch_missing_image(content, fetcher, preset);
  }
}

}  // namespace

void refresh_catalog(Content& content, const ContentFetcher& fetcher) {
  // Tested before the gate, so an unconfigured library keeps its status untouched.
  if (!content.configured) return;
  std::lock_guard gate(content.refresh_gate);
  refresh_locked(content, fetcher);
}

}  // namespace tumblora
