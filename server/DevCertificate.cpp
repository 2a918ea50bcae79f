/*
 * Creates a local certificate authority and a server certificate it signs, both as PEM files, and
 * reuses existing ones while the server certificate stays valid past the next day. ensure makes
 * two P-256 keys with makeKey, builds the self-signed CA and then the server certificate with
 * makeCert, and writes the CA key, CA certificate, server key and server certificate in that
 * order. The unique_ptr deleters free OpenSSL objects and close FILE handles, so each throw from
 * fail releases whatever was already made.
 */
#include "server/DevCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace {
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
struct FileClose {
  void operator()(FILE* f) const { std::fclose(f); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using File = std::unique_ptr<FILE, FileClose>;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("dev certificate: " + what);
}

Key makeKey() {
  // Generates an elliptic-curve key on the named curve P-256. Null means failure.
  Key key(EVP_EC_gen("P-256"));
  if (!key) fail("key generation");
  return key;
}

// The context has no config database. Issuer and subject are both set so that "hash" can be
// derived from cert's public key and "keyid" from the issuer's subject key identifier. This needs
// the public key set first and the CA to carry that identifier.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) fail("extension");
  // The certificate keeps its own copy, so the local extension is freed right after.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A null issuer means self-signed: the certificate names itself as issuer and signs with its own
// key.
Cert makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool isCa,
              long days) {
  Cert cert(X509_new());
  if (!cert) fail("certificate");
  // Value 2 means X.509 version 3, which is needed for extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the random 128-bit serial positive in its DER encoding.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // notBefore is set an hour back so that a peer whose clock runs behind still accepts the
  // certificate. notAfter is days ahead; for example, 825 days is 71,280,000 seconds.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * days);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("tessara-server dev"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (isCa) {
    // pathlen:0 lets this CA sign only end certificates such as the server one.
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    // Names the loopback host and address that clients connect to.
    addExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
  }
  if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0) fail("signing");
  return cert;
}

// Removes any old file and then opens with "x", so the open fails if something appears at the path
// again. umask 077 gives keys mode 0600 and 022 gives certificates 0644. umask applies to the
// whole process, so it is restored immediately.
File openFor(const std::filesystem::path& path, bool secret) {
  std::filesystem::remove(path);
  mode_t old = umask(secret ? 077 : 022);
  File f(std::fopen(path.c_str(), "wx"));
  umask(old);
  if (!f) fail("cannot write " + path.string());
  return f;
}

void writeCert(const std::filesystem::path& path, X509* cert) {
  File f = openFor(path, false);
  if (PEM_write_X509(f.get(), cert) != 1) fail("write " + path.string());
}

void writeKey(const std::filesystem::path& path, EVP_PKEY* key) {
  File f = openFor(path, true);
  if (PEM_write_PrivateKey(f.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    fail("write " + path.string());
}

// Returns false if the CA file or server key is missing, or if the server certificate cannot be
// read. Any false result makes ensure regenerate everything. ca-key.pem is not checked.
bool stillValid(const DevCertificate& files) {
  std::error_code ec;
  if (!std::filesystem::exists(files.caFile, ec) || !std::filesystem::exists(files.keyFile, ec))
    return false;
  File f(std::fopen(files.certFile.c_str(), "r"));
  if (!f) return false;
  Cert cert(PEM_read_X509(f.get(), nullptr, nullptr, nullptr));
  if (!cert) return false;
  // Renew a day before the end so a long test run never meets an expired certificate.
  time_t tomorrow = time(nullptr) + 86400;
  // A positive result means notAfter is later than now plus 86400 seconds.
  return X509_cmp_time(X509_get0_notAfter(cert.get()), &tomorrow) > 0;
}
}  // namespace

DevCertificate DevCertificate::ensure(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  DevCertificate files{dir / "ca.pem", dir / "server.pem", dir / "server-key.pem"};
  // A regeneration also makes a new CA, so clients must trust the new ca.pem. The CA lasts 3650
  // days and the server certificate 825.
  if (stillValid(files)) return files;
  Key caKey = makeKey();
  Cert ca = makeCert(caKey.get(), "tessara-server dev CA", nullptr, nullptr, true, 3650);
  Key serverKey = makeKey();
  Cert server = makeCert(serverKey.get(), "localhost", ca.get(), caKey.get(), false, 825);
  writeKey(dir / "ca-key.pem", caKey.get());
  writeCert(files.caFile, ca.get());
  writeKey(files.keyFile, serverKey.get());
  writeCert(files.certFile, server.get());
  return files;
}
