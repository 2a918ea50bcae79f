#pragma once
// Starts the service in-process on a free loopback port with a throwaway CA and a clock the
// test moves by hand; talks to it over HTTPS like the client does.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "server/HttpsServer.h"

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

struct Answer {
  int status = 0;
  int errorCode = 0;
  std::string body;
  httplib::Headers headers;
  std::string header(const std::string& name) const;
  // Text of the first <name>..</name>, the way the client reads it (undecoded).
  std::string element(const std::string& name, size_t from = 0) const;
};

// One part as the client sends it (boundary, field order and part headers included).
struct BackupPartForm {
  std::string relativePath;
  long atime = 0;
  long mtime = 0;
  bool hidden = false;
  std::string fileName;
  std::string data;
};
std::string backupUploadBody(const BackupPartForm& form);
std::string uploadBody(const std::vector<std::string>& tags, const std::string& fileName,
                       const std::string& data);
extern const char* const kMultipartType;

// Runs the tessara-server program with `args` and `input` on its standard input; its exit code.
int runServerTool(const std::vector<std::string>& args, const std::string& input = "");

class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual void configure(ServiceOptions&) {}

  // Adds an account with the password "pw-<login>".
  void addUser(const std::string& login);
  std::string login(const std::string& login);

  Answer get(const std::string& path, const std::string& session,
             const httplib::Headers& extra = {});
  Answer post(const std::string& path, const std::string& session, const std::string& body,
              const std::string& contentType = "application/x-www-form-urlencoded",
              const httplib::Headers& extra = {});
  Answer del(const std::string& path, const std::string& session);
  Answer raw(const std::string& method, const std::string& path, const httplib::Headers& headers,
             const std::string& body, const std::string& contentType);

  // Helpers over whole operations; each asserts success.
  std::string topFolder(const std::string& session, char fileType);
  std::string computerFolder(const std::string& session, const std::string& model);
  std::string createFolder(const std::string& session, const std::string& parent,
                           const std::string& name);
  std::string startRun(const std::string& session, const std::string& toFolder,
                       const std::string& fromFolder);
  Answer endRun(const std::string& session, const std::string& run,
                const std::string& status = "0");
  // Sends the whole file in 2 MiB parts under the run; returns the last answer.
  Answer backupFile(const std::string& session, const std::string& run, const std::string& folder,
                    const std::string& name, const std::string& relative, const std::string& data,
                    long mtime = 1000);

  TempDir m_dir;
  std::atomic<int64_t> m_now{1700000000};
  std::unique_ptr<HttpsServer> m_server;
  std::thread m_thread;
  int m_port = 0;
  std::filesystem::path m_caFile;
  std::unique_ptr<httplib::SSLClient> m_client;
};
