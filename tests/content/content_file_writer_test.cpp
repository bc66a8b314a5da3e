#include "content/content_file_writer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "content/content_fixtures.hpp"
#include "support/temp_profile.hpp"

namespace tumblora {
namespace {

namespace fs = std::filesystem;
using testing::content_file;
using testing::glb_bytes;

// A model whose binary part differs from byte to byte, so bytes written out of order or twice
// change the file.
std::string varied_model(size_t binary_bytes) {
  std::string model = glb_bytes(R"({"asset":{"version":"2.0"}})", binary_bytes);
  for (size_t i = model.size() - binary_bytes; i < model.size(); ++i) {
    model[i] = static_cast<char>(i * 7 % 251);
  }
  return model;
}

std::string written_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Appends the bytes in pieces of `piece` bytes; false at the first refused append.
bool append_in_pieces(ContentFileWriter& writer, std::string_view bytes, size_t piece) {
  for (size_t offset = 0; offset < bytes.size(); offset += piece) {
    if (!writer.append(bytes.substr(offset, piece))) return false;
  }
  return true;
}

TEST(ContentFileWriter, WritesAndChecksEveryPieceInOrder) {
  const std::string model = varied_model(3 * 1024 * 1024 + 5);
  const Json file = content_file(model, "glb");
  for (const size_t piece : {size_t{4093}, size_t{16384}, size_t{1} << 20, model.size()}) {
    SCOPED_TRACE(piece);
    TempFolder folder;
    const fs::path path = folder.path() / "model.part";
    ContentFileWriter writer(path, file);
    ASSERT_TRUE(append_in_pieces(writer, model, piece));
    ASSERT_TRUE(writer.close()) << *writer.error();
    EXPECT_EQ(writer.verdict(), std::nullopt);
    EXPECT_TRUE(written_bytes(path) == model);
  }
}

TEST(ContentFileWriter, WriteFailureGivesItsTextAtAnAppendOrAtClose) {
  struct Case {
    const char* name;
    size_t binary_bytes;
    bool append_fails;  // more than the buffers hold: the failure stops the body
  };
  const std::vector<Case> cases = {
      {"within one buffer", 100, false},
      {"many buffers", 8 * 1024 * 1024, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string model = varied_model(c.binary_bytes);
    const Json file = content_file(model, "glb");
    ContentFileWriter writer("/dev/full", file);
    ASSERT_FALSE(writer.error());
    EXPECT_EQ(append_in_pieces(writer, model, 16384), !c.append_fails);
    EXPECT_FALSE(writer.close());
    EXPECT_EQ(writer.error(), "No space left on device");
  }
}

TEST(ContentFileWriter, DroppedWithoutCloseStopsWritingAtOnce) {
  const std::string model = varied_model(4 * 1024 * 1024);
  TempFolder folder;
  const fs::path path = folder.path() / "model.part";
  {
    ContentFileWriter writer(path, content_file(model, "glb"));
    ASSERT_TRUE(append_in_pieces(writer, model, 16384));
  }
  // What reached the file came in order; the part still being filled never does.
  const std::string written = written_bytes(path);
  EXPECT_LT(written.size(), model.size());
  EXPECT_TRUE(model.starts_with(written));
}

}  // namespace
}  // namespace tumblora
