#pragma once
#include <string>

// A throwaway certificate authority and a server certificate it signed, made fresh for a
// test (P-256 keys, valid from an hour ago for two days). The server certificate names
// "localhost" and 127.0.0.1. Nothing is read from or written to disk unless asked.
class TestCerts {
 public:
  TestCerts();

  const std::string& caPem() const { return caPem_; }
  const std::string& serverCertPem() const { return serverCertPem_; }
  const std::string& serverKeyPem() const { return serverKeyPem_; }

  // Writes the PEM text to `path` (created or truncated). False on failure.
  static bool writeFile(const std::string& path, const std::string& pem);

 private:
  std::string caPem_;
  std::string serverCertPem_;
  std::string serverKeyPem_;
};
