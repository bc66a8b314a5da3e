// Minisign keys and signatures as the updater reads them (base64 of the key or signature file),
// and the binding of a release to its signature's trusted comment. The first byte picks:
//   0  a public key;
//   1  a signature over a fixed package, for a fixed release; 2 the same with the setting's
//      base64 given as is (for 0 and 1 this harness base64-encodes the file text, so that the
//      lines inside are what gets mutated);
//   3  a release this harness signs itself ("ED"; 4: "Ed"): the rest is its trusted comment, its
//      version and its address, so that the comment check is reached with any comment.
// Each signature goes through both of the updater's checks: the check's (the comment's signature,
// then the binding) and the download's (the package's signature too, then the binding).
#include "fuzz_input.hpp"
#include "support/crypto.hpp"
#include "update_fixtures.hpp"
#include "updates/minisign.hpp"
#include "updates/release_binding.hpp"

using namespace tumblora;

namespace {

constexpr std::string_view kPackage = "package bytes";

const update_testing::SigningKey& signing_key() {
  static const update_testing::SigningKey key(21, {1, 2, 3, 4, 5, 6, 7, 8});
  return key;
}

const MinisignPublicKey& trusted_key() {
  static const MinisignPublicKey key =
      *parse_minisign_public_key(signing_key().public_key_setting()).key;
  return key;
}

// Whether the comment holds `name:value` as one whole tab-separated field.
bool has_field(std::string_view comment, std::string_view name, std::string_view value) {
  const std::string wanted = std::string(name) + ":" + std::string(value);
  size_t start = 0;
  while (true) {
    const size_t tab = comment.find('\t', start);
    if (comment.substr(start, tab - start) == wanted) return true;
    if (tab == std::string_view::npos) return false;
    start = tab + 1;
  }
}

struct Outcome {
  std::optional<std::string> error;
  std::string comment;
};

// The updater's check: the comment's signature, then the binding.
Outcome check_release(const UpdateRelease& release) {
  Outcome outcome;
  outcome.error = verify_minisign_comment(release.signature, trusted_key(), &outcome.comment);
  if (!outcome.error) outcome.error = release_binding_failure(release, outcome.comment);
  return outcome;
}

// The updater's download: the package's signature with the comment's, then the binding.
Outcome check_download(const UpdateRelease& release) {
  Outcome outcome;
  outcome.error = verify_minisign(kPackage, release.signature, trusted_key(), &outcome.comment);
  if (!outcome.error) outcome.error = release_binding_failure(release, outcome.comment);
  return outcome;
}

void check_signature(const UpdateRelease& release) {
  const Outcome checked = check_release(release);
  const Outcome downloaded = check_download(release);
  // The download's check covers the release check's: what it accepts, the check accepted.
  if (!downloaded.error && (checked.error || checked.comment != downloaded.comment)) {
    __builtin_trap();
  }
  if (checked.error) return;
  // An accepted release is named, field for field, by the comment that was signed.
  const std::string file = package_file_name(release.url);
  if (file.find_first_of("/?#") != std::string::npos) __builtin_trap();
  if (!has_field(checked.comment, "version", release.version) ||
      !has_field(checked.comment, "file", file)) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzzing::as_text(data + 1, size - 1);
  if (data[0] == 0) {
    const ParsedPublicKey parsed = parse_minisign_public_key(base64_encode(rest));
    if (parsed.key.has_value() == !parsed.error.empty()) __builtin_trap();
    return 0;
  }
  if (data[0] == 3 || data[0] == 4) {
    const auto parts = fuzzing::split_parts(rest, 3);
    const std::string comment(parts[0]);
    UpdateRelease release{.version = std::string(parts[1]), .url = std::string(parts[2])};
    release.signature = signing_key().sign(kPackage, data[0] == 3, comment);
    check_signature(release);
    // A comment that fits on its line is read back as it was signed.
    if (comment.find('\n') == std::string::npos && !comment.ends_with('\r')) {
      const Outcome downloaded = check_download(release);
      if (downloaded.comment != comment) __builtin_trap();
    }
    return 0;
  }
  UpdateRelease release{.version = "0.4.0", .url = "https://updates.example.test/tumblora.tar.gz"};
  release.signature = data[0] == 2 ? std::string(rest) : base64_encode(rest);
  check_signature(release);
  return 0;
}
