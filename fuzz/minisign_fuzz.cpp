// Minisign keys and signatures as the updater reads them (base64 of the key or signature file).
// The first byte picks: 0 a public key, 1 a signature over a fixed package, 2 the same with the
// setting's base64 given as is. For 0 and 1 this harness base64-encodes the file text, so that the
// lines inside are what gets mutated.
#include "fuzz_input.hpp"
#include "support/crypto.hpp"
#include "update_fixtures.hpp"
#include "updates/minisign.hpp"

using namespace tumblora;

namespace {

constexpr std::string_view kPackage = "package bytes";

const MinisignPublicKey& trusted_key() {
  static const MinisignPublicKey key = [] {
    const update_testing::SigningKey signing(21, {1, 2, 3, 4, 5, 6, 7, 8});
    return *parse_minisign_public_key(signing.public_key_setting()).key;
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzzing::as_text(data + 1, size - 1);
  const std::string encoded = data[0] == 2 ? std::string(rest) : base64_encode(rest);
  if (data[0] == 0) {
    const ParsedPublicKey parsed = parse_minisign_public_key(encoded);
    if (parsed.key.has_value() == !parsed.error.empty()) __builtin_trap();
    return 0;
  }
  verify_minisign(kPackage, encoded, trusted_key());
  return 0;
}
