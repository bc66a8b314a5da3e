// The start-up load of the toy library over a real content folder holding the files of two sample
// toys: installed.json, then catalog.json (after the part separator). An envelope whose "payload"
// is not a text has it encoded and signed here with the configured key, so that what lies behind
// the signature is reached; a text payload is taken as it is.
#include <filesystem>

#include "content/library_load.hpp"
#include "fuzz_input.hpp"
#include "library_fixtures.hpp"

using namespace tumblora;

namespace {

const tumblora::testing::TestSigner& signer() {
  static const tumblora::testing::TestSigner key(11);
  return key;
}

bool sign_raw_payload(Json& envelope) {
  if (!envelope.is_object()) return false;
  auto payload = envelope.find("payload");
  if (payload == envelope.end() || payload->is_string()) return false;
  envelope = signer().envelope_of(dump_compact(*payload));
  return true;
}

// The document with its raw payloads signed; the bytes as they are when nothing was signed.
std::string prepared(std::string_view text, bool record_list) {
  auto document = parse_json_limited(text);
  if (!document) return std::string(text);
  bool signed_any = false;
  if (record_list && document->is_array()) {
    for (Json& record : *document) {
      if (record.is_object() && record.contains("envelope")) {
        signed_any = sign_raw_payload(record["envelope"]) || signed_any;
      }
    }
  } else if (!record_list) {
    signed_any = sign_raw_payload(*document);
  }
  return signed_any ? dump_compact(*document) : std::string(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzzing::split_parts(fuzzing::as_text(data, size), 2);
  tumblora::testing::LibraryFolder folder(&signer());
  std::filesystem::create_directories(folder.dir());
  folder.put_sample_files(0);
  folder.put_sample_files(1);
  fuzzing::write_file(folder.dir() / "installed.json", prepared(parts[0], true));
  fuzzing::write_file(folder.dir() / "catalog.json", prepared(parts[1], false));
  load_content(folder.content());
  std::lock_guard guard(folder.content().lock);
  if (folder.content().state.installed.size() > kInstallRecordLimit) __builtin_trap();
  return 0;
}
