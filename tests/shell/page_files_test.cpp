// Serving the embedded page files by path.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "context/page_files.hpp"

namespace tumblora {
namespace {

// Makes a Brotli stream in the form the page table holds. The buffer is sized for the worst case
// because the encoder fails when its output does not fit; `size` goes in as the capacity and comes
// back as the number of bytes written, to which the vector is then cut.
std::vector<uint8_t> compress(std::string_view data) {
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
      reinterpret_cast<const uint8_t*>(data.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(PageFilesTest, ServesDecompressedFilesByPathWithTheirContentType) {
  // A run of one repeated byte shrinks to a tiny stream, so serving it makes the decompressor
  // produce far more output than it was given input. A buffer sized from the compressed length
  // would fail here.
  const std::string big(300000, 'x');
  const auto index = compress("<!doctype html>");
  const auto script = compress(big);
  const auto font = compress("wOF2");
  // The table lists this path but its bytes do not decompress, so the answer is 500 instead of
  // 404, with text/plain in place of the type for ".css".
  const std::vector<uint8_t> broken = {0x1b, 0x03, 0x00};
  const PageFileTable table = {{"/index.html", index},
                               {"/assets/index-AbCdEf12.js", script},
                               {"/assets/manrope-latin-400-normal-PaqtzbVb.woff2", font},
                               {"/assets/broken.css", broken}};
  struct Case {
    const char* path;
    int status;
    const char* type;
  };
  // The lookup is an exact match on the path: no percent-decoding, no folding of case, no added
  // leading slash, no resolving of ".." and no default page for "/". Every failure is answered as
  // text/plain.
  for (const Case& c : std::vector<Case>{
           {"/index.html", 200, "text/html"},
           // The path arrives without the address's query: a "?" or "#" in it was written
           // percent-encoded, and the path is looked up as written.
           {"/index.html?menu", 404, "text/plain"},
           {"/index.html#x", 404, "text/plain"},
           {"/index.html%3Fmenu", 404, "text/plain"},
           {"/index%2Ehtml", 404, "text/plain"},
           {"/index%2ehtml", 404, "text/plain"},
           {"/assets%2Findex-AbCdEf12.js", 404, "text/plain"},
           {"/assets/index-AbCdEf12.js", 200, "text/javascript"},
           {"/assets/manrope-latin-400-normal-PaqtzbVb.woff2", 200, "font/woff2"},
           {"/assets/broken.css", 500, "text/plain"},
           {"/", 404, "text/plain"},
           {"/index.htm", 404, "text/plain"},
           {"/INDEX.html", 404, "text/plain"},
           {"index.html", 404, "text/plain"},
           {"/assets/../index.html", 404, "text/plain"},
       }) {
    const auto response = serve_page_file(table, c.path);
    EXPECT_EQ(response.status, c.status) << c.path;
    EXPECT_EQ(response.content_type, c.type) << c.path;
  }
  EXPECT_EQ(serve_page_file(table, "/index.html").body, "<!doctype html>");
  EXPECT_EQ(serve_page_file(table, "/assets/index-AbCdEf12.js").body, big);
}

TEST(PageFilesTest, OnlyGetIsAnswered) {
  const auto index = compress("<!doctype html>");
  const PageFileTable table = {{"/index.html", index}};
  EXPECT_EQ(serve_page_request(table, "GET", "/index.html").status, 200);
  EXPECT_EQ(serve_page_request(table, "GET", "/index.html").body, "<!doctype html>");
  EXPECT_EQ(serve_page_request(table, "GET", "/missing.html").status, 404);
  // The path exists in the table, so the method alone causes the 405. Methods are case-sensitive,
  // which rules out "get", and HEAD gets no special treatment. The body is searched too, so that a
  // refusal cannot carry the page along.
  for (const char* method : {"HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH", "get", ""}) {
    const auto response = serve_page_request(table, method, "/index.html");
    EXPECT_EQ(response.status, 405) << method;
    EXPECT_EQ(response.body.find("doctype"), std::string::npos) << method;
  }
}

// ".woff" and ".woff2" must be told apart, so the extension has to match to its end. An extension
// that is not known falls back to application/octet-stream.
TEST(PageFilesTest, ContentTypesByExtension) {
  for (const auto& [path, type] : std::vector<std::pair<const char*, const char*>>{
           {"/a.html", "text/html"},
           {"/a.js", "text/javascript"},
           {"/a.css", "text/css"},
           {"/a.woff", "font/woff"},
           {"/a.woff2", "font/woff2"},
           {"/a.png", "image/png"},
           {"/a.bin", "application/octet-stream"},
       }) {
    EXPECT_EQ(content_type_for(path), type) << path;
  }
}

TEST(PageFilesTest, TruncatedOrTrailingDataIsNotAFile) {
  const auto whole = compress("hello page");
  std::string out;
  EXPECT_TRUE(brotli_decompress(whole, out));
  EXPECT_EQ(out, "hello page");
  // Without its last byte the stream never reaches its end. Decompression succeeds only if the
  // stream finishes and the input is used up, so the single extra byte appended below is refused
  // as well.
  const std::vector<uint8_t> truncated(whole.begin(), whole.end() - 1);
  EXPECT_FALSE(brotli_decompress(truncated, out));
  std::vector<uint8_t> trailing = whole;
  trailing.push_back(0);
  EXPECT_FALSE(brotli_decompress(trailing, out));
}

}  // namespace
}  // namespace tumblora
