// Support messages: the user's e-mail address and message, sent through the form-to-mail service.
#pragma once

#include <string>
#include <string_view>

#include "foundation/app_handle.hpp"
#include "platform/page_call.hpp"
#include "stores/service_settings.hpp"
#include "support/runtime.hpp"

namespace tumblora {

inline constexpr size_t kSupportMessageMaxBytes = 10'000;

// The text without the Unicode white space at both ends.
std::string_view trim_white_space(std::string_view text);

// The JSON body of one support message (texts already trimmed).
Json support_request_body(std::string_view version, std::string_view email,
                          std::string_view message);

// Sends one message; resolves with null when the service reports it sent, else rejects with the
// text the user sees.
asio::awaitable<CommandAnswer> send_support_message(SupportService service, std::string version,
                                                    std::string email, std::string message);

// What a successful transfer's reply body means: resolved with null when the service says it sent
// the message, else rejected with the service's own text or a fixed one.
CommandAnswer support_reply_answer(std::string_view body);

// Page command app_send_support, sending to the service the program was built with.
asio::awaitable<CommandAnswer> app_send_support(AppHandle app, std::string email,
                                                std::string message);

}  // namespace tumblora
