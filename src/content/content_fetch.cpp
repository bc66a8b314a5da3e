/*
 * Turns one GET into either a whole body or a failure text; the handlers record what arrives in
 * local variables, which are judged once the transfer has ended.
 */
#include "content/content_fetch.hpp"

namespace tumblora {

std::string server_status_text(long status) {
  return "Content server returned HTTP " + std::to_string(status);
}

std::string ContentFetcher::url_of(const Content& content, std::string_view path) {
  std::string url = content.base_url.value_or("");
  url += '/';
  url += path;
  return url;
}

FetchResult ContentFetcher::fetch(const Content& content, std::string_view path,
                                  std::chrono::milliseconds timeout, uint64_t limit) const {
  HttpRequest request;
  request.url = url_of(content, path);
  request.timeout = timeout;
  long status = 0;
  bool too_large = false;
  std::string body;
  HttpHandlers handlers;
  handlers.on_headers = [&status](long code, const HttpHeaders&) {
    status = code;
    return code >= 200 && code <= 299;
  };
  handlers.on_chunk = [&](std::string_view chunk) {
    body.append(chunk);
    // Tested after appending, so the body can pass the limit by up to one chunk. With a limit of
    // 100, 90 bytes plus a chunk of 10 is accepted, and a chunk of 20 stops the transfer.
    if (body.size() > limit) {
      too_large = true;
      return false;
    }
    return true;
  };
  const HttpResult result = client().perform(request, handlers);
  // Comes before the general transfer error, so the more exact text wins. A status of 0 means no
  // headers arrived.
  if (status != 0 && (status < 200 || status > 299))
    return {std::nullopt, server_status_text(status)};
  if (too_large) return {std::nullopt, std::string(kContentTooLarge)};
  if (!result.ok()) {
    return {std::nullopt,
            result.error_text.empty() ? "Content transfer failed" : result.error_text};
  }
  return {std::move(body), {}};
}

}  // namespace tumblora
