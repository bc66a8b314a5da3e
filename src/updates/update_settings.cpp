/*
 * Supplies the update settings fixed at build time and turns the endpoint template into an
 * address. The template keeps its placeholders until resolve_update_endpoint fills them.
 */
#include "updates/update_settings.hpp"

namespace tumblora {

UpdateSettings build_update_settings() {
  return UpdateSettings{
      .endpoint = std::string(TUMBLORA_UPDATE_HOST) + "/tumblora/latest/{{target}}-{{arch}}.json",
      .public_key = TUMBLORA_UPDATE_PUBKEY,
  };
}

std::string_view update_target() {
  return "linux";
}

// Chosen by the compiler's target, not the machine: a 32-bit x86 build on a 64-bit system still
// asks for "i686".
std::string_view update_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#else
  return "unknown";
#endif
}

namespace {

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  // The search goes on behind the inserted value, so a value containing the placeholder could not
  // loop forever.
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

std::string resolve_update_endpoint(std::string_view endpoint) {
  std::string url(endpoint);
  replace_all(url, "{{target}}", update_target());
  replace_all(url, "{{arch}}", update_arch());
  return url;
}

}  // namespace tumblora
