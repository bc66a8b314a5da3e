/*
 * Turns the library's in-memory state into the JSON the page shows and picks the catalogue toys
 * due for download. Reading the state happens under the library lock, where a snapshot meant for
 * publication also gets its sequence number. Publication comes afterwards under a separate gate,
 * which compares that number with the last one published and drops stale snapshots. A change
 * therefore runs from state to numbered snapshot to `on_change`, with the library lock released in
 * between.
 */
#include "content/content_snapshot.hpp"

#include <algorithm>
#include <set>

#include "content/install_index.hpp"
#include "content/signed_catalog.hpp"

namespace tumblora {

namespace {

constexpr std::string_view kPackPrefix = "pack:";

std::string text_or_empty(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

// "pack:" and the descriptor's file name when that image is verified, else the empty text.
std::string pack_reference(const ContentState& state, const Json& descriptor) {
  const std::string name = content_file_name(descriptor);
  if (name.empty() || !state.images.contains(name)) return {};
  return std::string(kPackPrefix) + name;
}

// The sum of the "bytes" of toy_files(toy), read in place.
uint64_t declared_bytes(const Json& toy) {
  // A descriptor without an unsigned "bytes" adds nothing. A model of 1000, a preview of 200 and
  // two presets of 50 give 1300.
  uint64_t total = 0;
  const auto add = [&total](const Json& file) {
    const Json& bytes = member_or_null(file, "bytes");
    if (is_unsigned_integer(bytes)) total += bytes.get<uint64_t>();
  };
  const Json& files = member_or_null(toy, "files");
  add(member_or_null(files, "model"));
  add(member_or_null(files, "preview"));
  const Json& presets = member_or_null(files, "presets");
  if (presets.is_object()) {
    for (const Json& descriptor : presets) add(descriptor);
  }
  return total;
}

// Starts from a copy of the toy's own JSON, so the keys set below replace members of the same
// name. Reads the state without locking; the caller holds the library lock.
Json list_entry(const Content& content, const Json& toy) {
  const ContentState& state = content.state;
  Json entry = toy.is_object() ? toy : Json::object();
  const std::string id = text_or_empty(member_or_null(toy, "id"));
  const Json& files = member_or_null(toy, "files");

  entry["image"] = pack_reference(state, member_or_null(files, "preview"));
  Json preset_images = Json::object();
  const Json& presets = member_or_null(files, "presets");
  if (presets.is_object()) {
    for (const auto& [preset, descriptor] : presets.items()) {
      std::string reference = pack_reference(state, descriptor);
      // Presets without a verified image are left out, not listed with an empty text.
      if (!reference.empty()) preset_images[preset] = std::move(reference);
    }
  }
  entry["presetImages"] = std::move(preset_images);
  entry["bytes"] = declared_bytes(toy);

  const bool installed = state.installed.contains(id);
  const bool supported = toy_supported(content, toy);
  entry["installed"] = installed;
  entry["supported"] = supported;

  const auto download = state.downloads.find(id);
  const auto error = state.errors.find(id);
  entry["progress"] = download != state.downloads.end() ? download->second.progress : 0.0;
  // The order of the cases is the precedence: a running download hides an earlier error, and an
  // error hides the installed state. An installed toy being updated thus shows the download's
  // phase while "installed" stays true.
  if (download != state.downloads.end()) {
    entry["phase"] = download->second.phase;
  } else if (error != state.errors.end()) {
    entry["phase"] = "error";
  } else if (installed) {
    entry["phase"] = "installed";
  } else {
    entry["phase"] = supported ? "available" : "update";
  }
  // Independent of the phase, so a recorded error is still reported while a download runs.
  if (error != state.errors.end()) entry["error"] = error->second;
  return entry;
}

// Without a usable catalogue version nothing counts as higher; without a usable installed version
// any usable catalogue version does. Catalogue 3 against installed 2 is higher, 2 against 2 is
// not.
bool is_higher_version(const Json& catalog_version, const Json& installed_version) {
  if (!is_unsigned_integer(catalog_version)) return false;
  if (!is_unsigned_integer(installed_version)) return true;
  return installed_version.get<uint64_t>() < catalog_version.get<uint64_t>();
}

bool same_files(const Json& a, const Json& b) {
  const auto files_a = toy_files(a);
  const auto files_b = toy_files(b);
  // Compares pairwise and in order; lists of different lengths are unequal.
  return std::equal(files_a.begin(), files_a.end(), files_b.begin(), files_b.end(),
                    [](const Json& x, const Json& y) { return json_strict_equal(x, y); });
}

}  // namespace

namespace {

// The snapshot of the state; call with the library lock held.
Json snapshot_of(const Content& content) {
  const ContentState& state = content.state;
  // Points into the state instead of copying the toys, which holds only while the lock is held.
  std::vector<const Json*> toys;
  std::set<std::string> listed_ids;
  const Json& catalog_toys = member_or_null(state.catalog, "toys");
  if (catalog_toys.is_array()) {
    for (const Json& toy : catalog_toys) {
      toys.push_back(&toy);
      const Json& id = member_or_null(toy, "id");
      if (id.is_string()) listed_ids.insert(id.get<std::string>());
    }
  }
  for (const auto& [id, installed] : state.installed) {
    // The insert fails for an id the catalogue already listed, so the catalogue's definition wins
    // over the installed manifest and the toy appears once.
    if (listed_ids.insert(id).second) toys.push_back(&installed.manifest);
  }
  Json entries = Json::array();
  for (const Json* toy : toys) entries.push_back(list_entry(content, *toy));
  return Json{{"error", state.catalog_error ? Json(*state.catalog_error) : Json(nullptr)},
              {"status", state.status},
              {"toys", std::move(entries)}};
}

}  // namespace

Json content_snapshot(const Content& content) {
  std::lock_guard guard(content.lock);
  return snapshot_of(content);
}

NumberedSnapshot numbered_content_snapshot(Content& content) {
  std::lock_guard guard(content.lock);
  // The number and the state are taken under one lock, so no change guarded by it can slip between
  // them.
  return {++content.state.snapshot_sequence, snapshot_of(content)};
}

void publish_content_snapshot(Content& content, NumberedSnapshot numbered) {
  std::lock_guard gate(content.publish_gate);
  // If snapshot 5 was published first, a delayed snapshot 4 stops here. The gate stays held
  // through `on_change`, so calls made from here cannot overlap or arrive out of order.
  if (numbered.sequence <= content.published_sequence) return;
  content.published_sequence = numbered.sequence;
  if (content.on_change) content.on_change(numbered.snapshot);
}

void notify_content_changed(Content& content) {
  publish_content_snapshot(content, numbered_content_snapshot(content));
}

std::vector<std::string> toys_to_download(const Content& content,
                                          const std::vector<std::string>& waiting) {
  std::vector<std::string> due;
  std::lock_guard guard(content.lock);
  const ContentState& state = content.state;
  const Json& catalog_toys = member_or_null(state.catalog, "toys");
  if (!catalog_toys.is_array()) return due;
  for (const Json& toy : catalog_toys) {
    const Json& id_value = member_or_null(toy, "id");
    if (!id_value.is_string() || !toy_supported(content, toy)) continue;
    const auto& id = id_value.get_ref<const std::string&>();
    bool needed = false;
    if (const auto installed = state.installed.find(id); installed != state.installed.end()) {
      const Json& manifest = installed->second.manifest;
      // Differing files are enough on their own: at equal versions, a changed digest still makes
      // the toy due.
      needed =
          is_higher_version(member_or_null(toy, "version"), member_or_null(manifest, "version")) ||
          !same_files(manifest, toy);
    } else {
      needed = std::find(waiting.begin(), waiting.end(), id) != waiting.end();
    }
    // A failed toy stays out for as long as its entry remains in `errors`, which keeps it from
    // being retried on every call.
    if (!needed || state.downloads.contains(id) || state.errors.contains(id)) continue;
    due.push_back(id);
  }
  return due;
}

}  // namespace tumblora
