// The one gate for every toy file the library accepts: declared size, SHA-256 digest, then the
// structure of a GLB model or the header of a PNG image. Pure; callable from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/crypto.hpp"
#include "support/json.hpp"

namespace tumblora {

inline constexpr std::string_view kChecksumFailed = "Model checksum verification failed";
inline constexpr std::string_view kInvalidGlbModel = "Invalid GLB model";
inline constexpr std::string_view kInvalidGlbMetadata = "Invalid GLB metadata";
inline constexpr std::string_view kExternalResources = "External model resources are not permitted";
inline constexpr std::string_view kModelTooComplex = "Model exceeds supported complexity";
inline constexpr std::string_view kInvalidPreviewImage = "Invalid preview image";

inline constexpr uint32_t kGlbJsonChunkLimit = 8'388'608;
inline constexpr uint32_t kImageSideLimit = 2048;

// Nothing when the bytes may be used as the file the {"path", "sha256", "bytes"} descriptor names
// (a "path" ending in ".glb" is a model, anything else an image); otherwise the refusal text.
std::optional<std::string> validate_content_bytes(const Json& file, std::string_view bytes);

// validate_content_bytes over bytes given piece by piece: the digest and the start of the file the
// structure checks read are taken as the pieces arrive, so nothing is read back afterwards.
class ContentBytesCheck {
 public:
  // `file` is the descriptor; it must outlive the check.
  explicit ContentBytesCheck(const Json& file);

  void update(std::string_view piece);
  uint64_t size() const { return total_; }

  // What validate_content_bytes gives for the bytes given so far, with its checks in its order.
  std::optional<std::string> finish();

 private:
  const Json& file_;
  uint64_t declared_;
  uint64_t wanted_head_;
  std::string head_;
  Sha256 hash_;
  uint64_t total_ = 0;
};

// Whether the file on disk exists, can be read and passes validate_content_bytes against the
// descriptor. Streams the file through the digest instead of holding it whole, keeping only the
// part the structure checks read.
bool file_passes_verification(const Json& file, const std::filesystem::path& path);

}  // namespace tumblora
