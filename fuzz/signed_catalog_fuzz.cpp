// The signed catalogue as a refresh takes it: the envelope's JSON text, its signature, the
// catalogue's rules, then each accepted toy's manifest, support rule and file list. The first byte
// picks the form: 0 the envelope text as it arrives; otherwise the rest is a payload that this
// harness signs, so that the catalogue rules behind the signature are reached.
#include "content/signed_catalog.hpp"
#include "content/version.hpp"
#include "content_fixtures.hpp"
#include "fuzz_input.hpp"

using namespace tumblora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const tumblora::testing::TestSigner signer(11);
  const std::string_view rest = fuzzing::as_text(data + 1, size - 1);
  std::optional<Json> envelope =
      data[0] == 0 ? parse_json_limited(rest) : std::optional<Json>(signer.envelope_of(rest));
  if (!envelope) return 0;
  const auto catalog = parse_catalog(*envelope, signer.public_key());
  if (!catalog) return 0;
  const Version app{1, 0, 0};
  for (const Json& toy : (*catalog.value)["toys"]) {
    if (!validate_manifest(toy)) __builtin_trap();  // the catalogue keeps only valid manifests
    toy_supported(app, toy);
    toy_files(toy);
  }
  return 0;
}
