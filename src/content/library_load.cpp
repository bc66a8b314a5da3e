#include "content/library_load.hpp"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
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

// What a signed envelope vouches for: the catalogue an install record carrying it is restored
// from, current or migrated from schema 1, and whether it is current (as a cached catalogue must
// be). The signature is verified once for both.
struct EnvelopeVerdict {
  std::optional<Json> catalog;
  bool current = false;
};

EnvelopeVerdict check_envelope(const Content& content, const Json& envelope) {
  auto verified = verify_signed_catalog(envelope, content.verifying_key);
  if (!verified) return {};
  Json& payload = *verified.value;
  if (accept_catalog(payload)) return {std::move(payload), true};
  return {migrated_catalog(payload), false};
}

// Whether two envelopes give one verdict: the verdict reads only these two texts.
bool same_envelope(const Json& a, const Json& b) {
  const Json& payload_a = member_or_null(a, "payload");
  const Json& signature_a = member_or_null(a, "signature");
  const Json& payload_b = member_or_null(b, "payload");
  const Json& signature_b = member_or_null(b, "signature");
  return payload_a.is_string() && signature_a.is_string() && payload_b.is_string() &&
         signature_b.is_string() &&
         signature_a.get_ref<const std::string&>() == signature_b.get_ref<const std::string&>() &&
         payload_a.get_ref<const std::string&>() == payload_b.get_ref<const std::string&>();
}

// catalog.json's envelope and its verdict, handed from the thread that reads and checks them to
// the one restoring the records: records carrying that envelope (the usual case) wait for its
// verdict instead of verifying it again, while the records' other envelopes are verified
// meanwhile. Each value is set once and not changed until the checking thread has ended.
class CachedCatalog {
 public:
  void set_envelope(std::optional<Json> envelope) {
    std::lock_guard guard(lock_);
    envelope_ = std::move(envelope);
    envelope_set_ = true;
    changed_.notify_all();
  }

  void set_verdict(EnvelopeVerdict verdict) {
    std::lock_guard guard(lock_);
    verdict_ = std::move(verdict);
    verdict_set_ = true;
    changed_.notify_all();
  }

  // What was not set counts as absent: the checking thread calls this however it ends.
  void finish() {
    std::lock_guard guard(lock_);
    envelope_set_ = verdict_set_ = true;
    changed_.notify_all();
  }

  // Waits until the envelope was read; null when there is none.
  const Json* envelope() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return envelope_set_; });
    return envelope_ ? &*envelope_ : nullptr;
  }

  // Waits until the envelope was checked.
  const EnvelopeVerdict& verdict() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return verdict_set_; });
    return verdict_;
  }

  // Once the checking thread has ended: the catalogue to restore and the envelope it came from.
  void restore_into(Content& content) {
    if (!envelope_ || !verdict_.current) return;
    std::lock_guard guard(content.lock);
    content.state.catalog = std::move(*verdict_.catalog);
    content.state.envelope = std::move(*envelope_);
    content.state.status = "offline";
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool envelope_set_ = false;
  bool verdict_set_ = false;
  std::optional<Json> envelope_;
  EnvelopeVerdict verdict_;
};

// The toys of the cached catalogue once it is accepted; none otherwise.
const std::vector<Json>* accepted_toys(CachedCatalog& cached) {
  const EnvelopeVerdict& verdict = cached.verdict();
  if (!verdict.current) return nullptr;
  // An accepted catalogue's "toys" is a list.
  return &member_or_null(*verdict.catalog, "toys").get_ref<const Json::array_t&>();
}

// Reads and checks catalog.json, then verifies the images of the toys it lists.
void check_cached_catalog(Content& content, CachedCatalog& cached, ImageChecks& images) {
  struct Finish {
    CachedCatalog& cached;
    ~Finish() { cached.finish(); }
  } finish{cached};
  cached.set_envelope(read_json_file(content.content_dir / "catalog.json"));
  const Json* envelope = cached.envelope();
  if (!envelope) return;
  cached.set_verdict(check_envelope(content, *envelope));
  if (const auto* toys = accepted_toys(cached)) images.share(*toys);
}

// The verdicts of the records' other envelopes, each distinct one verified once.
class EnvelopeCache {
 public:
  explicit EnvelopeCache(const Content& content) : content_(content) {}

  const std::optional<Json>& catalog_of(const Json& envelope) {
    const Json& payload = member_or_null(envelope, "payload");
    const Json& signature = member_or_null(envelope, "signature");
    if (!payload.is_string() || !signature.is_string()) return refused_;
    const auto& payload_text = payload.get_ref<const std::string&>();
    // Found by the short signature; the long payload is only compared, never hashed.
    auto& verdicts = cache_[signature.get_ref<const std::string&>()];
    for (const auto& [known_payload, catalog] : verdicts) {
      if (known_payload == payload_text) return catalog;
    }
    verdicts.emplace_back(payload_text, check_envelope(content_, envelope).catalog);
    return verdicts.back().second;
  }

 private:
  // By payload; a deque, so the verdicts handed out stay where they are.
  using Verdicts = std::deque<std::pair<std::string, std::optional<Json>>>;
  const Content& content_;
  const std::optional<Json> refused_;
  std::unordered_map<std::string, Verdicts> cache_;  // by signature
};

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

void restore_install_records(Content& content, CachedCatalog& cached, Json records) {
  const size_t examined = std::min(records.size(), kInstallRecordLimit);
  // First every envelope but the cached catalogue's is verified, while that one is checked on
  // the other thread; null stands for the cached catalogue's verdict.
  const Json* cached_envelope = cached.envelope();
  EnvelopeCache envelopes(content);
  std::vector<const std::optional<Json>*> catalogs(examined, nullptr);
  for (size_t i = 0; i < examined; ++i) {
    const Json& envelope = member_or_null(records[i], "envelope");
    if (cached_envelope && same_envelope(envelope, *cached_envelope)) continue;
    catalogs[i] = &envelopes.catalog_of(envelope);
  }

  std::map<std::string, bool> model_checks;  // content_file_key to its verdict
  for (size_t i = 0; i < examined; ++i) {
    Json& record = records[i];
    const auto& catalog = catalogs[i] ? *catalogs[i] : cached.verdict().catalog;
    if (!catalog) continue;
    const Json* toy = listed_toy(*catalog, member_or_null(record, "id"));
    if (!toy || !toy_supported(content, *toy)) continue;
    const Json& model = member_or_null(member_or_null(*toy, "files"), "model");
    const std::string model_key = content_file_key(model);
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
  if (content.configured) {
    // The cached catalogue is read and checked and its images verified on one thread while
    // installed.json, usually the largest file, is read and its other envelopes verified on this.
    CachedCatalog cached;
    ImageChecks images(content);
    auto catalog_checks = std::async(std::launch::async, [&] {
      name_this_thread("catalog-check");
      check_cached_catalog(content, cached, images);
    });
    delete_leftover_downloads(content.content_dir);
    // The text is kept until the index is saved: when the records are written back unchanged,
    // the file is compared with it instead of being read again.
    StoredRecords stored = read_stored_records(content.content_dir / "installed.json");
    restore_install_records(content, cached, std::move(stored.records));
    // The installed toys are known: what depends on them alone is done before the join.
    delete_unrecorded_models(content);
    save_install_index(content,
                       stored.text ? std::optional<std::string_view>(*stored.text) : std::nullopt);
    // Then this thread takes its share of the catalogue's images.
    if (const auto* toys = accepted_toys(cached)) images.share(*toys);
    catalog_checks.get();
    cached.restore_into(content);
    images.check(installed_manifests(content));
    // The next load reads only the files changed since; a record that cannot be written only
    // means they are all read again then.
    (void)content.verified_files.save_if_changed();
  } else {
    delete_leftover_downloads(content.content_dir);
    // Records cannot be verified without the key: keep them on disk for a later start.
    save_empty_engine_index(content);
  }
  notify_content_changed(content);
}

}  // namespace tumblora
