/*
 * Checks, sends and interprets one support message. The page command gathers the build's service
 * settings and the version, then hands over to the sending coroutine, which trims the texts,
 * refuses unusable ones before any network traffic, posts a JSON body and turns the reply into an
 * answer for the page. Transfer faults and refusals by the service end as rejections carrying a
 * text, not as exceptions thrown here.
 */
#include "stores/support_message.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "stores/system_names.hpp"
#include "support/http_client.hpp"
#include "support/timings.hpp"

namespace tumblora {

namespace {

constexpr const char* kMissingFields = "Add your email and a message.";
constexpr const char* kNotSent = "Couldn't send. Check your connection and try again.";
constexpr const char* kRefused = "Couldn't send. Try again later.";
constexpr const char* kUndecodable = "error decoding response body";
// The form service answers with a small object; a larger answer is not read.
constexpr uint64_t kMaxReplyBytes = 1 << 20;

// ICU's decoding macros give a negative value for malformed UTF-8; it counts as text, so trimming
// stops there and leaves the bad bytes in place.
bool white_space(UChar32 c) {
  return c >= 0 && u_isUWhiteSpace(c);
}

}  // namespace

// Steps inward from both ends by whole code points, so a multi-byte character is never cut. For
// the bytes 20 C2 A0 68 69 20 (space, no-break space, "hi", space) start goes 0, 1, 3 and end goes
// 6, 5, which leaves "hi". The result points into the caller's text and must not outlive it.
std::string_view trim_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 c = 0;
    U8_NEXT(bytes, next, length, c);
    if (!white_space(c)) break;
    start = next;
  }
  int32_t end = length;
  // Bounded by start, so text made up of white space alone ends as an empty view.
  while (end > start) {
    int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(bytes, start, previous, c);
    if (!white_space(c)) break;
    end = previous;
  }
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

Json support_request_body(std::string_view version, std::string_view email,
                          std::string_view message) {
  std::string app = "Tumblora ";
  app += version;
  // These two bytes are a middle dot in UTF-8, giving for example "Tumblora 1.2.3 · linux x86_64".
  app += " \xC2\xB7 ";
  app += os_family();
  app += ' ';
  app += processor_arch();
  return Json{{"_subject", "Tumblora support (app)"},
              {"app", std::move(app)},
              {"email", email},
              {"message", message}};
}

asio::awaitable<CommandAnswer> send_support_message(SupportService service, std::string version,
                                                    std::string email, std::string message) {
  // Both views point into parameters held in the coroutine frame, so they stay valid across the
  // wait below.
  const std::string_view trimmed_email = trim_white_space(email);
  const std::string_view trimmed_message = trim_white_space(message);
  // The size limit counts UTF-8 bytes after trimming: 10,000 pass, 10,001 do not.
  if (trimmed_email.find('@') == std::string_view::npos || trimmed_message.empty() ||
      trimmed_message.size() > kSupportMessageMaxBytes) {
    co_return CommandAnswer::reject(kMissingFields);
  }

  HttpRequest request;
  request.method = "POST";
  request.url = service.form_url;
  request.headers = {{"Content-Type", "application/json"}, {"Referer", service.page_url}};
  request.body = dump_compact(support_request_body(version, trimmed_email, trimmed_message));
  request.timeout = timings().support_request_limit;
  request.max_body_bytes = kMaxReplyBytes;
  HttpHandlers handlers;
  const HttpClient client(service.extra_ca_file);
  HttpResult result =
      co_await client.async_perform(std::move(request), std::move(handlers), asio::use_awaitable);

  // Tested before the general failure so that an oversized reply gets the same text as an
  // unparsable one.
  if (result.failure == HttpFailure::too_large) co_return CommandAnswer::reject(kUndecodable);
  if (!result.ok()) co_return CommandAnswer::reject(kNotSent);
  co_return support_reply_answer(result.body);
}

CommandAnswer support_reply_answer(std::string_view body) {
  const auto reply = parse_json_limited(body);
  if (!reply) return CommandAnswer::reject(kUndecodable);
  const Json& success = member_or_null(*reply, "success");
  // Both true and the string "true" count as sent; a number such as 1 does not.
  if ((success.is_boolean() && success.get<bool>()) || (success.is_string() && success == "true")) {
    return CommandAnswer::resolve(nullptr);
  }
  // A refusal without words would show the person an empty error: it gets the general one.
  const Json& refusal = member_or_null(*reply, "message");
  if (refusal.is_string() && !trim_white_space(refusal.get_ref<const std::string&>()).empty()) {
    // Trimming served the emptiness test alone; the service's text is passed on unchanged.
    return CommandAnswer::reject(refusal.get<std::string>());
  }
  return CommandAnswer::reject(kRefused);
}

asio::awaitable<CommandAnswer> app_send_support(AppHandle app, std::string email,
                                                std::string message) {
  SupportService service = support_service_from_build();
  std::string version = app_version(app);
  co_return co_await send_support_message(std::move(service), std::move(version), std::move(email),
                                          std::move(message));
}

}  // namespace tumblora
