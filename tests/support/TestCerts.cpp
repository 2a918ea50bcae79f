/*
 * Builds a throwaway certificate authority and a server certificate it signs, all in memory with
 * OpenSSL, and keeps both certificates and the server's private key as PEM text. The constructor
 * makes the CA first, because the server certificate takes its issuer name and authority key
 * identifier from the CA certificate and is signed with the CA key. makeCert picks the self-signed
 * CA form or the server form by whether an issuer is passed, and certPem and keyPem serialize
 * through memory BIOs. Failed key generation, extension building, signing or PEM writing throws
 * std::runtime_error through check, so construction either finishes with all three strings or
 * throws.
 */
#include "support/TestCerts.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace {

// The deleters let unique_ptr free OpenSSL objects on every way out, including when check throws
// partway through building a certificate.
struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;
using Bio = std::unique_ptr<BIO, BioDeleter>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("TestCerts: ") + what);
}

// EVP_EC_gen makes a new key on the named curve P-256 at each call, so the CA and the server never
// share a key.
Key makeKey() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key");
  return key;
}

// X509V3_set_ctx gives the context both issuer and subject, which "hash" and "keyid:always" need
// to compute identifiers from their public keys; the nodb context has no config database, so
// values that point at config sections cannot be used.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  // X509_add_ext stores its own copy, so the local extension is freed right after.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// With a null issuer the certificate is a self-signed CA signed by `key`; otherwise it is a server
// certificate under `issuer`, signed by `issuerKey`.
Cert makeCert(EVP_PKEY* key, const char* commonName, long serial, X509* issuer,
              EVP_PKEY* issuerKey) {
  Cert cert(X509_new());
  check(cert != nullptr, "certificate");
  // X.509 versions count from zero, so 2 means v3, the version that may carry the extensions added
  // below.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Validity runs from -3600 s (an hour back) to 2 * 86400 = 172800 s ahead of the moment of
  // creation.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("tessara tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // A self-signed certificate is its own signer, so its issuer name equals its subject name.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  // Every certificate gets a subject key identifier; in the server case "keyid:always" copies the
  // CA's one into the authority key identifier and fails through check if it cannot.
  addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer == nullptr) {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    // The subject alternative names let a client verify the server as localhost or as 127.0.0.1.
    addExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  }
  check(X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "sign");
  return cert;
}

// BIO_get_mem_data gives a pointer and length without a terminating NUL, so the string is built
// from the length.
std::string bioText(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(length));
}

std::string certPem(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(bio.get(), cert) == 1, "write certificate");
  return bioText(bio.get());
}

std::string keyPem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  // A null cipher writes the private key unencrypted.
  check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "write key");
  return bioText(bio.get());
}

}  // namespace

TestCerts::TestCerts() {
  Key caKey = makeKey();
  Cert ca = makeCert(caKey.get(), "tessara test CA", 1, nullptr, nullptr);
  Key serverKey = makeKey();
  Cert server = makeCert(serverKey.get(), "localhost", 2, ca.get(), caKey.get());
  caPem_ = certPem(ca.get());
  serverCertPem_ = certPem(server.get());
  serverKeyPem_ = keyPem(serverKey.get());
}

// close() flushes the stream, so checking the state after it also catches a failed final write.
bool TestCerts::writeFile(const std::string& path, const std::string& pem) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << pem;
  out.close();
  return static_cast<bool>(out);
}
