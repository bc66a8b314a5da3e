/*
 * Turns a signed envelope into a catalogue of usable toys, and answers questions about single
 * toys. parse_catalog first has verify_signed_catalog check the signature and parse the payload,
 * then has accept_catalog filter the toys in place through validate_manifest. A bad envelope or
 * catalogue header refuses the whole document, while a bad toy is dropped without a message.
 * toy_supported and toy_files work on one manifest at a time and keep no state.
 */
#include "content/signed_catalog.hpp"

#include <array>
#include <set>

#include "content/builtin_catalog.hpp"
#include "content/content.hpp"
#include "protocol/engine_command.hpp"

namespace tumblora {

namespace {

CheckedDocument refused(std::string_view text) {
  return CheckedDocument{std::nullopt, std::string(text)};
}

// Counts characters, not bytes: 60 two-byte letters fill 120 bytes and still fit a limit of 60.
// Empty text fails.
bool text_of_length(const Json& value, size_t max_characters) {
  if (!value.is_string()) return false;
  const size_t count = count_characters(value.get_ref<const std::string&>());
  return count >= 1 && count <= max_characters;
}

bool slug_member(const Json& toy, std::string_view key) {
  const Json& value = member_or_null(toy, key);
  return valid_toy_type(&value);
}

// A key that is present must hold an object (null included counts as present).
bool object_if_present(const Json& toy, std::string_view key) {
  // Uses find because member_or_null would make a missing key and an explicit null look alike.
  const auto it = toy.find(key);
  return it == toy.end() || it->is_object();
}

// An empty object passes but a missing "presets" does not. One bad preset, or a 17th, fails the
// whole toy.
bool valid_presets(const Json& files) {
  const Json& presets = member_or_null(files, "presets");
  if (!presets.is_object() || presets.size() > kPresetLimit) return false;
  for (const auto& [id, descriptor] : presets.items()) {
    if (!is_slug(id, 64) || !check_content_file(descriptor, "png", kImageByteLimit)) return false;
  }
  return true;
}

}  // namespace

// Skips UTF-8 continuation bytes (10xxxxxx). "é" is C3 A9: C3 masks to C0 and counts, A9 masks to
// 80 and does not, giving 1. The encoding itself is not validated.
size_t count_characters(std::string_view text) {
  size_t count = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

bool check_content_file(const Json& descriptor, std::string_view extension, uint64_t limit) {
  const Json& sha256 = member_or_null(descriptor, "sha256");
  if (!sha256.is_string()) return false;
  const auto& digest = sha256.get_ref<const std::string&>();
  if (digest.size() != 64) return false;
  // Lowercase only, so a digest has a single spelling and therefore a single file name.
  for (char c : digest) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  const Json& path = member_or_null(descriptor, "path");
  if (!path.is_string()) return false;
  // The path must equal the one built from the digest, so a descriptor cannot point at another
  // folder or carry a different extension.
  if (path.get_ref<const std::string&>() != "files/" + digest + "." + std::string(extension)) {
    return false;
  }
  const Json& bytes = member_or_null(descriptor, "bytes");
  if (!is_unsigned_integer(bytes)) return false;
  const auto size = bytes.get<uint64_t>();
  return size >= 1 && size <= limit;
}

bool validate_manifest(const Json& toy) {
  if (!toy.is_object()) return false;
  if (!slug_member(toy, "id") || !slug_member(toy, "behavior") || !slug_member(toy, "family")) {
    return false;
  }
  if (!text_of_length(member_or_null(toy, "name"), 60) ||
      !text_of_length(member_or_null(toy, "subtitle"), 80) ||
      !text_of_length(member_or_null(toy, "description"), 400)) {
    return false;
  }
  const Json& version = member_or_null(toy, "version");
  if (!is_unsigned_integer(version) || version.get<uint64_t>() < 1) return false;
  // A "minApp" that is present must parse, so null or a malformed version drops the toy here.
  if (const auto min_app = toy.find("minApp"); min_app != toy.end()) {
    if (!min_app->is_string() || !parse_version(min_app->get_ref<const std::string&>())) {
      return false;
    }
  }
  if (!object_if_present(toy, "settings") || !object_if_present(toy, "appearance") ||
      !object_if_present(toy, "defaults")) {
    return false;
  }
  const Json& files = member_or_null(toy, "files");
  if (!files.is_object()) return false;
  return check_content_file(member_or_null(files, "model"), "glb", kModelByteLimit) &&
         check_content_file(member_or_null(files, "preview"), "png", kImageByteLimit) &&
         valid_presets(files);
}

CheckedDocument verify_signed_catalog(const Json& envelope, const Ed25519PublicKey& key) {
  const Json& payload_text = member_or_null(envelope, "payload");
  const Json& signature_text = member_or_null(envelope, "signature");
  if (!payload_text.is_string() || !signature_text.is_string()) {
    return refused(kMalformedSignedCatalog);
  }
  const auto& payload_base64 = payload_text.get_ref<const std::string&>();
  // The length is checked before decoding, which bounds the decoded payload at 2,097,152 / 4 * 3 =
  // 1,572,864 bytes.
  if (payload_base64.size() > kSignedPayloadLimit) return refused(kMalformedSignedCatalog);
  const auto payload = base64_decode_strict(payload_base64);
  const auto signature = base64_decode_strict(signature_text.get_ref<const std::string&>());
  if (!payload || !signature || signature->size() != kEd25519SignatureBytes) {
    return refused(kMalformedSignedCatalog);
  }
  // The signature covers the decoded bytes, not the base64 text. Parsing waits until it has
  // passed, so unsigned content never reaches the JSON parser.
  if (!ed25519_verify_detached(*payload, *signature, key)) return refused(kCatalogSignatureFailed);
  auto parsed = parse_json_limited(*payload);
  if (!parsed) return refused(kUnsupportedCatalogFormat);
  return CheckedDocument{std::move(parsed), {}};
}

bool accept_catalog(Json& catalog) {
  const Json& schema = member_or_null(catalog, "schemaVersion");
  const Json& release = member_or_null(catalog, "release");
  const Json& listed = member_or_null(catalog, "toys");
  // The is_number_integer test keeps out a floating-point 2.0.
  const bool schema_ok =
      schema.is_number_integer() && is_unsigned_integer(schema) && schema.get<uint64_t>() == 2;
  if (!schema_ok || !is_unsigned_integer(release) || release.get<uint64_t>() < 1 ||
      !listed.is_array()) {
    return false;
  }

  const auto& reserved = reserved_toy_ids();
  std::set<std::string> kept_ids;
  Json kept = Json::array();
  Json& toys = catalog["toys"];
  // The limit counts toys examined, not kept: of 130 listed, the last two are ignored even if
  // earlier ones were dropped.
  const size_t examined = std::min(toys.size(), kCatalogToyLimit);
  for (size_t i = 0; i < examined; ++i) {
    Json& toy = toys[i];
    if (!validate_manifest(toy)) continue;
    const auto& id = toy["id"].get_ref<const std::string&>();
    // Validation comes first, so an invalid entry does not use up its id; among valid duplicates
    // the first wins. The set copies the id before the move below empties the toy it refers to.
    if (reserved.contains(id) || !kept_ids.insert(id).second) continue;
    kept.push_back(std::move(toy));  // the list it leaves is replaced below
  }
  toys = std::move(kept);
  return true;
}

CheckedDocument parse_catalog(const Json& envelope, const Ed25519PublicKey& key) {
  auto verified = verify_signed_catalog(envelope, key);
  if (!verified) return verified;
  if (!accept_catalog(*verified.value)) return refused(kUnsupportedCatalogFormat);
  return verified;
}

// A missing or unreadable "minApp" sets no minimum, and a version equal to the minimum is enough.
bool toy_supported(const Version& app_version, const Json& toy) {
  static constexpr std::array<std::string_view, 9> behaviors = {
      "spinner", "clicker", "knob", "dial", "toggle", "slider", "popit", "ball", "dice"};
  const Json& behavior = member_or_null(toy, "behavior");
  if (!behavior.is_string()) return false;
  bool known = false;
  for (auto name : behaviors) known = known || behavior.get_ref<const std::string&>() == name;
  if (!known) return false;
  const Json& min_app = member_or_null(toy, "minApp");
  if (!min_app.is_string()) return true;
  const auto minimum = parse_version(min_app.get_ref<const std::string&>());
  if (!minimum) return true;
  return app_version >= *minimum;
}

// Takes no lock itself, so check_and_register can call it while holding content.lock.
bool toy_supported(const Content& content, const Json& toy) {
  return toy_supported(content.app_version, toy);
}

// Model and preview hold positions 0 and 1 even when null, so callers must skip nulls. The fixed
// order lets same_files compare two toys position by position.
std::vector<Json> toy_files(const Json& toy) {
  const Json& files = member_or_null(toy, "files");
  std::vector<Json> list{member_or_null(files, "model"), member_or_null(files, "preview")};
  const Json& presets = member_or_null(files, "presets");
  if (presets.is_object()) {
    // nlohmann's objects iterate in ascending byte order of their keys.
    for (const auto& descriptor : presets) list.push_back(descriptor);
  }
  return list;
}

}  // namespace tumblora
