/*
 * Tests hashing, Base64, Ed25519 and random bytes against published values, against libsodium and
 * against deliberately damaged input. The accepting cases are few; the bulk of the inputs shows
 * what must be refused, since a lax decoder or verifier would let several texts stand for one
 * value. Keys and signatures come from TestSigner, and broken ones are derived from them by small
 * edits. Tests with random input compare two decoders, so they need no fixed expected result.
 */
#include "support/crypto.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "content/content_fixtures.hpp"
#include "support/temp_profile.hpp"

namespace tumblora {
namespace {

using testing::TestSigner;

TEST(Sha256, KnownDigestsInOneGoPiecewiseAndFromAFile) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  std::string data;
  // The pattern repeats after 251 bytes, which does not line up with the 64-byte blocks of
  // SHA-256, so blocks taken in the wrong order would change the digest.
  for (size_t i = 0; i < 3'000'000; ++i) data.push_back(static_cast<char>(i * 7919 % 251));
  const std::string whole = sha256_hex(data);
  Sha256 pieces;
  // Pieces of 1, 4, 13, 40 and 121 bytes and so on start at offsets 0, 1, 5, 18 and 58, so they
  // cut across block borders and leave partial blocks to carry over. The offset must advance by
  // the old step before the step grows. substr shortens the last piece to what is left.
  for (size_t offset = 0, step = 1; offset < data.size(); offset += step, step = step * 3 + 1) {
    pieces.update(std::string_view(data).substr(offset, step));
  }
  EXPECT_EQ(pieces.finish_hex(), whole);

  testing::TempFolder folder;
  testing::write_text(folder.path() / "data.bin", data);
  EXPECT_EQ(sha256_file_hex(folder.path() / "data.bin"), whole);
  // An unreadable file must be told apart from an empty one, which has a digest.
  EXPECT_EQ(sha256_file_hex(folder.path() / "missing.bin"), std::nullopt);
}

TEST(Base64, DecodesOnlyCanonicalPaddedStandardText) {
  struct Case {
    std::string_view text;
    std::optional<std::string> bytes;
  };
  // Each byte string has one accepted text. For "a", Q carries the last two bits and four zero
  // bits; R differs just in the lowest of those four, so YR== would decode to the same byte and is
  // refused.
  const Case cases[] = {
      {"", std::string()},
      {"YQ==", std::string("a")},
      {"YWI=", std::string("ab")},
      {"YWJj", std::string("abc")},
      {"+/+/", std::string("\xfb\xff\xbf", 3)},
      {"YQ", std::nullopt},        // padding missing
      {"YQ=", std::nullopt},       // padding short
      {"YQ===", std::nullopt},     // padding too long
      {"YR==", std::nullopt},      // non-zero trailing bits
      {"YQ==\n", std::nullopt},    // line break after
      {" YQ==", std::nullopt},     // space before
      {"YW Jj", std::nullopt},     // space inside
      {"YW\r\nJj", std::nullopt},  // line break inside
      {"-_-_", std::nullopt},      // URL-safe alphabet
      {"YQ==YQ==", std::nullopt},  // data after padding
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_decode_strict(c.text), c.bytes) << "text: " << c.text;
  }
  for (const std::string bytes : {"", "a", "ab", "abc", "\x00\xff\x10"}) {
    EXPECT_EQ(base64_decode_strict(base64_encode(bytes)), bytes);
  }
}

// libsodium's decoder, called as the program called it before it decoded by table: the reference.
std::optional<std::string> sodium_base64_decode(std::string_view text) {
  // Rounded down to whole groups plus one more group, the buffer is large enough for unpadded
  // lengths too: 5 characters give 6 bytes.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  const int result =
      sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL);
  // When given an end pointer, libsodium reports where it stopped and does not fail on leftover
  // characters, so the position has to be compared as well.
  if (result != 0 || end != text.data() + text.size()) return std::nullopt;
  bytes.resize(length);
  return bytes;
}

TEST(Base64, DecodesExactlyWhatLibsodiumsStrictDecoderDecodes) {
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure.
  ASSERT_GE(sodium_init(), 0);
  // Every text of up to five characters over digits with zero and non-zero low bits and the
  // characters around them, then longer random texts (valid ones with one character changed).
  const std::string_view characters("ABEQ/+=- \0", 10);
  std::vector<std::string> texts{""};
  // Each round extends the texts of the previous length, found between first and last, by each of
  // the ten characters. This makes 111,111 texts with the empty one. The loop uses indexes because
  // push_back may move the vector's storage.
  for (size_t length = 1, first = 0; length <= 5; ++length) {
    const size_t last = texts.size();
    for (size_t i = first; i < last; ++i) {
      for (char c : characters) texts.push_back(texts[i] + c);
    }
    first = last;
  }
  size_t decoded = 0;
  for (const std::string& text : texts) {
    const auto expected = sodium_base64_decode(text);
    ASSERT_EQ(base64_decode_strict(text), expected) << ::testing::PrintToString(text);
    decoded += expected.has_value();
  }
  // Guards against a comparison in which both decoders merely refuse everything.
  EXPECT_GT(decoded, 1000u);
  for (size_t size = 0; size < 300; ++size) {
    std::string text = base64_encode(random_bytes(size));
    ASSERT_EQ(base64_decode_strict(text), sodium_base64_decode(text));
    // An empty text has no character to replace.
    if (text.empty()) continue;
    const size_t at = randombytes_uniform(static_cast<uint32_t>(text.size()));
    // The new character may equal the old one or give another valid text, so the result is
    // compared with libsodium and not expected to be a refusal.
    text[at] = characters[randombytes_uniform(static_cast<uint32_t>(characters.size()))];
    ASSERT_EQ(base64_decode_strict(text), sodium_base64_decode(text)) << text;
  }
}

TEST(Ed25519, VerifiesStrictly) {
  const TestSigner signer(1);
  const TestSigner other(2);
  const std::string message = "the catalogue";
  const std::string signature = signer.sign(message);
  EXPECT_TRUE(ed25519_verify_detached(message, signature, signer.public_key()));
  EXPECT_FALSE(ed25519_verify_detached(message + ".", signature, signer.public_key()));
  EXPECT_FALSE(ed25519_verify_detached(message, signature, other.public_key()));
  // A detached signature has exactly 64 bytes; 63 and 65 are both refused.
  EXPECT_FALSE(ed25519_verify_detached(message, signature.substr(0, 63), signer.public_key()));
  EXPECT_FALSE(ed25519_verify_detached(message, signature + "x", signer.public_key()));

  // S + L (the group order) verifies under lax rules; strict verification refuses it.
  static constexpr unsigned char order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58,
                                              0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
  std::string malleated = signature;
  unsigned carry = 0;
  // S is the second half of the signature, lowest byte first, so the addition runs upwards with a
  // carry: 0xff + 0xed is 0x1ec, which stores 0xec and carries 1. The cast to unsigned char keeps
  // bytes from 0x80 up from turning negative. Both numbers are small enough that nothing is
  // carried out of the last byte.
  for (int i = 0; i < 32; ++i) {
    const unsigned sum = static_cast<unsigned char>(malleated[32 + i]) + order[i] + carry;
    malleated[32 + i] = static_cast<char>(sum & 0xFF);
    carry = sum >> 8;
  }
  EXPECT_FALSE(ed25519_verify_detached(message, malleated, signer.public_key()));

  // The identity point is of small order: refused as a key.
  Ed25519PublicKey identity{};
  // A point is encoded by its y coordinate, lowest byte first, and the identity has y = 1.
  identity[0] = 1;
  EXPECT_FALSE(ed25519_valid_public_key(identity));
  EXPECT_TRUE(ed25519_valid_public_key(signer.public_key()));
}

// This key and the two after it carry the same PEM label as an Ed25519 key, so the label alone
// cannot decide.
constexpr std::string_view kP256Pem = R"(-----BEGIN PUBLIC KEY-----
MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEsBPEFS4FqjATxqFTVWcnP89ganPY
NWALc0FgDS/WyQMpqDbzO6QUsM34vCBSy06UPQk9vikh354FhvDkJxiTnA==
-----END PUBLIC KEY-----
)";
constexpr std::string_view kRsaPem = R"(-----BEGIN PUBLIC KEY-----
MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQCutSw7DQGafRInKnLgsX9quB9t
rDe3mBRSRLOCbKR5fUtHutt/clJ+t18hcXn8Njm/3NM12LaI9cwGziu8FAq9kRh8
z9ZU6S245pj69PUr0z3SBnoBzZdjWq/g//wpr0lZ8we24tUcZaXmFy7SjuZ06dJh
Srk/CKUF5PtEozY/NwIDAQAB
-----END PUBLIC KEY-----
)";
// X25519 keys are 32 bytes long like Ed25519 keys, so the algorithm identifier has to tell them
// apart.
constexpr std::string_view kX25519Pem = R"(-----BEGIN PUBLIC KEY-----
MCowBQYDK2VuAyEAsVrBLN2qbQJrnJ2iGEwsdfr51IQ+QdarND4HXv6EKnQ=
-----END PUBLIC KEY-----
)";

// The search goes on behind the inserted text, so replacing "\n" by "\r\n" does not find its own
// newline again. The text to replace must not be empty, as it would match at each position without
// end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(Ed25519Pem, AcceptsOnlyAnEd25519SubjectPublicKeyInfo) {
  const TestSigner signer(3);
  const std::string pem = signer.public_pem();
  ASSERT_EQ(ed25519_public_key_from_pem(pem), signer.public_key());
  // Surrounding white space and CRLF line ends are fine.
  EXPECT_EQ(ed25519_public_key_from_pem("\n  " + replace_all(pem, "\n", "\r\n") + "\n"),
            signer.public_key());
  EXPECT_EQ(ed25519_public_key_from_pem(replace_all(pem, "\n", " \t\n")), signer.public_key());

  // The base64 line of the key, to build broken documents from.
  const std::string body =
      pem.substr(pem.find('\n') + 1, pem.rfind("-----END") - pem.find('\n') - 2);
  Ed25519PublicKey identity{};
  identity[0] = 1;
  // Correct in form, so its refusal below rests on the key itself.
  const std::string small_order_pem = ed25519_public_key_to_pem(identity);

  // The entries spoil the labels, the line breaks or the Base64 text, or hold another kind of key.
  // The body encodes 44 bytes and so ends in one "="; cutting a character removes that padding,
  // and adding "AAAA" puts data behind it.
  const std::string refused[] = {
      "",
      body,
      replace_all(pem, "PUBLIC KEY", "CERTIFICATE"),
      replace_all(pem, "PUBLIC KEY", "PRIVATE KEY"),
      "-----BEGIN PUBLIC KEY-----" + body + "\n-----END PUBLIC KEY-----",
      "-----BEGIN PUBLIC KEY-----\n" + body + "-----END PUBLIC KEY-----",
      "-----BEGIN PUBLIC KEY----- \n-----END PUBLIC KEY-----",
      replace_all(pem, body, body.substr(0, body.size() - 1)),
      replace_all(pem, body, body + "AAAA"),
      replace_all(pem, body, body + "!"),
      "junk\n" + pem,
      std::string(kP256Pem),
      std::string(kRsaPem),
      std::string(kX25519Pem),
      small_order_pem,
  };
  for (const auto& text : refused) {
    EXPECT_EQ(ed25519_public_key_from_pem(text), std::nullopt) << text;
  }
}

TEST(RandomBytes, AreFreshEachTime) {
  const std::string a = random_bytes(32);
  const std::string b = random_bytes(32);
  EXPECT_EQ(a.size(), 32u);
  // Two equal results of 32 random bytes are too unlikely to make this test fail by chance.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tumblora
