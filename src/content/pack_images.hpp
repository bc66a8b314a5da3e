// The preview and preset images the page may show: the set of verified image files and the
// "pack:" references that name them, read back as data URLs on demand.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "content/content.hpp"
#include "support/json.hpp"

namespace tumblora {

// Verifies the toys' preview and preset files in the content folder (again, also for names already
// known) and adds the names of those that pass to the verified-image set. Reads and hashes without
// the library lock.
void register_images(Content& content, const std::vector<Json>& toys);

// The same over several lists and threads: a descriptor whose content_file_key was looked at
// before is skipped, and a list given to several threads at once is split between them a few
// toys at a time, so each image is checked once.
class ImageChecks {
 public:
  explicit ImageChecks(Content& content) : content_(content) {}

  // Checks the toys of the list that no thread has taken yet, until none is left. Every thread
  // calling it gives the same list; an object shares one list only.
  void share(const std::vector<Json>& toys);

  // Checks every toy of the list, with no other thread in this object.
  void check(const std::vector<Json>& toys);

 private:
  // The descriptors of the toy's images not looked at before; under lock_.
  std::vector<const Json*> take_images(const Json& toy);
  // Adds the names of the images that pass to `names`.
  void verify(const std::vector<const Json*>& images, std::vector<std::string>& names);
  void add_verified(const std::vector<std::string>& names);

  Content& content_;
  std::mutex lock_;
  size_t next_ = 0;  // in the list being shared
  std::set<std::string> looked_at_;
};

// "data:image/png;base64," and the file's bytes in base64 when the name is in the verified-image
// set and the file can be read; nothing otherwise. No other file can be reached through a name.
std::optional<std::string> read_pack_image(const Content& content, const std::string& name);

}  // namespace tumblora
