/*
 * Checks toys' preview and preset images against their descriptors and adds the names of those
 * that pass to the content state's image set, which `read_pack_image` consults before reading a
 * file. `share` lets threads divide one list, while `check` goes through a whole list on the
 * calling thread. Both claim descriptors through `take_images`, so one ImageChecks examines none
 * twice.
 */
#include "content/pack_images.hpp"

#include <algorithm>
#include <set>

#include "content/install_index.hpp"
#include "support/crypto.hpp"
#include "support/json_store.hpp"

namespace tumblora {

void register_images(Content& content, const std::vector<Json>& toys) {
  ImageChecks(content).check(toys);
}

// Call with `lock_` held, since the set of seen keys is shared. The pointers lead into `toy`,
// which must outlive their use.
std::vector<const Json*> ImageChecks::take_images(const Json& toy) {
  const Json& files = member_or_null(toy, "files");
  std::vector<const Json*> images{&member_or_null(files, "preview")};
  const Json& presets = member_or_null(files, "presets");
  if (presets.is_object()) {
    for (const Json& descriptor : presets) images.push_back(&descriptor);
  }
  std::erase_if(images, [this](const Json* descriptor) {
    return !looked_at_.insert(content_file_key(*descriptor)).second;
  });
  return images;
}

// Reads and hashes without either lock.
void ImageChecks::verify(const std::vector<const Json*>& images, std::vector<std::string>& names) {
  for (const Json* descriptor : images) {
    if (content_file_ok(content_, *descriptor)) names.push_back(content_file_name(*descriptor));
  }
}

void ImageChecks::add_verified(const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::lock_guard guard(content_.lock);
  content_.state.images.insert(names.begin(), names.end());
}

// `next_` carries over between calls, so all calls on one object must pass the same list. With 20
// toys the turns are 0-7, 8-15 and 16-19. On return another thread may still be verifying its
// turn.
void ImageChecks::share(const std::vector<Json>& toys) {
  // Taken a few toys at a time, so the threads seldom meet on the lock.
  constexpr size_t kToysTaken = 8;
  std::vector<std::string> names;
  for (;;) {
    std::vector<const Json*> images;
    {
      std::lock_guard guard(lock_);
      if (next_ >= toys.size()) break;
      const size_t end = std::min(toys.size(), next_ + kToysTaken);
      for (; next_ < end; ++next_) {
        const auto more = take_images(toys[next_]);
        images.insert(images.end(), more.begin(), more.end());
      }
    }
    verify(images, names);
  }
  add_verified(names);
}

void ImageChecks::check(const std::vector<Json>& toys) {
  std::vector<const Json*> images;
  {
    std::lock_guard guard(lock_);
    for (const Json& toy : toys) {
      const auto more = take_images(toy);
      images.insert(images.end(), more.begin(), more.end());
    }
  }
  std::vector<std::string> names;
  verify(images, names);
  add_verified(names);
}

std::optional<std::string> read_pack_image(const Content& content, const std::string& name) {
  {
    std::lock_guard guard(content.lock);
    // An unregistered name never reaches the file system. The lock is released before the read, so
    // a file gone by then gives nothing.
    if (!content.state.images.contains(name)) return std::nullopt;
  }
  const auto bytes = read_file_bytes(content.content_dir / name);
  if (!bytes) return std::nullopt;
  return "data:image/png;base64," + base64_encode(*bytes);
}

}  // namespace tumblora
