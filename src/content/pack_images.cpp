#include "content/pack_images.hpp"

#include <set>

#include "content/install_index.hpp"
#include "support/crypto.hpp"
#include "support/json_store.hpp"

namespace tumblora {

void register_images(Content& content, const std::vector<Json>& toys) {
  std::set<std::string> looked_at;
  register_images(content, toys, looked_at);
}

void register_images(Content& content, const std::vector<Json>& toys,
                     std::set<std::string>& looked_at) {
  std::vector<std::string> verified;
  for (const Json& toy : toys) {
    const Json& files = member_or_null(toy, "files");
    std::vector<const Json*> images{&member_or_null(files, "preview")};
    const Json& presets = member_or_null(files, "presets");
    if (presets.is_object()) {
      for (const Json& descriptor : presets) images.push_back(&descriptor);
    }
    for (const Json* descriptor : images) {
      if (!looked_at.insert(content_file_key(*descriptor)).second) continue;
      if (content_file_ok(content, *descriptor)) verified.push_back(content_file_name(*descriptor));
    }
  }
  if (verified.empty()) return;
  std::lock_guard guard(content.lock);
  content.state.images.insert(verified.begin(), verified.end());
}

std::optional<std::string> read_pack_image(const Content& content, const std::string& name) {
  {
    std::lock_guard guard(content.lock);
    if (!content.state.images.contains(name)) return std::nullopt;
  }
  const auto bytes = read_file_bytes(content.content_dir / name);
  if (!bytes) return std::nullopt;
  return "data:image/png;base64," + base64_encode(*bytes);
}

}  // namespace tumblora
