#pragma once
// A throwaway certificate authority and a server certificate for 127.0.0.1 and localhost,
// for tests and local trials. Files in the directory: ca.pem (to trust), ca-key.pem,
// server.pem, server-key.pem; keys are written 0600. Existing files are reused while the
// server certificate is valid.

#include <filesystem>

struct DevCertificate {
  std::filesystem::path caFile;
  std::filesystem::path certFile;
  std::filesystem::path keyFile;

  // Throws std::runtime_error when the files cannot be made.
  static DevCertificate ensure(const std::filesystem::path& dir);
};
