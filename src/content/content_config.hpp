// The content server settings of an installation: resources/content-config.json with the server's
// base URL and the public key that signs the catalogues.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/crypto.hpp"
#include "support/json.hpp"

namespace tumblora {

struct ContentConfig {
  std::string base_url;  // "https://...", without a trailing "/"
  Ed25519PublicKey verifying_key;
};

// Where the installation keeps its content configuration, beside the program.
std::filesystem::path content_config_path();

// The configuration file's JSON value; nothing when it is missing, unreadable or not JSON.
std::optional<Json> read_content_config(const std::filesystem::path& file);

// The installation's configuration, or the one a test run names (support/test_services.hpp).
std::optional<Json> installed_content_config();

// The validated settings, or nothing when any of them is missing or fails its rule: "baseUrl" an
// https URL (trailing "/" removed) without "?", "#" or "@"; "publicKey" a PEM Ed25519 public key.
// Other keys are ignored.
std::optional<ContentConfig> check_content_config(const std::optional<Json>& config);

}  // namespace tumblora
