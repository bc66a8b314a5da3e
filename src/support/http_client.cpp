/*
 * Runs one blocking HTTP transfer through libcurl and reports its outcome as a value. perform sets
 * up the handle and curl calls back on the same thread: header lines are collected, the header
 * handler decides once whether to go on, then body pieces are counted and either handed to the
 * chunk handler or stored. The callbacks share a Transfer, where the reason for a deliberate stop
 * is noted so that perform can tell it from a fault of curl's own.
 */
#include "support/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace tumblora {

// Threads that start their first transfers together wait here for one shared initialisation.
void http_global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Names were lowered on arrival, so the argument must be lower case too. Of repeated headers, the
// first is returned.
std::optional<std::string> HttpResult::header(std::string_view lower_case_name) const {
  for (const auto& [name, value] : headers) {
    if (name == lower_case_name) return value;
  }
  return std::nullopt;
}

HttpClient::HttpClient(std::optional<std::filesystem::path> extra_ca_file)
    : extra_ca_file_(std::move(extra_ca_file)) {}

namespace {

// Reaching the server at all: whatever the request's own limits.
constexpr std::chrono::milliseconds kConnectLimit{30'000};

// Borrows objects owned by perform or its caller; they outlive it because curl_easy_perform does
// not return until the callbacks are over.
struct Transfer {
  const HttpRequest* request;
  const HttpHandlers* handlers;
  HttpResult* result;
  CURL* curl;
  bool headers_delivered = false;
  HttpFailure stop_reason = HttpFailure::none;

  bool cancelled() const { return request->cancel && request->cancel->load(); }

  // Returns false so that a caller can note the reason and report the stop in one statement.
  bool stop(HttpFailure reason) {
    stop_reason = reason;
    return false;
  }

  bool deliver_headers() {
    if (headers_delivered) return true;
    // Set before the handler runs, so it is called at most once per transfer, whichever of the
    // three callers comes first.
    headers_delivered = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result->status);
    if (handlers->on_headers && !handlers->on_headers(result->status, result->headers)) {
      return stop(HttpFailure::refused);
    }
    return true;
  }
};

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// curl aborts the transfer when a callback returns a count other than the one it was given;
// returning 0 for a non-empty line is how a refusal takes effect.
size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response (after an interim 1xx one): start its headers afresh.
    transfer.result->headers.clear();
    return line.size();
  }
  // The blank line ends a header block. Interim responses such as 100 are passed over, as the
  // final response's headers are still to come.
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return line.size();
    return transfer.deliver_headers() ? line.size() : 0;
  }
  // Only the first colon separates: "Location: /a:b" is stored as "location" with "/a:b".
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string name(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    transfer.result->headers.emplace_back(std::move(name), trim(line.substr(colon + 1)));
  }
  return line.size();
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (!transfer.deliver_headers()) return 0;
  if (transfer.cancelled()) return transfer.stop(HttpFailure::cancelled), 0;
  const auto& request = *transfer.request;
  auto& result = *transfer.result;
  // Counted before the test and also when a handler takes the data. With a limit of 1000, pieces
  // of 600 and 400 pass and one more byte stops the transfer; the piece that crosses the limit is
  // not delivered.
  result.body_bytes += length;
  if (request.max_body_bytes && result.body_bytes > *request.max_body_bytes) {
    return transfer.stop(HttpFailure::too_large), 0;
  }
  const std::string_view chunk(data, length);
  if (transfer.handlers->on_chunk) {
    if (!transfer.handlers->on_chunk(chunk)) return transfer.stop(HttpFailure::refused), 0;
  } else {
    result.body.append(chunk);
  }
  return length;
}

// curl calls this even while no bytes arrive, so a cancellation is noticed on a silent server too.
// A non-zero result aborts.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.cancelled()) {
    transfer.stop(HttpFailure::cancelled);
    return 1;
  }
  return 0;
}

}  // namespace

HttpResult HttpClient::perform(const HttpRequest& request, const HttpHandlers& handlers) const {
  http_global_init();
  HttpResult result;
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.failure = HttpFailure::transport;
    result.error_text = "could not start an HTTP transfer";
    return result;
  }
  Transfer transfer{&request, &handlers, &result, curl};
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_slist* header_list = nullptr;
  for (const auto& [name, value] : request.headers) {
    header_list = curl_slist_append(header_list, (name + ": " + value).c_str());
  }

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // Keeps curl from using signals for its timeouts, which would be unsuitable in a program with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A redirect is not followed; its 3xx status and headers come back as the result.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectLimit.count()));
  if (request.stall_limit) {
    // curl takes whole seconds, so the limit is rounded up: 1500 ms gives 2. The minimum of 1
    // matters because 0 would switch the stall check off.
    const auto seconds = (request.stall_limit->count() + 999) / 1000;
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kStalledBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max<int64_t>(seconds, 1)));
  }
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  // Without this curl would not call on_progress at all.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list);
  if (extra_ca_file_) curl_easy_setopt(curl, CURLOPT_CAINFO, extra_ca_file_->c_str());
  if (request.method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // curl keeps this pointer without copying, so the request must stay unchanged until the
    // transfer ends. The explicit size lets the body contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  }

  const CURLcode code = curl_easy_perform(curl);
  // A deliberate stop reaches curl as a mere callback error, so the noted reason is looked at
  // before curl's code is interpreted.
  if (code == CURLE_OK) {
    // A response without a body never reaches the body callback.
    if (!transfer.deliver_headers()) result.failure = transfer.stop_reason;
  } else if (transfer.stop_reason != HttpFailure::none) {
    result.failure = transfer.stop_reason;
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    result.failure = HttpFailure::timed_out;
    result.error_text = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
  } else {
    result.failure = HttpFailure::transport;
    result.error_text = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
  }
  // curl does not copy the list, so it may be freed only once the transfer is over.
  curl_slist_free_all(header_list);
  curl_easy_cleanup(curl);
  return result;
}

}  // namespace tumblora
