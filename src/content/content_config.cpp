/*
 * Finds the configuration, preferring one supplied by a test run over the installed file, and
 * turns it into settings that are either complete or absent. The readers return the JSON as found;
 * its contents are judged only in the final check.
 */
#include "content/content_config.hpp"

#include "foundation/profile.hpp"
#include "support/json_store.hpp"
#include "support/test_services.hpp"

namespace tumblora {

std::filesystem::path content_config_path() {
  return resource_path("resources/content-config.json");
}

std::optional<Json> read_content_config(const std::filesystem::path& file) {
  return read_json_file(file);
}

std::optional<Json> installed_content_config() {
  if (const auto& services = test_services(); services && services->content_config) {
    return services->content_config;
  }
  return read_content_config(content_config_path());
}

std::optional<ContentConfig> check_content_config(const std::optional<Json>& config) {
  if (!config) return std::nullopt;
  const Json& base_url_value = member_or_null(*config, "baseUrl");
  if (!base_url_value.is_string()) return std::nullopt;
  std::string base_url = base_url_value.get<std::string>();
  while (base_url.ends_with('/')) base_url.pop_back();

  const Json& public_key_value = member_or_null(*config, "publicKey");
  if (!public_key_value.is_string()) return std::nullopt;
  const auto key = ed25519_public_key_from_pem(public_key_value.get_ref<const std::string&>());
  if (!key) return std::nullopt;

  if (base_url.size() < 8 || !base_url.starts_with("https://")) return std::nullopt;
  // File paths are appended to this URL, so a "?" or "#" would turn them into a query or fragment.
  if (base_url.find_first_of("?#@") != std::string::npos) return std::nullopt;
  return ContentConfig{std::move(base_url), *key};
}

}  // namespace tumblora
