/*
 * Makes a certificate authority and a TLS server certificate signed by it, and stores them as PEM
 * files in a folder. ensureCertificates() drives the work: it returns early when the files exist,
 * else creates two keys, builds and signs the CA, has it sign the server certificate, and writes
 * the results through writePem(). The helpers report failure as null or false, which
 * ensureCertificates() turns into an error text.
 */
#include "Certificates.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace tarvo::localrelay {
namespace {

namespace fs = std::filesystem;

struct Freer {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer>;
using Cert = std::unique_ptr<X509, Freer>;

Key newKey() {
  return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

// Both certificates go into the context because some values are computed from them: "hash" reads
// the subject's public key, "keyid:always" the issuer's key identifier. X509_add_ext() adds a
// copy, so ext is still freed here.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, Freer> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

Cert newCertificate(EVP_PKEY* subjectKey, const char* commonName, long days) {
  Cert cert(X509_new());
  if (!cert) return nullptr;
  // Versions count from zero: 2 means X.509 v3, which extensions need.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) return nullptr;
  // With the top bit clear the serial encodes in 16 bytes; a set bit would need a leading zero
  // byte to stay positive.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // Starts an hour back, so a client whose clock runs a little behind accepts a new certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600);
  X509_set_pubkey(cert.get(), subjectKey);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Tarvo local relay"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                             -1, 0);
  return cert;
}

// Writes to a sibling ".tmp" file and renames it over path, so a reader finds either the old file
// or the new one.
bool writePem(const fs::path& path, mode_t mode, const std::function<bool(BIO*)>& write) {
  fs::path tmp = path;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  FILE* f = ::fdopen(fd, "w");
  if (f == nullptr) {
    ::close(fd);
    return false;
  }
  std::unique_ptr<BIO, Freer> bio(BIO_new_fp(f, BIO_CLOSE));
  bool ok = bio && write(bio.get());
  // Closes the file too, which flushes buffered output before the rename.
  bio.reset();
  if (!ok) {
    fs::remove(tmp);
    return false;
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  return !ec;
}

}  // namespace

bool ensureCertificates(const fs::path& folder, CertificatePaths& paths, std::string& error) {
  paths.caCertificate = folder / "ca.pem";
  paths.certificate = folder / "server.pem";
  paths.privateKey = folder / "server-key.pem";
  // One missing file makes all three anew: without the old CA key, nothing can be signed to match
  // the old CA.
  if (fs::exists(paths.caCertificate) && fs::exists(paths.certificate) && fs::exists(paths.privateKey))
    return true;

  Key caKey = newKey();
  Key serverKey = newKey();
  if (!caKey || !serverKey) {
    error = "cannot generate keys";
    return false;
  }

  Cert ca = newCertificate(caKey.get(), "Tarvo local relay CA", 3650);
  if (!ca) {
    error = "cannot build the CA certificate";
    return false;
  }
  // The CA is its own issuer. The signature covers the extensions, so signing comes last.
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  bool ok = addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
            addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") &&
            addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") &&
            X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0;

  Cert server = newCertificate(serverKey.get(), "127.0.0.1", 825);
  // The chain stops at the first failure, so a null server is not touched. The authority key
  // identifier is read from the CA, whose own identifier must be set by now.
  ok = ok && server && X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())) == 1 &&
       addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") &&
       addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature") &&
       addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") &&
       addExtension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost") &&
       addExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash") &&
       addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always") &&
       X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0;
  if (!ok) {
    error = "cannot build the certificates";
    return false;
  }

  // The CA key is not kept: nothing else is ever signed with it.
  ok = writePem(paths.privateKey, 0600,
                [&](BIO* b) {
                  return PEM_write_bio_PrivateKey(b, serverKey.get(), nullptr, nullptr, 0, nullptr,
                                                  nullptr) == 1;
                }) &&
       writePem(paths.certificate, 0644,
                [&](BIO* b) {
                  // The server's certificate comes first and its issuer second, the order TLS
                  // chain files use.
                  return PEM_write_bio_X509(b, server.get()) == 1 && PEM_write_bio_X509(b, ca.get()) == 1;
                }) &&
       writePem(paths.caCertificate, 0644, [&](BIO* b) { return PEM_write_bio_X509(b, ca.get()) == 1; });
  if (!ok) error = "cannot write the certificates into " + folder.string();
  return ok;
}

}  // namespace tarvo::localrelay
