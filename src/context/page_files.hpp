// The page's files, compiled into the program Brotli-compressed and served to the web views by
// path.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tumblora {

struct PageFile {
  std::string_view path;  // from the page root: "/index.html", "/assets/…"
  std::span<const uint8_t> brotli;
};

using PageFileTable = std::vector<PageFile>;

struct PageResponse {
  int status = 200;
  std::string content_type;
  std::string body;
};

// The answer to a request for `path`, the path of the address as it is written (without its query
// or fragment, and not percent-decoded): the file whose key equals it exactly, decompressed, with
// the content type of its extension, or 404 for a path not in the table. A file that cannot be
// decompressed answers 500.
PageResponse serve_page_file(const PageFileTable& table, std::string_view path);

// The same for a request with an HTTP method: anything but GET answers 405.
PageResponse serve_page_request(const PageFileTable& table, std::string_view method,
                                std::string_view path);

std::string_view content_type_for(std::string_view path);

// Brotli-decompressed bytes; nothing when the data is not a complete Brotli stream.
bool brotli_decompress(std::span<const uint8_t> data, std::string& out);

}  // namespace tumblora
