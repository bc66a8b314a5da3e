// HTTP(S) over libcurl. Certificate verification is always on; redirects are never followed; a
// request is limited either in its whole length or, for downloads that may take long on a slow
// line, by a stall limit. A transfer runs on a thread of its own, so a slow server never holds up
// the runtime's workers or the blocking pool that file work needs.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>

#include "support/thread_name.hpp"

namespace tumblora {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Below this many bytes a second a transfer counts as stalled.
inline constexpr long kStalledBytesPerSecond = 1024;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
  // The limit of the whole request; zero for none (then give a stall limit).
  std::chrono::milliseconds timeout{30'000};
  // The transfer gives up (timed out) once it has moved fewer than kStalledBytesPerSecond bytes a
  // second for this long (whole seconds, at least one), waiting for the answer included.
  std::optional<std::chrono::milliseconds> stall_limit;
  // The transfer stops as soon as the body grows past this many bytes.
  std::optional<uint64_t> max_body_bytes;
  // Set from any thread to stop the transfer (checked while data flows and about once a second).
  std::shared_ptr<std::atomic<bool>> cancel;
};

enum class HttpFailure {
  none,
  transport,  // connection, TLS or protocol failure
  timed_out,  // the whole-request time limit passed, or the transfer stalled
  too_large,  // the body passed max_body_bytes
  cancelled,  // the cancel flag was set
  refused,    // a handler returned false
};

struct HttpResult {
  HttpFailure failure = HttpFailure::none;
  std::string error_text;  // libcurl's description of a transport failure
  long status = 0;
  HttpHeaders headers;  // names in lower case
  std::string body;     // the body, unless an on_chunk handler consumed it
  uint64_t body_bytes = 0;

  bool ok() const { return failure == HttpFailure::none; }
  std::optional<std::string> header(std::string_view lower_case_name) const;
};

struct HttpHandlers {
  // Called once with the status and headers, before any body byte; false stops the transfer.
  std::function<bool(long status, const HttpHeaders& headers)> on_headers;
  // Called with each piece of the body as it arrives; false stops the transfer. When set, the
  // body is not collected into the result.
  std::function<bool(std::string_view chunk)> on_chunk;
};

class HttpClient {
 public:
  // `extra_ca_file` adds a certificate authority to trust (tests give their own); the system's
  // authorities are trusted either way.
  explicit HttpClient(std::optional<std::filesystem::path> extra_ca_file = std::nullopt);

  // Runs the transfer on the calling thread.
  HttpResult perform(const HttpRequest& request, const HttpHandlers& handlers = {}) const;

  // Runs the transfer on a thread of its own and completes on the caller's executor.
  template <class CompletionToken>
  auto async_perform(HttpRequest request, HttpHandlers handlers, CompletionToken&& token) const {
    return boost::asio::async_initiate<CompletionToken, void(HttpResult)>(
        [ca = extra_ca_file_](auto handler, HttpRequest request, HttpHandlers handlers) {
          auto executor = boost::asio::get_associated_executor(handler);
          std::thread([ca, handler = std::move(handler), request = std::move(request),
                       handlers = std::move(handlers), executor]() mutable {
            name_this_thread("http");
            HttpResult result = HttpClient(ca).perform(request, handlers);
            boost::asio::post(executor,
                              [handler = std::move(handler), result = std::move(result)]() mutable {
                                handler(std::move(result));
                              });
          }).detach();
        },
        token, std::move(request), std::move(handlers));
  }

 private:
  std::optional<std::filesystem::path> extra_ca_file_;
};

// libcurl's process-wide set-up; call once before any thread starts a transfer.
void http_global_init();

}  // namespace tumblora
