// The updater: checks the update server for a newer release, downloads a release's package and
// verifies its signature, and installs it beside the running version. Every failure is thrown as
// std::runtime_error with its text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "support/http_client.hpp"
#include "support/runtime.hpp"
#include "updates/install_layout.hpp"
#include "updates/minisign.hpp"
#include "updates/update_manifest.hpp"
#include "updates/update_settings.hpp"

namespace tumblora {

// Upper bound of a package's size in bytes (512 MiB).
inline constexpr uint64_t kUpdatePackageLimit = 512ull * 1024 * 1024;

struct UpdaterOptions {
  UpdateSettings settings;
  std::string running_version;
  // A certificate authority to trust besides the system's (tests give their own).
  std::optional<std::filesystem::path> extra_ca_file;
  // Where versions are installed; nothing when this copy cannot update itself.
  std::optional<InstallLayout> layout;
};

// Called after each received chunk with its length and the announced total length, if any.
using ChunkCallback = std::function<void(uint64_t chunk_length, std::optional<uint64_t> total)>;

class Updater {
 public:
  // Makes an updater; throws when the public key cannot be used.
  explicit Updater(const UpdaterOptions& options);

  // A strictly newer release, or nothing when the server has none (204, or a version that is not
  // newer than the running one).
  asio::awaitable<std::optional<UpdateRelease>> check() const;

  // The whole package, after its signature held against the public key.
  asio::awaitable<std::string> download(const UpdateRelease& release, ChunkCallback on_chunk) const;

  // Unpacks the package beside the running version as the release's version (not yet the
  // current one); gives the new version's program to start.
  asio::awaitable<std::filesystem::path> install(const UpdateRelease& release,
                                                 std::string package) const;

 private:
  UpdaterOptions options_;
  MinisignPublicKey key_;
  HttpClient client_;
};

// "Tumblora/<running version>", the agent string of update requests.
std::string updater_user_agent(const std::string& running_version);

// The standard reason phrase of an HTTP status ("Not Found"), or "" for an unknown one.
std::string_view http_reason_phrase(long status);

}  // namespace tumblora
