// Where the updater looks for releases and the key it trusts. The production values are build
// settings; tests build their own `UpdateSettings`.
#pragma once

#include <string>
#include <string_view>

namespace tumblora {

struct UpdateSettings {
  // The manifest address; "{{target}}" and "{{arch}}" are filled with the running build's system
  // and processor names.
  std::string endpoint;
  // Base64 of a minisign public-key file (an untrusted comment line, then the key line).
  std::string public_key;
};

// The settings this build was made with.
UpdateSettings build_update_settings();

// "linux" on this build.
std::string_view update_target();
// The processor architecture's name, for example "x86_64".
std::string_view update_arch();

// The endpoint with its "{{target}}" and "{{arch}}" placeholders filled.
std::string resolve_update_endpoint(std::string_view endpoint);

}  // namespace tumblora
