#include "content/library_load.hpp"

#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "content/content_snapshot.hpp"
#include "content/install_index.hpp"
#include "content/install_records_parse.hpp"
#include "content/pack_images.hpp"
#include "content/signed_catalog.hpp"
#include "content/unrecorded_models.hpp"
#include "support/json_store.hpp"
#include "support/thread_name.hpp"

namespace tumblora {

namespace fs = std::filesystem;

namespace {

void delete_leftover_downloads(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return;
    if (it->path().filename().string().ends_with(".part")) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

bool is_integer_one(const Json& value) {
  return value.is_number_integer() && is_unsigned_integer(value) && value.get<uint64_t>() == 1;
}

// The catalogue of a schema 1 payload, its toys mapped to current manifests.
std::optional<Json> migrated_catalog(const Json& payload) {
  const Json& toys = member_or_null(payload, "toys");
  if (!is_integer_one(member_or_null(payload, "schemaVersion")) || !toys.is_array()) {
    return std::nullopt;
  }
  Json mapped = Json::array();
  for (const Json& old_toy : toys) {
    if (auto manifest = migrate_v1_toy(old_toy)) mapped.push_back(std::move(*manifest));
  }
  return Json{{"release", member_or_null(payload, "release")},
              {"schemaVersion", 2},
              {"toys", std::move(mapped)}};
}

// The catalogue an install record's envelope vouches for, current or migrated from schema 1.
std::optional<Json> record_catalog(const Content& content, const Json& envelope) {
  auto accepted = parse_catalog(envelope, content.verifying_key);
  if (accepted) return std::move(accepted.value);
  // Only a payload that verified but is not a current catalogue may be an older one.
  if (accepted.error != kUnsupportedCatalogFormat) return std::nullopt;
  auto verified = verify_signed_catalog(envelope, content.verifying_key);
  if (!verified) return std::nullopt;
  return migrated_catalog(*verified.value);
}

// Every record usually carries the same envelope: each distinct one is verified once per load.
class EnvelopeCache {
 public:
  explicit EnvelopeCache(const Content& content) : content_(content) {}

  const std::optional<Json>& catalog_of(const Json& envelope) {
    const Json& payload = member_or_null(envelope, "payload");
    const Json& signature = member_or_null(envelope, "signature");
    if (!payload.is_string() || !signature.is_string()) return refused_;
    const auto& payload_text = payload.get_ref<const std::string&>();
    const auto& signature_text = signature.get_ref<const std::string&>();
    // Found by the short signature; the long payload is only compared, never hashed.
    auto& verdicts = cache_[signature_text];
    for (const auto& [known_payload, catalog] : verdicts) {
      if (known_payload == payload_text) return catalog;
    }
    verdicts.emplace_back(payload_text, record_catalog(content_, envelope));
    return verdicts.back().second;
  }

  // Records the catalogue an envelope was already accepted for, so records carrying the same
  // envelope are not verified again.
  void remember(const Json& envelope, const Json& catalog) {
    const Json& payload = member_or_null(envelope, "payload");
    const Json& signature = member_or_null(envelope, "signature");
    if (!payload.is_string() || !signature.is_string()) return;
    cache_[signature.get<std::string>()].emplace_back(payload.get<std::string>(), catalog);
  }

 private:
  using Verdicts = std::vector<std::pair<std::string, std::optional<Json>>>;  // by payload
  const Content& content_;
  const std::optional<Json> refused_;
  std::unordered_map<std::string, Verdicts> cache_;  // by signature
};

void restore_cached_catalog(Content& content, EnvelopeCache& envelopes) {
  auto envelope = read_json_file(content.content_dir / "catalog.json");
  if (!envelope) return;
  auto accepted = parse_catalog(*envelope, content.verifying_key);
  if (!accepted) return;
  envelopes.remember(*envelope, *accepted.value);
  std::lock_guard guard(content.lock);
  content.state.catalog = std::move(*accepted.value);
  content.state.envelope = std::move(*envelope);
  content.state.status = "offline";
}

// The first toy of the catalogue whose "id" equals the record's.
const Json* listed_toy(const Json& catalog, const Json& id) {
  const Json& toys = member_or_null(catalog, "toys");
  if (!toys.is_array()) return nullptr;
  for (const Json& toy : toys) {
    if (json_strict_equal(member_or_null(toy, "id"), id)) return &toy;
  }
  return nullptr;
}

// installed.json as read, and the records it holds (none when it is missing or unreadable).
struct StoredRecords {
  std::optional<std::string> text;
  Json records = Json::array();
};

StoredRecords read_stored_records(const fs::path& path) {
  StoredRecords stored{.text = read_file_bytes(path)};
  if (!stored.text) return stored;
  auto parsed = parse_install_records(*stored.text);
  if (parsed && parsed->is_array()) stored.records = std::move(*parsed);
  return stored;
}

void restore_install_records(Content& content, EnvelopeCache& envelopes, Json records) {
  std::map<std::string, bool> model_checks;  // descriptor text to its verdict
  const size_t examined = std::min(records.size(), kInstallRecordLimit);
  for (size_t i = 0; i < examined; ++i) {
    Json& record = records[i];
    const auto& catalog = envelopes.catalog_of(member_or_null(record, "envelope"));
    if (!catalog) continue;
    const Json* toy = listed_toy(*catalog, member_or_null(record, "id"));
    if (!toy || !toy_supported(content, *toy)) continue;
    const Json& model = member_or_null(member_or_null(*toy, "files"), "model");
    const std::string model_key = dump_compact(model);
    auto check = model_checks.find(model_key);
    if (check == model_checks.end()) {
      check = model_checks.emplace(model_key, content_file_ok(content, model)).first;
    }
    if (!check->second) continue;
    const std::string id = (*toy)["id"].get<std::string>();
    std::lock_guard guard(content.lock);
    content.state.installed[id] = InstalledToy{std::move(record), *toy};
  }
}

std::vector<Json> catalog_toys(const Content& content) {
  std::lock_guard guard(content.lock);
  const Json& listed = member_or_null(content.state.catalog, "toys");
  return listed.is_array() ? std::vector<Json>(listed.begin(), listed.end()) : std::vector<Json>();
}

std::vector<Json> installed_manifests(const Content& content) {
  std::vector<Json> toys;
  std::lock_guard guard(content.lock);
  for (const auto& [id, installed] : content.state.installed) toys.push_back(installed.manifest);
  return toys;
}

}  // namespace

std::optional<Json> migrate_v1_toy(const Json& old_toy) {
  Json manifest = Json::object();
  for (const char* key : {"id", "behavior", "name", "description", "version"}) {
    manifest[key] = member_or_null(old_toy, key);
  }
  manifest["family"] = "balls";
  manifest["subtitle"] = member_or_null(old_toy, "category");
  const bool has_settings = old_toy.is_object() && old_toy.contains("settings");
  manifest["settings"] = has_settings ? old_toy["settings"] : Json::object();
  manifest["files"] = Json{{"model", member_or_null(old_toy, "model")},
                           {"preview", member_or_null(old_toy, "preview")},
                           {"presets", Json::object()}};
  if (!validate_manifest(manifest)) return std::nullopt;
  return manifest;
}

void load_content(Content& content) {
  std::error_code ignored;
  fs::create_directories(content.content_dir, ignored);
  delete_leftover_downloads(content.content_dir);
  if (content.configured) {
    // The cached catalogue is checked and its images hashed while installed.json, usually the
    // largest file, is read and parsed.
    EnvelopeCache envelopes(content);
    std::set<std::string> images_looked_at;
    auto catalog_checks = std::async(std::launch::async, [&] {
      name_this_thread("catalog-check");
      restore_cached_catalog(content, envelopes);
      register_images(content, catalog_toys(content), images_looked_at);
    });
    // The text is kept until the index is saved: when the records are written back unchanged,
    // the file is compared with it instead of being read again.
    StoredRecords stored = read_stored_records(content.content_dir / "installed.json");
    catalog_checks.get();
    restore_install_records(content, envelopes, std::move(stored.records));
    register_images(content, installed_manifests(content), images_looked_at);
    delete_unrecorded_models(content);
    // The next load reads only the files changed since; a record that cannot be written only
    // means they are all read again then.
    (void)content.verified_files.save_if_changed();
    save_install_index(content,
                       stored.text ? std::optional<std::string_view>(*stored.text) : std::nullopt);
  } else {
    // Records cannot be verified without the key: keep them on disk for a later start.
    save_empty_engine_index(content);
  }
  notify_content_changed(content);
}

}  // namespace tumblora
