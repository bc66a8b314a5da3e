// Minisign keys and signatures: both signature forms, key ids, the trusted comment, and malformed
// files.
#include <gtest/gtest.h>

#include "support/crypto.hpp"
#include "update_fixtures.hpp"
#include "updates/minisign.hpp"

namespace tumblora::update_testing {
namespace {

// Signs one fixed message with test keys and checks that the public key parser and the verifier
// accept well-formed input and answer each malformed one with an exact error text. A SigningKey
// gives the public key setting and the signature, both base64 of a small text file. To break one
// detail, a test opens a good signature with decoded_lines, swaps a line and packs the four again.
// verify_minisign returns no value on success and the error text otherwise, so tests compare its
// result with std::nullopt or with a text.
const std::string kPackage = "the bytes of an update package";

// The expectation is not fatal: if the key does not parse, the failure is recorded with the
// parser's error and the test goes on with a default key.
MinisignPublicKey parsed_key(const SigningKey& key) {
  auto parsed = parse_minisign_public_key(key.public_key_setting());
  EXPECT_TRUE(parsed.key) << parsed.error;
  return parsed.key.value_or(MinisignPublicKey{});
}

// A signature file from its four lines.
std::string signature_lines(const std::string& first, const std::string& second,
                            const std::string& third, const std::string& fourth) {
  return base64_encode(first + "\n" + second + "\n" + third + "\n" + fourth + "\n");
}

// Undoes signature_lines. The decoded text must end with a newline: without one, find gives npos,
// end + 1 wraps to 0 and the loop starts over.
std::vector<std::string> decoded_lines(const std::string& encoded) {
  std::vector<std::string> lines;
  const std::string text = base64_decode_strict(encoded).value();
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The comment line has 56 bytes with its newline. The key line encodes 2 + 8 + 32 = 42 bytes as 56
// characters and a newline, 57. Base64 turns these 113 bytes into 38 groups of 4, which is 152.
TEST(UpdateMinisign, PublicKeySettingIsOneLineOf152Characters) {
  const SigningKey key(7, {1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(key.public_key_setting().size(), 152u);
  const auto parsed = parse_minisign_public_key(key.public_key_setting());
  ASSERT_TRUE(parsed.key);
  EXPECT_EQ(parsed.key->key_id, (MinisignKeyId{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(UpdateMinisign, MalformedPublicKeysAreRefused) {
  const std::string comment = "untrusted comment: minisign public key 0807060504030201\n";
  // Algorithm, key id and key, 42 bytes in all. The filler bytes do not matter, because both cases
  // that use this line fail over the comment line.
  const std::string good_line = base64_encode("Ed" + std::string(8, 'k') + std::string(32, 'p'));
  const struct {
    const char* name;
    std::string setting;
    const char* error;
  } cases[] = {
      {"not base64", "not base64!", "the public key is not valid base64"},
      {"empty", "", "the public key is not a minisign public-key file"},
      {"key line only", base64_encode(good_line + "\n"),
       "the public key is not a minisign public-key file"},
      {"no comment prefix", base64_encode("comment\n" + good_line + "\n"),
       "the public key is not a minisign public-key file"},
      {"short key line", base64_encode(comment + base64_encode("Ed" + std::string(39, 'k')) + "\n"),
       "the public key line is malformed"},
      {"other algorithm",
       base64_encode(comment + base64_encode("EX" + std::string(40, 'k')) + "\n"),
       "the public key's algorithm is not Ed25519"},
  };
  // Each case is meant to fail one check only: "Ed" with 39 bytes is one byte short of 42, while
  // "EX" with 40 has the right length and differs in the algorithm alone.
  for (const auto& item : cases) {
    const auto parsed = parse_minisign_public_key(item.setting);
    EXPECT_FALSE(parsed.key) << item.name;
    EXPECT_EQ(parsed.error, item.error) << item.name;
  }
}

TEST(UpdateMinisign, BothSignatureFormsVerify) {
  const SigningKey key(7, {1, 2, 3, 4, 5, 6, 7, 8});
  // "ED" signs a hash of the message and "Ed" the message itself, so the verifier has to choose by
  // the signature's algorithm bytes.
  for (bool prehashed : {true, false}) {
    EXPECT_EQ(verify_minisign(kPackage, key.sign(kPackage, prehashed), parsed_key(key)),
              std::nullopt)
        << (prehashed ? "ED" : "Ed");
  }
}

TEST(UpdateMinisign, FailedChecksGiveTheirTexts) {
  // other_id differs from this key only in its id and is stopped by the id comparison.
  // other_key_same_id passes that comparison, so only the signature check can refuse it.
  const SigningKey key(7, {1, 2, 3, 4, 5, 6, 7, 8});
  const SigningKey other_id(7, {9, 9, 9, 9, 9, 9, 9, 9});
  const SigningKey other_key_same_id(8, {1, 2, 3, 4, 5, 6, 7, 8});
  const auto good = decoded_lines(key.sign(kPackage));
  // The second line holds the algorithm, key id and signature. Replacing just the first two bytes
  // keeps length and id valid, so the algorithm is all that can be refused.
  std::string unknown_algorithm_line = base64_decode_strict(good[1]).value();
  unknown_algorithm_line.replace(0, 2, "EX");

  const struct {
    const char* name;
    std::string message;
    std::string signature;
    const char* error;
  } cases[] = {
      {"other bytes, prehashed", kPackage + "!", key.sign(kPackage, true),
       "the signature does not match the update package"},
      {"other bytes, legacy", kPackage + "!", key.sign(kPackage, false),
       "the signature does not match the update package"},
      {"wrong key id", kPackage, other_id.sign(kPackage),
       "the signature was made with a different key"},
      {"other key with the same id", kPackage, other_key_same_id.sign(kPackage),
       "the signature does not match the update package"},
      {"forged trusted comment", kPackage, key.sign_with_forged_comment(kPackage),
       "the trusted comment's signature does not match"},
      {"unknown algorithm", kPackage,
       signature_lines(good[0], base64_encode(unknown_algorithm_line), good[2], good[3]),
       "the signature's algorithm is not supported"},
      {"not base64", kPackage, "%%%", "the signature is not valid base64"},
      {"three lines", kPackage, base64_encode(good[0] + "\n" + good[1] + "\n" + good[2] + "\n"),
       "the signature is not a minisign signature file"},
      {"no trusted comment prefix", kPackage,
       signature_lines(good[0], good[1], "comment: x", good[3]),
       "the signature is not a minisign signature file"},
      {"short signature line", kPackage,
       signature_lines(good[0], base64_encode("ED12345678"), good[2], good[3]),
       "the signature line is malformed"},
      {"short global signature", kPackage,
       signature_lines(good[0], good[1], good[2], base64_encode("short")),
       "the trusted comment's signature line is malformed"},
  };
  for (const auto& item : cases) {
    // A signature that verifies gives std::nullopt, which equals no text, so a wrongly accepted
    // case fails here too.
    EXPECT_EQ(verify_minisign(item.message, item.signature, parsed_key(key)), item.error)
        << item.name;
  }
}

TEST(UpdateMinisign, CarriageReturnLineEndsAreAccepted) {
  const SigningKey key(7, {1, 2, 3, 4, 5, 6, 7, 8});
  const auto lines = decoded_lines(key.sign(kPackage));
  // The trusted comment is itself signed, so the carriage return has to be dropped from that line
  // before its signature is checked; left in, it would count as a changed comment.
  const std::string crlf =
      base64_encode(lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n" + lines[3] + "\r\n");
  EXPECT_EQ(verify_minisign(kPackage, crlf, parsed_key(key)), std::nullopt);
}

}  // namespace
}  // namespace tumblora::update_testing
