/*
 * Decides whether bytes match their descriptor, either from one buffer or from pieces read in
 * turn. Both ways compare the size first, then the digest, and only then look at the structure, so
 * parsing is reached only by bytes with the declared digest. The streaming check hashes every
 * piece but keeps just the start of the file, which is enough for the GLB and PNG checks. An empty
 * optional means acceptance; otherwise it carries the refusal text.
 */
#include "content/content_verification.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "support/crypto.hpp"
#include "support/file_descriptor.hpp"

namespace tumblora {

namespace {

// The caller must have made sure that four bytes exist at `offset`. Reading through unsigned char
// prevents sign extension: 02 00 00 00 gives 2.
uint32_t read_u32_le(std::string_view bytes, size_t offset) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The same precondition with the highest byte first: 00 00 08 00 gives 2048.
uint32_t read_u32_be(std::string_view bytes, size_t offset) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

std::optional<std::string> refuse(std::string_view text) {
  return std::string(text);
}

// A missing or unusable size counts as 0. Only empty input then passes the size comparison, and
// both structure checks refuse it as too short.
uint64_t declared_size(const Json& file) {
  const Json& declared = member_or_null(file, "bytes");
  return is_unsigned_integer(declared) ? declared.get<uint64_t>() : 0;
}

// An exact text comparison, so the descriptor's digest must use the same letter case as the
// computed one.
bool digest_matches(const Json& file, const std::string& digest) {
  const Json& expected = member_or_null(file, "sha256");
  return expected.is_string() && expected.get_ref<const std::string&>() == digest;
}

// The ending is case-sensitive: a path ending in ".GLB" is checked as a PNG.
bool is_model(const Json& file) {
  const Json& path = member_or_null(file, "path");
  return path.is_string() && path.get_ref<const std::string&>().ends_with(".glb");
}

// How much of the start of a file the structure checks read.
uint64_t head_length(const Json& file, uint64_t size) {
  // For a model, the 20 bytes of file and chunk header plus the largest JSON chunk accepted,
  // 8388628 in all; for an image, the 24 bytes that end with the PNG height. A shorter file is
  // kept whole.
  return std::min<uint64_t>(size, is_model(file) ? 20 + uint64_t{kGlbJsonChunkLimit} : 24);
}

// Walks the whole document without recursion; true when every member named "uri" holds a text
// beginning with "data:".
bool only_embedded_resources(const Json& document) {
  // An explicit stack, so deep nesting cannot exhaust the call stack. The pointers stay valid
  // because the document is not changed during the walk.
  std::vector<const Json*> pending{&document};
  while (!pending.empty()) {
    const Json* value = pending.back();
    pending.pop_back();
    if (value->is_object()) {
      for (auto it = value->begin(); it != value->end(); ++it) {
        if (it.key() == "uri") {
          if (!it->is_string() || !it->get_ref<const std::string&>().starts_with("data:")) {
            return false;
          }
        }
        if (it->is_structured()) pending.push_back(&*it);
      }
    } else if (value->is_array()) {
      for (const Json& element : *value) {
        if (element.is_structured()) pending.push_back(&element);
      }
    }
  }
  return true;
}

bool array_longer_than(const Json& document, std::string_view key, size_t limit) {
  const Json& list = member_or_null(document, key);
  return list.is_array() && list.size() > limit;
}

// Absent arrays and counts pass, and the limits themselves are allowed: 512 nodes are accepted,
// 513 are not.
bool within_complexity_limits(const Json& document) {
  const Json& accessors = member_or_null(document, "accessors");
  if (accessors.is_array()) {
    for (const Json& accessor : accessors) {
      const Json& count = member_or_null(accessor, "count");
      if (is_unsigned_integer(count) && count.get<uint64_t>() > 1'000'000) return false;
    }
  }
  return !array_longer_than(document, "nodes", 512) &&
         !array_longer_than(document, "meshes", 128) &&
         !array_longer_than(document, "textures", 32);
}

// `head` is the start of a file of `size` bytes, at least head_length() long.
std::optional<std::string> validate_glb(std::string_view head, uint64_t size) {
  // The size test must come first, since it keeps the later reads inside `head`. The length stored
  // at offset 8 must equal the real file size, so trailing bytes are refused.
  if (size < 20 || head.substr(0, 4) != "glTF" || read_u32_le(head, 4) != 2 ||
      read_u32_le(head, 8) != size || head.substr(16, 4) != "JSON") {
    return refuse(kInvalidGlbModel);
  }
  const uint32_t chunk_length = read_u32_le(head, 12);
  // The subtraction cannot wrap because the size is at least 20 here. A file of 1000 bytes may
  // have a JSON chunk of at most 980, and both limits together keep the chunk within `head`.
  if (chunk_length > kGlbJsonChunkLimit || chunk_length > size - 20) {
    return refuse(kInvalidGlbMetadata);
  }
  // The depth limit refuses hostile nesting before anything walks or copies the document. A key
  // given twice is refused: the checks below would see only its last value, which another
  // reader of the model need not take.
  const auto document = parse_json_unique_keys(head.substr(20, chunk_length));
  if (!document) return refuse(kInvalidGlbMetadata);
  if (!only_embedded_resources(*document)) return refuse(kExternalResources);
  if (!within_complexity_limits(*document)) return refuse(kModelTooComplex);
  return std::nullopt;
}

std::optional<std::string> validate_png(std::string_view head, uint64_t size) {
  static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
  // Width and height stand at offsets 16 and 20 of a PNG; a side of 2048 passes, 2049 does not.
  if (size < 24 || head.substr(0, 8) != signature || read_u32_be(head, 16) > kImageSideLimit ||
      read_u32_be(head, 20) > kImageSideLimit) {
    return refuse(kInvalidPreviewImage);
  }
  return std::nullopt;
}

std::optional<std::string> validate_structure(const Json& file, std::string_view head,
                                              uint64_t size) {
  return is_model(file) ? validate_glb(head, size) : validate_png(head, size);
}

}  // namespace

std::optional<std::string> validate_content_bytes(const Json& file, std::string_view bytes) {
  // The size is compared before anything is hashed, the digest before any structure is parsed.
  if (bytes.size() != declared_size(file) || !digest_matches(file, sha256_hex(bytes))) {
    return refuse(kChecksumFailed);
  }
  return validate_structure(file, bytes, bytes.size());
}

// `wanted_head_` is computed from `declared_`, so `declared_` must stay declared before it in the
// class.
ContentBytesCheck::ContentBytesCheck(const Json& file)
    : file_(file), declared_(declared_size(file)), wanted_head_(head_length(file, declared_)) {
  head_.reserve(wanted_head_);
}

void ContentBytesCheck::update(std::string_view piece) {
  hash_.update(piece);
  // Takes only what is still wanted: with 24 bytes wanted and pieces of 10, it appends 10, 10 and
  // 4.
  if (head_.size() < wanted_head_) head_.append(piece.substr(0, wanted_head_ - head_.size()));
  total_ += piece.size();
}

std::optional<std::string> ContentBytesCheck::finish() {
  // Once the total equals the declared size, `head_` holds all `wanted_head_` bytes, as the
  // structure checks require.
  if (total_ != declared_ || !digest_matches(file_, hash_.finish_hex())) {
    return refuse(kChecksumFailed);
  }
  return validate_structure(file_, head_, total_);
}

bool file_passes_verification(const Json& file, const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  // Examines the opened descriptor, not the path, so the file checked is the one read even if the
  // path is replaced meanwhile.
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const uint64_t size = declared_size(file);
  if (static_cast<uint64_t>(info.st_size) != size) return false;
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  ContentBytesCheck check(file);
  // One byte more than declared gives an empty file a usable buffer and lets a small file that
  // grew show it in a single read. Larger files are read in pieces of at most 1 MiB.
  std::vector<char> buffer(std::min<uint64_t>(size + 1, 1 << 20));
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    // A file that shrank also ends here, and finish() refuses it for its size.
    if (got == 0) break;
    check.update(std::string_view(buffer.data(), static_cast<size_t>(got)));
    if (check.size() > size) return false;  // the file grew while it was read
  }
  return !check.finish();
}

}  // namespace tumblora
