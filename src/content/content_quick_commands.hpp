// The library's page commands that answer on the main thread, and the answer of a removal. The
// dispatcher reaches the library through `Shell`:
//
//   main_command("content_image", [](Shell& shell, const std::string& name) {
//     return content_image(*shell.toy_library, name); }, shell_param, text_arg("name"))
//   main_command("content_cancel", [](Shell& shell, const std::string& id) {
//     content_cancel(*shell.toy_library, id); }, shell_param, text_arg("id"))
#pragma once

#include <optional>
#include <string>

#include "content/content.hpp"
#include "support/json.hpp"

namespace tumblora {

// content_image: the image's data URL when the name is a verified image of the library, else null.
Json content_image(const Content& content, const std::string& name);

// content_cancel: asks that toy's running download to stop; answers null.
void content_cancel(Content& content, const std::string& id);

// What content_remove answers for the outcome of remove_toy: {"ok": true}, or
// {"error": refusal, "ok": false}.
Json removal_reply(const std::optional<std::string>& refusal);

}  // namespace tumblora
