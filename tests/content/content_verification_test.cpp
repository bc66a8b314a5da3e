/*
 * Pins down which model and image bytes are accepted and which refusal text each kind of damage
 * gets. check_model and check_image describe the very bytes they check, so size and digest match
 * and the structure checks decide the result. The tests are mostly tables of altered GLB and PNG
 * bytes, with an empty optional for acceptance. The order of the checks is tested too: size and
 * digest come before structure, and an external resource is reported ahead of excessive
 * complexity. The last test holds the check of files on disk to the same verdicts.
 */
#include "content/content_verification.hpp"

#include <gtest/gtest.h>

#include "content/content_fixtures.hpp"
#include "support/temp_profile.hpp"

namespace tumblora {
namespace {

using testing::content_file;
using testing::glb_bytes;
using testing::png_bytes;

// The descriptor is made from the same bytes that are then checked, so a damaged model still has a
// matching digest. The result therefore speaks about the model's structure and not about a
// checksum.
std::optional<std::string> check_model(const std::string& bytes) {
  return validate_content_bytes(content_file(bytes, "glb"), bytes);
}

// The png extension in the descriptor sends the bytes to the image checks, whatever they really
// contain.
std::optional<std::string> check_image(const std::string& bytes) {
  return validate_content_bytes(content_file(bytes, "png"), bytes);
}

// Puts the separator between items and none after the last, so the result can stand inside a JSON
// array: three times "{}" gives {},{},{}. A count of 0 gives an empty text, and an empty separator
// lets opening or closing brackets follow each other directly.
std::string repeated(std::string_view item, int count, std::string_view separator = ",") {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += separator;
    text += item;
  }
  return text;
}

// Overwrites four bytes with the lowest byte first, as GLB stores its integers: 258 becomes 02 01
// 00 00. It changes a copy, so the caller's model stays intact and calls can be nested. The four
// bytes must already exist, because indexing does not grow the string.
std::string with_u32_le(std::string bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// Validation returns the refusal text, so an empty optional stands for success.
const std::optional<std::string> kPasses;
std::optional<std::string> fails(std::string_view text) {
  return std::string(text);
}

TEST(ContentVerification, SizeAndDigestComeFirst) {
  const std::string model = testing::sample_glb();
  const Json file = content_file(model, "glb");
  EXPECT_EQ(validate_content_bytes(file, model), kPasses);

  Json larger = file;
  larger["bytes"] = model.size() + 1;
  Json fractional = file;
  // The same number, but stored as floating point. Its refusal shows that the declared size has to
  // be a JSON integer.
  fractional["bytes"] = static_cast<double>(model.size());
  Json other_digest = file;
  other_digest["sha256"] = std::string(64, '0');
  Json upper_digest = file;
  upper_digest["sha256"] = sha256_hex(model);
  // get_ref gives the string inside the JSON value, so the loop changes it in place. The case
  // needs a digest with at least one letter from a to f, as digits have no upper case.
  for (auto& c : upper_digest["sha256"].get_ref<std::string&>()) c = static_cast<char>(toupper(c));
  Json no_digest = file;
  // A missing digest must count as a mismatch; it must not mean that there is nothing to compare.
  no_digest.erase("sha256");

  for (const Json& descriptor : {larger, fractional, other_digest, upper_digest, no_digest}) {
    EXPECT_EQ(validate_content_bytes(descriptor, model), fails(kChecksumFailed))
        << dump_compact(descriptor);
  }
  // One byte short of the declared size; the same text for images.
  EXPECT_EQ(validate_content_bytes(file, model.substr(0, model.size() - 1)),
            fails(kChecksumFailed));
  const std::string image = png_bytes(4, 4);
  EXPECT_EQ(validate_content_bytes(content_file(image, "png"), image + "x"),
            fails(kChecksumFailed));
  // A digest of garbage still refuses before any structure is looked at.
  EXPECT_EQ(validate_content_bytes(content_file("glTF", "glb"), "glTX"), fails(kChecksumFailed));
}

TEST(ContentVerification, GlbContainer) {
  const std::string good = glb_bytes(R"({"asset":{"version":"2.0"}})", 32);
  ASSERT_EQ(check_model(good), kPasses);
  struct Case {
    std::string_view name;
    std::string bytes;
    std::optional<std::string> result;
  };
  std::string bad_magic = good;
  // glTF becomes glTf, so the magic has to be compared with regard to case.
  bad_magic[3] = 'f';
  std::string bin_first = good;
  // Bytes 0 to 11 are the file header, 12 to 15 the length of the first chunk and 16 to 19 its
  // type. The explicit length of 4 keeps the NUL that is part of the type and would otherwise end
  // the literal.
  bin_first.replace(16, 4, std::string("BIN\0", 4));
  // Two characters of JSON plus the spaces make exactly kGlbJsonChunkLimit bytes, so the chunk
  // stands right on the limit and still parses.
  const std::string json_of_limit = "{}" + std::string(kGlbJsonChunkLimit - 2, ' ');
  const std::string at_limit = glb_bytes(json_of_limit);
  // Four more spaces give the chunk room, then its length is set one byte over the limit. The
  // total is 12 bytes of file header, 8 of chunk header and limit + 4 of content, hence limit +
  // 24. With a wrong total the refusal would be about the container and the limit would go
  // untested.
  const std::string past_limit =
      with_u32_le(with_u32_le(glb_bytes(json_of_limit + "    "), 12, kGlbJsonChunkLimit + 1), 8,
                  static_cast<uint32_t>(kGlbJsonChunkLimit + 24));
  // Damage to the container gives kInvalidGlbModel, a bad JSON chunk kInvalidGlbMetadata. Chunk
  // content starts at byte 20, so a length of size - 19 ends at size + 1, one byte too far. With
  // 19 bytes the two headers do not fit; with 20 they do, but an empty chunk holds no JSON value.
  const Case cases[] = {
      {"19 bytes", good.substr(0, 19), fails(kInvalidGlbModel)},
      {"magic", bad_magic, fails(kInvalidGlbModel)},
      {"version 1", with_u32_le(good, 4, 1), fails(kInvalidGlbModel)},
      {"version 3", with_u32_le(good, 4, 3), fails(kInvalidGlbModel)},
      {"length one more", with_u32_le(good, 8, static_cast<uint32_t>(good.size() + 1)),
       fails(kInvalidGlbModel)},
      {"length one less", with_u32_le(good, 8, static_cast<uint32_t>(good.size() - 1)),
       fails(kInvalidGlbModel)},
      {"first chunk BIN", bin_first, fails(kInvalidGlbModel)},
      {"chunk past the end", with_u32_le(good, 12, static_cast<uint32_t>(good.size() - 19)),
       fails(kInvalidGlbMetadata)},
      {"chunk to the end", with_u32_le(glb_bytes("[1]"), 12, 4), kPasses},
      {"chunk of 8,388,608 bytes", at_limit, kPasses},
      {"chunk of 8,388,609 bytes", past_limit, fails(kInvalidGlbMetadata)},
      {"header of 20 bytes, empty chunk", glb_bytes(""), fails(kInvalidGlbMetadata)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_model(c.bytes), c.result) << c.name;
  }
}

TEST(ContentVerification, GlbMetadata) {
  // Fifty objects nested around the one with the uri. The expected refusal names external
  // resources, so this depth must still parse and the search must reach the innermost object.
  const std::string deep_uri =
      repeated("{\"a\":", 50, "") + R"({"uri":"scene.bin"})" + repeated("}", 50, "");
  struct Case {
    std::string_view name;
    std::string json;
    std::optional<std::string> result;
  };
  // A "uri" key at any tested depth needs a text that starts with "data:" in lower case; other
  // values count as external. Text that is not exactly one JSON value is refused as metadata
  // first. The last case has 513 nodes as well as an external buffer, which fixes the order of
  // those two checks.
  const Case cases[] = {
      {"not JSON", R"({"asset":)", fails(kInvalidGlbMetadata)},
      {"two values", R"({} {})", fails(kInvalidGlbMetadata)},
      {"trailing letters", R"({}x)", fails(kInvalidGlbMetadata)},
      {"trailing spaces and line break", "{}  \n ", kPasses},
      {"invalid UTF-8", "{\"a\":\"\xff\"}", fails(kInvalidGlbMetadata)},
      {"hostile nesting", std::string(100'000, '[') + std::string(100'000, ']'),
       fails(kInvalidGlbMetadata)},
      {"embedded buffer", R"({"buffers":[{"uri":"data:application/octet-stream;base64,AAAA"}]})",
       kPasses},
      {"bare data: prefix", R"({"buffers":[{"uri":"data:"}]})", kPasses},
      {"external buffer", R"({"buffers":[{"uri":"scene.bin"}]})", fails(kExternalResources)},
      {"upper-case DATA:", R"({"buffers":[{"uri":"DATA:application/octet-stream;base64,AAAA"}]})",
       fails(kExternalResources)},
      {"short prefix", R"({"images":[{"uri":"data"}]})", fails(kExternalResources)},
      {"external image", R"({"images":[{"uri":"texture.png"}]})", fails(kExternalResources)},
      {"uri not a text", R"({"images":[{"uri":null}]})", fails(kExternalResources)},
      {"uri deep in extras", deep_uri, fails(kExternalResources)},
      {"uri inside an array of arrays", R"({"extras":[[[{"uri":"http://x"}]]]})",
       fails(kExternalResources)},
      {"URI in capitals is another key", R"({"images":[{"URI":"texture.png"}]})", kPasses},
      {"uri as a value only", R"({"name":"uri","extras":["uri"]})", kPasses},
      {"external resource after a NUL byte",
       std::string(R"({"asset":{}})") + '\0' + R"({"buffers":[{"uri":"scene.bin"}]})",
       fails(kInvalidGlbMetadata)},
      // A key given twice hides its first value from the checks, which another reader may use.
      {"uri given twice", R"({"buffers":[{"uri":"file:///etc/passwd","uri":"data:,"}]})",
       fails(kInvalidGlbMetadata)},
      {"buffers given twice", R"({"buffers":[{"uri":"a.bin"}],"asset":{},"buffers":[]})",
       fails(kInvalidGlbMetadata)},
      {"uri given twice, once escaped", R"({"images":[{"uri":"a.png","\u0075ri":"data:,"}]})",
       fails(kInvalidGlbMetadata)},
      {"a key given twice deep down", R"({"extras":[{"a":{"b":[{"c":1,"d":2,"c":1}]}}]})",
       fails(kInvalidGlbMetadata)},
      {"one key in sibling and nested objects",
       R"({"buffers":[{"uri":"data:,"},{"uri":"data:,","x":{"uri":"data:,"}}],"x":{"buffers":1}})",
       kPasses},
      {"external beats complexity",
       R"({"buffers":[{"uri":"a.bin"}],"nodes":[)" + repeated("{}", 513) + "]}",
       fails(kExternalResources)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_model(glb_bytes(c.json, 8)), c.result) << c.name;
  }
}

TEST(ContentVerification, GlbComplexityLimits) {
  // The count is pasted in as raw JSON, so a case can pass an integer, a fraction or a quoted
  // text. It belongs to the second accessor, which a check of the first one alone would miss.
  const auto document = [](int nodes, int meshes, int textures, std::string_view count) {
    return "{\"accessors\":[{\"count\":1},{\"count\":" + std::string(count) + "}],\"nodes\":[" +
           repeated("{}", nodes) + "],\"meshes\":[" + repeated("{}", meshes) + "],\"textures\":[" +
           repeated("{}", textures) + "]}";
  };
  struct Case {
    std::string_view name;
    std::string json;
    std::optional<std::string> result;
  };
  // The limits are inclusive: 512 nodes, 128 meshes, 32 textures and an accessor count of
  // 1,000,000. The first case has counts of 1 and 1,000,000 and passes, so the limit holds for a
  // single accessor and not for their sum. Values of another type are passed over, not refused.
  const Case cases[] = {
      {"every limit reached", document(512, 128, 32, "1000000"), kPasses},
      {"513 nodes", document(513, 128, 32, "1000000"), fails(kModelTooComplex)},
      {"129 meshes", document(512, 129, 32, "1000000"), fails(kModelTooComplex)},
      {"33 textures", document(512, 128, 33, "1000000"), fails(kModelTooComplex)},
      {"accessor count 1,000,001", document(1, 1, 1, "1000001"), fails(kModelTooComplex)},
      {"fractional count imposes nothing", document(1, 1, 1, "1000001.0"), kPasses},
      {"text count imposes nothing", document(1, 1, 1, "\"1000001\""), kPasses},
      {"negative count imposes nothing", document(1, 1, 1, "-5"), kPasses},
      {"nodes not an array", R"({"nodes":{"a":1}})", kPasses},
      {"accessors not objects", R"({"accessors":[1000001,[1000001]]})", kPasses},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_model(glb_bytes(c.json, 4)), c.result) << c.name;
  }
}

TEST(ContentVerification, PngHeader) {
  const std::string good = png_bytes(2048, 2048);
  std::string bad_signature = good;
  bad_signature[1] = 'p';
  struct Case {
    std::string_view name;
    std::string bytes;
    std::optional<std::string> result;
  };
  // Signature, chunk length and type, width and height end at byte 24, so that much is enough and
  // 23 bytes are not. Each side may be at most 2048; there is no lower bound, as 0 x 0 passes.
  const Case cases[] = {
      {"2048 x 2048", good, kPasses},
      {"2049 x 1", png_bytes(2049, 1), fails(kInvalidPreviewImage)},
      {"1 x 2049", png_bytes(1, 2049), fails(kInvalidPreviewImage)},
      {"0 x 0", png_bytes(0, 0), kPasses},
      {"header only, 24 bytes", good.substr(0, 24), kPasses},
      {"23 bytes", good.substr(0, 23), fails(kInvalidPreviewImage)},
      {"signature", bad_signature, fails(kInvalidPreviewImage)},
      {"a model in an image slot", testing::sample_glb(), fails(kInvalidPreviewImage)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_image(c.bytes), c.result) << c.name;
  }
  EXPECT_LE(good.size(), 1'048'576u);

  // Only a "path" ending in ".glb" (in lower case) makes a file a model.
  const std::string model = testing::sample_glb();
  Json upper = content_file(model, "glb");
  // Size and digest still match, so the image refusal can only come from the choice of structure
  // check.
  upper["path"] = "files/" + upper["sha256"].get<std::string>() + ".GLB";
  EXPECT_EQ(validate_content_bytes(upper, model), fails(kInvalidPreviewImage));
}

TEST(ContentVerification, FilesOnDiskAgreeWithBytesInMemory) {
  testing::TempFolder folder;
  const std::string model = testing::sample_glb();
  const std::string json_of_limit = "{}" + std::string(kGlbJsonChunkLimit - 2, ' ');
  struct Case {
    std::string_view name;
    std::string bytes;
    std::string extension;
  };
  const Case cases[] = {
      {"model", model, "glb"},
      {"model with an 8 MiB chunk and a binary chunk", glb_bytes(json_of_limit, (1 << 20) + 5),
       "glb"},
      {"model with external uri", glb_bytes(R"({"images":[{"uri":"a.png"}]})"), "glb"},
      {"model too complex", glb_bytes(R"({"textures":[)" + repeated("{}", 33) + "]}"), "glb"},
      {"model header broken", model.substr(0, 12) + std::string(8, 'x'), "glb"},
      {"image", png_bytes(2048, 2048), "png"},
      {"image too wide", png_bytes(2049, 1), "png"},
      {"image too short", png_bytes(1, 1).substr(0, 23), "png"},
  };
  // The expected value is not written down but taken from the check in memory: no refusal text
  // there must mean true here. A change to one of the two routes alone makes them disagree.
  for (const auto& c : cases) {
    const Json file = content_file(c.bytes, c.extension);
    const auto path = folder.path() / ("file." + c.extension);
    testing::write_text(path, c.bytes);
    EXPECT_EQ(file_passes_verification(file, path), !validate_content_bytes(file, c.bytes))
        << c.name;
  }

  const Json file = content_file(model, "glb");
  const auto path = folder.path() / "model.glb";
  testing::write_text(path, model);
  EXPECT_TRUE(file_passes_verification(file, path));
  Json other_digest = file;
  other_digest["sha256"] = std::string(64, 'e');
  EXPECT_FALSE(file_passes_verification(other_digest, path));
  // One added space changes both size and digest while the model in front of it stays whole.
  testing::write_text(path, model + " ");
  EXPECT_FALSE(file_passes_verification(file, path));
  // A missing file and a folder in place of a file must give false, not an exception.
  EXPECT_FALSE(file_passes_verification(file, folder.path() / "missing.glb"));
  EXPECT_FALSE(file_passes_verification(file, folder.path()));
}

}  // namespace
}  // namespace tumblora
