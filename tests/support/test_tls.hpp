// A certificate authority and a server certificate for 127.0.0.1, made afresh at test time, so
// HTTPS tests trust only what the test itself created.
#pragma once

#include <filesystem>

namespace tumblora::testing {

struct TestTls {
  std::filesystem::path ca_certificate;      // PEM: give it to the client as the trusted authority
  std::filesystem::path server_certificate;  // PEM, signed by the authority, for 127.0.0.1
  std::filesystem::path server_key;          // PEM private key of the server certificate
};

// Writes the three files into `folder`.
TestTls make_test_tls(const std::filesystem::path& folder);

}  // namespace tumblora::testing
