/*
 * Adapts library calls to what the page is answered: a missing image becomes null, and a missing
 * refusal becomes success.
 */
#include "content/content_quick_commands.hpp"

#include "content/pack_images.hpp"
#include "content/toy_removal.hpp"

namespace tumblora {

Json content_image(const Content& content, const std::string& name) {
  auto image = read_pack_image(content, name);
  if (!image) return nullptr;
  // Moves the text out, since the local optional is not read again.
  return std::move(*image);
}

void content_cancel(Content& content, const std::string& id) {
  cancel_download(content, id);
}

Json removal_reply(const std::optional<std::string>& refusal) {
  if (!refusal) return Json{{"ok", true}};
  return Json{{"error", *refusal}, {"ok", false}};
}

}  // namespace tumblora
