/*
 * Answers page requests from a table of Brotli-compressed files held in memory. A request passes
 * the method check, then an exact path search, then decompression, and its content type comes from
 * the path's ending. Each step that fails gives a plain-text answer with its own status.
 */
#include "context/page_files.hpp"

#include <brotli/decode.h>

#include <array>
#include <memory>

namespace tumblora {

namespace {

bool ends_with(std::string_view text, std::string_view tail) {
  // The length is compared first: for a shorter text the subtraction would wrap and substr would
  // throw.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  struct Kind {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr std::array<Kind, 10> kinds{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
  }};
  // The comparison is case-sensitive, so "a.PNG" gets the general type below.
  for (const auto& kind : kinds) {
    if (ends_with(path, kind.extension)) return kind.type;
  }
  return "application/octet-stream";
}

bool brotli_decompress(std::span<const uint8_t> data, std::string& out) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return false;
  out.clear();
  size_t available_in = data.size();
  const uint8_t* next_in = data.data();
  std::array<uint8_t, 65536> buffer;
  for (;;) {
    size_t available_out = buffer.size();
    uint8_t* next_out = buffer.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Appended before the result is examined, because the final pass can deliver bytes too: with
    // 65000 of 65536 left free, 536 are added.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    // Bytes left over after the end of the stream make the whole file fail.
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return available_in == 0;
    // All input was given at the start, so a call for more means a truncated stream and fails like
    // corrupt data.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return false;
  }
}

PageResponse serve_page_file(const PageFileTable& table, std::string_view path) {
  for (const auto& file : table) {
    if (file.path != path) continue;
    PageResponse response;
    if (!brotli_decompress(file.brotli, response.body)) {
      // A new response is returned, so a partly decompressed body is never sent.
      return {500, "text/plain", "The page file could not be read."};
    }
    response.content_type = content_type_for(path);
    return response;
  }
  return {404, "text/plain", "Not found"};
}

PageResponse serve_page_request(const PageFileTable& table, std::string_view method,
                                std::string_view path) {
  if (method != "GET") return {405, "text/plain", "Method not allowed"};
  return serve_page_file(table, path);
}

}  // namespace tumblora
