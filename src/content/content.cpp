/*
 * Builds the library record from raw settings: the configuration is checked first, and its URL and
 * key are passed on both together or not at all.
 */
#include "content/content.hpp"

#include "content/content_config.hpp"

namespace tumblora {

Json empty_catalog() {
  return Json{{"release", 1}, {"schemaVersion", 2}, {"toys", Json::array()}};
}

// Members are initialised in declaration order, not in the order of this list. `configured`
// therefore reads `base` before `base_url` moves it, and `content_dir` is ready for
// `verified_files`. A URL without a key counts as unconfigured and is dropped.
Content::Content(std::filesystem::path content_folder, std::optional<std::string> base,
                 std::optional<Ed25519PublicKey> key, Version version,
                 ContentChangeCallback callback)
    : configured(base.has_value() && key.has_value()),
      verifying_key(key.value_or(Ed25519PublicKey{})),
      content_dir(std::move(content_folder)),
      base_url(configured ? std::move(base) : std::nullopt),
      on_change(std::move(callback)),
      app_version(version),
      verified_files(content_dir / kVerifiedFilesName) {}

ContentPtr create_content(std::filesystem::path content_folder, const std::optional<Json>& config,
                          std::string_view app_version, ContentChangeCallback on_change) {
  const auto checked = check_content_config(config);
  const Version version = parse_version(app_version).value_or(Version{});
  std::optional<std::string> base_url;
  std::optional<Ed25519PublicKey> key;
  if (checked) {
    base_url = checked->base_url;
    key = checked->verifying_key;
  }
  return std::make_shared<Content>(std::move(content_folder), std::move(base_url), key, version,
                                   std::move(on_change));
}

}  // namespace tumblora
