/*
 * Checks how a signed catalogue travels from envelope to accepted toys, and which error text each
 * kind of damage gives. A test signer with a fixed seed wraps a sample catalogue, a case changes
 * one thing before or after signing, and parse_catalog gets the result with the signer's public
 * key. Changes made after signing exercise the envelope and signature checks, while changes made
 * before it reach the format checks and the toy filter. The later tests call the manifest, file
 * descriptor and file list functions directly, with no signing involved.
 */
#include "content/signed_catalog.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "content/content_fixtures.hpp"

namespace tumblora {
namespace {

using testing::catalog_of;
using testing::sample_manifest;
using testing::TestSigner;

// Gives the raw bytes behind a base64 field so a case can alter them and encode them again. The
// decoded result is used unchecked, so the field must hold strict base64.
std::string decoded(const Json& envelope, std::string_view key) {
  return *base64_decode_strict(envelope[std::string(key)].get<std::string>());
}

TEST(SignedCatalog, EachTamperingGivesItsText) {
  const TestSigner signer(11);
  // A different seed gives a different key, so this signer's envelopes are properly formed but do
  // not verify under the first signer's public key.
  const TestSigner stranger(12);
  const Json catalog = catalog_of(Json::array({sample_manifest("comet")}));
  const Json good = signer.envelope(catalog);

  using Tamper = std::function<Json()>;
  // Encodes the altered bytes properly and keeps the old signature, so the envelope passes as well
  // formed and fails only at verification.
  const auto with_payload_bytes = [&](std::string bytes) {
    Json envelope = good;
    envelope["payload"] = base64_encode(bytes);
    return envelope;
  };
  // Takes bytes of whatever length: 64 altered bytes reach verification, while 63 or 65 are
  // already refused as malformed.
  const auto with_signature_bytes = [&](std::string bytes) {
    Json envelope = good;
    envelope["signature"] = base64_encode(bytes);
    return envelope;
  };
  // Applies the change before signing, so the signature is valid and the refusal can come only
  // from the catalogue's content.
  const auto signed_catalog = [&](std::function<void(Json&)> change) {
    Json changed = catalog;
    change(changed);
    return signer.envelope(changed);
  };
  // The envelope is a function, so each one is built only when the loop below reaches its case.
  struct Case {
    std::string_view name;
    Tamper envelope;
    std::string_view error;
  };
  // The three error texts follow three stages: the envelope's form, its signature, then the
  // payload's content. In the last group every payload is correctly signed. The 200,000 nested
  // brackets must give an ordinary error rather than exhaust the stack, and the text before the
  // NUL is a valid catalogue, so the parser has to look at the full length. A schemaVersion of 2.0
  // or "2" is refused as well: the number's type counts, not just its value.
  const Case cases[] = {
      {"payload byte",
       [&] {
         std::string payload = decoded(good, "payload");
         payload[10] ^= 0x01;
         return with_payload_bytes(payload);
       },
       kCatalogSignatureFailed},
      {"signature byte",
       [&] {
         std::string signature = decoded(good, "signature");
         signature[40] ^= 0x01;
         return with_signature_bytes(signature);
       },
       kCatalogSignatureFailed},
      {"other key", [&] { return stranger.envelope(catalog); }, kCatalogSignatureFailed},
      {"signature without padding",
       [&] {
         Json envelope = good;
         std::string text = envelope["signature"];
         // 64 bytes encode to 88 characters ending in "==", so cutting at the first '=' leaves 86.
         // The same bytes could still be recovered from them, but the strict decoder insists on
         // the padding.
         envelope["signature"] = text.substr(0, text.find('='));
         return envelope;
       },
       kMalformedSignedCatalog},
      {"63-byte signature",
       [&] { return with_signature_bytes(decoded(good, "signature").substr(0, 63)); },
       kMalformedSignedCatalog},
      {"65-byte signature", [&] { return with_signature_bytes(decoded(good, "signature") + "x"); },
       kMalformedSignedCatalog},
      {"line break in payload",
       [&] {
         Json envelope = good;
         std::string text = envelope["payload"];
         // Eight characters are two whole base64 groups, so a decoder that skips line breaks would
         // get the signed bytes back and the signature would verify. Strict decoding refuses the
         // text before that.
         envelope["payload"] = text.substr(0, 8) + "\n" + text.substr(8);
         return envelope;
       },
       kMalformedSignedCatalog},
      {"trailing space in signature",
       [&] {
         Json envelope = good;
         envelope["signature"] = envelope["signature"].get<std::string>() + " ";
         return envelope;
       },
       kMalformedSignedCatalog},
      {"payload not a string",
       [&] {
         Json envelope = good;
         // The payload must be base64 text; the catalogue itself as a nested object is not
         // accepted in its place.
         envelope["payload"] = catalog;
         return envelope;
       },
       kMalformedSignedCatalog},
      {"no signature",
       [&] {
         Json envelope = good;
         envelope.erase("signature");
         return envelope;
       },
       kMalformedSignedCatalog},
      {"not an object", [&] { return Json::array({good}); }, kMalformedSignedCatalog},
      {"payload not JSON", [&] { return signer.envelope_of("{\"release\":"); },
       kUnsupportedCatalogFormat},
      {"payload of hostile nesting",
       [&] { return signer.envelope_of(std::string(200'000, '[') + std::string(200'000, ']')); },
       kUnsupportedCatalogFormat},
      {"payload with bytes after a NUL",
       [&] { return signer.envelope_of(dump_compact(catalog) + std::string(1, '\0') + "junk"); },
       kUnsupportedCatalogFormat},
      {"payload not UTF-8", [&] { return signer.envelope_of("{\"toys\":\"\xc0\"}"); },
       kUnsupportedCatalogFormat},
      {"schemaVersion 2.0",
       [&] { return signed_catalog([](Json& c) { c["schemaVersion"] = 2.0; }); },
       kUnsupportedCatalogFormat},
      {"schemaVersion 1", [&] { return signed_catalog([](Json& c) { c["schemaVersion"] = 1; }); },
       kUnsupportedCatalogFormat},
      {"schemaVersion 3", [&] { return signed_catalog([](Json& c) { c["schemaVersion"] = 3; }); },
       kUnsupportedCatalogFormat},
      {"schemaVersion text",
       [&] { return signed_catalog([](Json& c) { c["schemaVersion"] = "2"; }); },
       kUnsupportedCatalogFormat},
      {"release 0", [&] { return signed_catalog([](Json& c) { c["release"] = 0; }); },
       kUnsupportedCatalogFormat},
      {"release -1", [&] { return signed_catalog([](Json& c) { c["release"] = -1; }); },
       kUnsupportedCatalogFormat},
      {"release 1.5", [&] { return signed_catalog([](Json& c) { c["release"] = 1.5; }); },
       kUnsupportedCatalogFormat},
      {"no release", [&] { return signed_catalog([](Json& c) { c.erase("release"); }); },
       kUnsupportedCatalogFormat},
      {"toys an object",
       [&] { return signed_catalog([](Json& c) { c["toys"] = Json::object(); }); },
       kUnsupportedCatalogFormat},
  };
  // Every case is checked against the first signer's key, the stranger's envelope included.
  for (const auto& c : cases) {
    const auto result = parse_catalog(c.envelope(), signer.public_key());
    EXPECT_FALSE(result) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
  }

  // The untouched envelope is accepted, which shows that each refusal above comes from the one
  // change its case makes.
  const auto accepted = parse_catalog(good, signer.public_key());
  ASSERT_TRUE(accepted) << accepted.error;
  EXPECT_TRUE(json_strict_equal(*accepted.value, catalog));
}

TEST(SignedCatalog, VerifyOnlyChecksTheSignatureAndJson) {
  const TestSigner signer(11);
  // An array has no schemaVersion, release or toys, yet it passes here: those checks belong to
  // parse_catalog.
  const auto result = verify_signed_catalog(signer.envelope_of("[1,2]"), signer.public_key());
  ASSERT_TRUE(result);
  EXPECT_EQ(dump_compact(*result.value), "[1,2]");
}

TEST(SignedCatalog, PayloadLengthLimit) {
  const TestSigner signer(11);
  // 1,572,864 payload bytes encode to exactly 2,097,152 base64 characters.
  Json catalog = catalog_of(Json::array());
  // The filler is measured empty first, so base already counts its key, quotes and comma. Each 'x'
  // then adds exactly one byte, as it needs no escaping, and the payload comes to 1,572,864 bytes.
  // That is 524,288 groups of three, so the base64 text needs no padding.
  catalog["filler"] = "";
  const size_t base = dump_compact(catalog).size();
  catalog["filler"] = std::string(1'572'864 - base, 'x');
  const Json at_limit = signer.envelope(catalog);
  // Stops the test if the payload is not exactly at the limit, as the checks after it would then
  // prove nothing.
  ASSERT_EQ(at_limit["payload"].get<std::string>().size(), kSignedPayloadLimit);
  const auto accepted = parse_catalog(at_limit, signer.public_key());
  ASSERT_TRUE(accepted) << accepted.error;
  EXPECT_EQ((*accepted.value)["filler"].get<std::string>().size(), 1'572'864 - base);

  Json past_limit = at_limit;
  past_limit["payload"] = at_limit["payload"].get<std::string>() + "A";
  EXPECT_EQ(parse_catalog(past_limit, signer.public_key()).error, kMalformedSignedCatalog);
}

// Keeps the catalogue's order, so comparisons cover the order of the toys as well as which were
// kept.
std::vector<std::string> ids_of(const Json& catalog) {
  std::vector<std::string> ids;
  for (const Json& toy : catalog["toys"]) ids.push_back(toy["id"]);
  return ids;
}

TEST(SignedCatalog, ToyFilter) {
  const TestSigner signer(11);
  // Signs a catalogue of the given toys and returns what parse_catalog keeps. The unknown "notes"
  // key and release 7 are checked on each call, so every filter case also shows that dropping toys
  // neither refuses the catalogue nor touches its other keys. EXPECT is used because ASSERT cannot
  // return from a lambda that yields a value.
  const auto accept = [&](const Json& toys) {
    Json catalog = catalog_of(toys, 7);
    catalog["notes"] = {{"kept", true}};
    auto result = parse_catalog(signer.envelope(catalog), signer.public_key());
    EXPECT_TRUE(result) << result.error;
    EXPECT_EQ(dump_compact((*result.value)["notes"]), R"({"kept":true})");
    EXPECT_EQ((*result.value)["release"], 7);
    return *result.value;
  };

  Json invalid = sample_manifest("broken");
  // Versions start at 1, so this single change makes the toy invalid.
  invalid["version"] = 0;

  // Only the first 128 elements count, before any is dropped.
  Json many = Json::array();
  for (int i = 0; i < 128; ++i) many.push_back(invalid);
  // The 72 valid toys sit at positions 128 to 199, past the cut. If invalid toys were dropped
  // before counting, all 72 would be kept.
  for (int i = 0; i < 72; ++i) many.push_back(sample_manifest("late-" + std::to_string(i)));
  EXPECT_TRUE(accept(many)["toys"].empty());

  Json valid = Json::array();
  // Of toy-0 to toy-129, the last two fall past the cut.
  for (int i = 0; i < 130; ++i) valid.push_back(sample_manifest("toy-" + std::to_string(i)));
  const auto kept = ids_of(accept(valid));
  ASSERT_EQ(kept.size(), 128u);
  EXPECT_EQ(kept.back(), "toy-127");

  // Repeated ids: the first valid one wins, an invalid one leaves no trace.
  Json first_invalid = sample_manifest("twin");
  // An empty name makes this toy invalid, so it must not claim the id "twin" and shut out the
  // valid one after it.
  first_invalid["name"] = "";
  Json second = sample_manifest("twin");
  second["name"] = "Second";
  Json third = sample_manifest("twin");
  third["name"] = "Third";
  const Json twins = accept(Json::array({first_invalid, second, third}));
  ASSERT_EQ(twins["toys"].size(), 1u);
  EXPECT_EQ(twins["toys"][0]["name"], "Second");

  // Built-in and retired ids are reserved.
  const Json reserved = accept(Json::array({sample_manifest("spinner"), sample_manifest("ball"),
                                            sample_manifest("panic-key"), sample_manifest("knob"),
                                            sample_manifest("comet")}));
  // The four reserved ids drop out one by one while the rest of the catalogue stays usable.
  EXPECT_EQ(ids_of(reserved), std::vector<std::string>{"comet"});

  // Kept toys are unchanged, unknown keys included.
  Json rich = sample_manifest("rich");
  rich["discovery"] = {
      {"aliases", {"shiny"}}, {"intentIds", {"spin"}}, {"descriptorIds", Json::array()}};
  rich["minApp"] = "0.3.0";
  rich["settings"] = {{"arms", 3}};
  EXPECT_TRUE(json_strict_equal(accept(Json::array({rich}))["toys"][0], rich));
}

TEST(ToyManifest, Rules) {
  using Change = std::function<void(Json&)>;
  struct Case {
    std::string_view name;
    Change change;
    bool valid;
  };
  const std::string preset_png = testing::png_bytes(8, 8);
  const Json preset = testing::content_file(preset_png, "png");
  // Counts letters rather than bytes: "é" takes two bytes in UTF-8, so 60 of them make 120 bytes
  // and are still a valid name. The name limit is therefore one of letters.
  const auto name_of = [](int letters, std::string_view letter) {
    std::string text;
    for (int i = 0; i < letters; ++i) text += letter;
    return text;
  };
  // Limits come in pairs, the last accepted value and the first refused one: 64 and 65 for the id,
  // 60 and 61 for the name, 80 and 81 for the subtitle, 400 and 401 for the description. A
  // behavior only has to be a slug, known or not, and a version may go up to the largest 64-bit
  // number but must be an integer, so 1.0 is refused.
  const Case cases[] = {
      {"as built", [](Json&) {}, true},
      {"not an object", [](Json& t) { t = Json::array(); }, false},
      {"id with a capital", [](Json& t) { t["id"] = "Comet"; }, false},
      {"id with double hyphen", [](Json& t) { t["id"] = "co--met"; }, false},
      {"id of 65 bytes", [&](Json& t) { t["id"] = name_of(65, "a"); }, false},
      {"id of 64 bytes", [&](Json& t) { t["id"] = name_of(64, "a"); }, true},
      {"behavior not a slug", [](Json& t) { t["behavior"] = "Spinner"; }, false},
      {"behavior unknown but a slug", [](Json& t) { t["behavior"] = "spinners"; }, true},
      {"family missing", [](Json& t) { t.erase("family"); }, false},
      {"name of 60 multi-byte letters", [&](Json& t) { t["name"] = name_of(60, "é"); }, true},
      {"name of 61 letters", [&](Json& t) { t["name"] = name_of(61, "é"); }, false},
      {"empty name", [](Json& t) { t["name"] = ""; }, false},
      {"subtitle of 80", [&](Json& t) { t["subtitle"] = name_of(80, "s"); }, true},
      {"subtitle of 81", [&](Json& t) { t["subtitle"] = name_of(81, "s"); }, false},
      {"description of 400", [&](Json& t) { t["description"] = name_of(400, "d"); }, true},
      {"description of 401", [&](Json& t) { t["description"] = name_of(401, "d"); }, false},
      {"version 0", [](Json& t) { t["version"] = 0; }, false},
      {"version 1.0", [](Json& t) { t["version"] = 1.0; }, false},
      {"version huge", [](Json& t) { t["version"] = UINT64_MAX; }, true},
      {"minApp valid", [](Json& t) { t["minApp"] = "1.10.0"; }, true},
      {"minApp of two numbers", [](Json& t) { t["minApp"] = "1.10"; }, false},
      {"minApp null", [](Json& t) { t["minApp"] = nullptr; }, false},
      {"settings null", [](Json& t) { t["settings"] = nullptr; }, false},
      {"settings object", [](Json& t) { t["settings"] = Json::object(); }, true},
      {"appearance array", [](Json& t) { t["appearance"] = Json::array(); }, false},
      {"defaults object",
       [](Json& t) {
         t["defaults"] = {{"arms", 4}};
       },
       true},
      {"defaults text", [](Json& t) { t["defaults"] = "arms"; }, false},
      {"no files", [](Json& t) { t.erase("files"); }, false},
      {"no presets", [](Json& t) { t["files"].erase("presets"); }, false},
      {"no preview", [](Json& t) { t["files"].erase("preview"); }, false},
      {"model named as png", [](Json& t) { t["files"]["model"] = t["files"]["preview"]; }, false},
      {"16 presets",
       [&](Json& t) {
         // The keys p0 to p15 share one descriptor, so only the number of keys is tested, and
         // presets may point at the same file.
         for (int i = 0; i < 16; ++i) t["files"]["presets"]["p" + std::to_string(i)] = preset;
       },
       true},
      {"17 presets",
       [&](Json& t) {
         for (int i = 0; i < 17; ++i) t["files"]["presets"]["p" + std::to_string(i)] = preset;
       },
       false},
      {"preset key with a capital", [&](Json& t) { t["files"]["presets"]["Star"] = preset; },
       false},
      {"preset not an image", [&](Json& t) { t["files"]["presets"]["star"] = t["files"]["model"]; },
       false},
      {"unknown keys pass", [](Json& t) { t["discovery"] = 5; }, true},
  };
  // Each case starts from a fresh manifest, so changes do not add up and a refusal belongs to the
  // one change made.
  for (const auto& c : cases) {
    Json toy = sample_manifest("comet");
    c.change(toy);
    EXPECT_EQ(validate_manifest(toy), c.valid) << c.name;
  }
}

TEST(ContentFile, Rules) {
  const std::string digest(64, 'a');
  // Takes every field as Json, so a case can pass a value of the wrong kind, such as 10.0 for the
  // byte count.
  const auto file = [&](Json sha256, Json path, Json bytes) {
    return Json{{"sha256", sha256}, {"path", path}, {"bytes", bytes}};
  };
  // A valid path is fixed entirely by the digest and the extension: "files/", the 64 digits, a dot
  // and the extension.
  const std::string path = "files/" + digest + ".png";
  struct Case {
    std::string_view name;
    Json descriptor;
    bool valid;
  };
  // The cases with a bad digest build the path from that same digest, so path and digest agree and
  // only the digest's own form can be refused. Images may have 1 to 1,048,576 bytes.
  const Case cases[] = {
      {"valid", file(digest, path, 1), true},
      {"at the limit", file(digest, path, 1'048'576), true},
      {"past the limit", file(digest, path, 1'048'577), false},
      {"zero bytes", file(digest, path, 0), false},
      {"fractional bytes", file(digest, path, 10.0), false},
      {"negative bytes", file(digest, path, -5), false},
      {"upper-case digest", file(std::string(64, 'A'), "files/" + std::string(64, 'A') + ".png", 1),
       false},
      {"63 digits", file(digest.substr(1), "files/" + digest.substr(1) + ".png", 1), false},
      {"non-hex digit", file(std::string(64, 'g'), "files/" + std::string(64, 'g') + ".png", 1),
       false},
      {"path of another digest", file(digest, "files/" + std::string(64, 'b') + ".png", 1), false},
      {"path with jpg", file(digest, "files/" + digest + ".jpg", 1), false},
      {"path without folder", file(digest, digest + ".png", 1), false},
      {"missing sha256", Json{{"path", path}, {"bytes", 1}}, false},
      {"not an object", Json::array({digest, path, 1}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_content_file(c.descriptor, "png", kImageByteLimit), c.valid) << c.name;
  }
  // Extension and limit come from the caller: with "glb" and the model limit, 33,554,432 bytes
  // pass and one more does not.
  EXPECT_TRUE(check_content_file(file(digest, "files/" + digest + ".glb", 33'554'432), "glb",
                                 kModelByteLimit));
  EXPECT_FALSE(check_content_file(file(digest, "files/" + digest + ".glb", 33'554'433), "glb",
                                  kModelByteLimit));
}

TEST(ToyFiles, ModelPreviewThenPresetsByKey) {
  Json toy = sample_manifest("comet");
  // The contents need not be real images, since only descriptors are compared; different contents
  // give different digests, which lets the checks below tell the two apart.
  const Json b = testing::content_file("b", "png");
  const Json a = testing::content_file("a", "png");
  // "zeta" is written first, yet "alpha" must come out first, at index 2.
  toy["files"]["presets"] = {{"zeta", b}, {"alpha", a}};
  const auto files = toy_files(toy);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0], toy["files"]["model"]);
  EXPECT_EQ(files[1], toy["files"]["preview"]);
  EXPECT_EQ(files[2], a);
  EXPECT_EQ(files[3], b);

  // A manifest without files still gives two entries, both null, so callers can read indexes 0 and
  // 1 without checking the size but must be ready for null.
  const auto bare = toy_files(Json{{"id", "x"}});
  ASSERT_EQ(bare.size(), 2u);
  EXPECT_TRUE(bare[0].is_null() && bare[1].is_null());
}

}  // namespace
}  // namespace tumblora
