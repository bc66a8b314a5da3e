/*
 * Builds a two-link certificate chain with OpenSSL and writes it out as PEM files. The self-signed
 * authority comes first, because its name, key and key identifier go into the server certificate.
 * Each step that fails with a check throws, and the smart pointers free the keys and certificates
 * on the way out.
 */
#include "support/test_tls.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace tumblora::testing {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPtr make_key() {
  KeyPtr key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  if (!key) throw std::runtime_error("key generation failed");
  return key;
}

// The context names both certificates because some values are computed: "hash" digests the
// subject's public key, and "keyid" copies the issuer's key identifier. The key must therefore be
// set before this is called, and the issuer must already carry its identifier.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) throw std::runtime_error("certificate extension failed");
  // X509_add_ext stores a copy, so the extension made here is still ours to free.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

CertPtr make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                         long serial, bool authority) {
  CertPtr cert(X509_new(), X509_free);
  // The field counts from zero: 2 means version 3, the one that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Starting an hour in the past tolerates small clock differences; the end is 7 * 24 * 3600 =
  // 604800 seconds ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // A null issuer means self-signed. Pass issuer and issuer_key together or leave both null, or
  // the name and the signature will disagree.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (authority) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    // Clients match the address they connect to against these entries, so the common name alone
    // would not do.
    add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid");
  }
  // Signing comes last because the signature covers all the fields and extensions set above.
  if (!X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256())) {
    throw std::runtime_error("certificate signing failed");
  }
  return cert;
}

// Writes the certificate if there is one, else the private key, unencrypted.
void write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) throw std::runtime_error("cannot write " + path.string());
  const bool ok = cert ? PEM_write_X509(file, cert)
                       : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(file);
  if (!ok) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

TestTls make_test_tls(const std::filesystem::path& folder) {
  KeyPtr ca_key = make_key();
  // Serials 1 and 2 must differ, as both certificates have the same issuer.
  CertPtr ca = make_certificate(ca_key.get(), "Test Authority", nullptr, nullptr, 1, true);
  KeyPtr server_key = make_key();
  CertPtr server = make_certificate(server_key.get(), "127.0.0.1", ca.get(), ca_key.get(), 2, false);
  TestTls tls{folder / "ca.pem", folder / "server.pem", folder / "server-key.pem"};
  write_pem(tls.ca_certificate, ca.get(), nullptr);
  write_pem(tls.server_certificate, server.get(), nullptr);
  write_pem(tls.server_key, nullptr, server_key.get());
  return tls;
}

}  // namespace tumblora::testing
