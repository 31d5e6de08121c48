#pragma once
// The stand-in's TLS identity: a small certificate authority and a server certificate for
// 127.0.0.1, ::1 and localhost signed by it, made with OpenSSL on first start.
#include <filesystem>
#include <string>

namespace tarvo::localrelay {

struct CertificatePaths {
  std::filesystem::path caCertificate;  // what clients add as trusted (TARVO_RELAY_CA_FILE)
  std::filesystem::path certificate;    // server chain
  std::filesystem::path privateKey;
};

// Reuses the three files in `folder` when they all exist, else writes new ones there (the key
// files 0600). Returns false and sets `error` when it cannot.
bool ensureCertificates(const std::filesystem::path& folder, CertificatePaths& paths, std::string& error);

}  // namespace tarvo::localrelay
