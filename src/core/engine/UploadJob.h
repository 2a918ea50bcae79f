#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <vector>

class AccountService;

// The work of one drop-to-upload (`bwUpload_DoWork`), without its thread. Runs on the
// calling thread and blocks on the service; the caller's worker owns it.
class UploadJob {
 public:
  // Called after each path has been uploaded, on the calling thread.
  using Uploaded = std::function<void(const std::string& path, const std::string& id)>;

  // 1. When `toFolderId` is empty, the user's own folder becomes the destination (its id is
  //    stored in `toFolderId`, for the caller to keep in memory).
  // 2. `tags` (blank ones already left out) go with every path, names as given.
  // 3. Each path in order; the first failure stops the loop (its details are logged) and is
  //    returned; paths already uploaded stay on the service.
  // 4. All uploaded but a folder was left out for a forbidden character in its name: 8030.
  // `cancel` is read before each step; a cancelled job answers 0 and sends nothing more.
  static int run(AccountService& service, const std::string& sessionId, std::string& toFolderId,
                 const std::vector<std::string>& paths, const std::vector<std::string>& tags,
                 const std::atomic<bool>& cancel, const Uploaded& uploaded = {});
};
