// Reading files from the content server: one GET below the base URL with one time limit for the
// whole request, redirects never followed, the status checked before any body byte and the body
// limit checked after each chunk. Transfers run on the calling thread; callers keep them off the
// blocking pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "content/content.hpp"
#include "support/http_client.hpp"

namespace tumblora {

inline constexpr std::string_view kContentTooLarge = "Content exceeds its size limit";

// "Content server returned HTTP <status>"
std::string server_status_text(long status);

// The body, or the text of the failure.
struct FetchResult {
  std::optional<std::string> body;
  std::string error;
  explicit operator bool() const { return body.has_value(); }
};

class ContentFetcher {
 public:
  // `extra_ca_file` is an authority to trust beside the system's (tests give their own).
  explicit ContentFetcher(std::optional<std::filesystem::path> extra_ca_file = std::nullopt)
      : extra_ca_file_(std::move(extra_ca_file)) {}

  // A new HTTP client, as every request gets one.
  HttpClient client() const { return HttpClient(extra_ca_file_); }

  // The base URL, "/" and the path.
  static std::string url_of(const Content& content, std::string_view path);

  // GET of a file below the base URL of a configured library.
  FetchResult fetch(const Content& content, std::string_view path,
                    std::chrono::milliseconds timeout, uint64_t limit) const;

 private:
  std::optional<std::filesystem::path> extra_ca_file_;
};

}  // namespace tumblora
