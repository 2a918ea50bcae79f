/*
 * Runs an upload. It filters and checks the tags, checks the given paths, signs in with the saved
 * login, picks the destination, and hands the work to UploadJob, which reports each uploaded file
 * into the JSON result. The tag and path checks come before sign-in, so malformed input fails
 * without contacting the service.
 */
#include "cli/UploadCommand.h"

#include <atomic>

#include "cli/CliContext.h"
#include "cli/CliSession.h"
#include "cli/JsonWriter.h"
#include "engine/UploadJob.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "foundation/Utf8Text.h"
#include "records/LoginData.h"
#include "records/TagText.h"
#include "serviceclient/AccountService.h"
#include "settings/UploadDropCheck.h"
#include "settings/WidgetSettings.h"

namespace UploadCommand {

// Tags that are blank after trimming are dropped, but the kept tags are stored untrimmed;
// TagText::check judges the remaining list.
int checkTags(const std::vector<std::string>& tags, std::vector<std::string>& kept) {
  kept.clear();
  for (const auto& tag : tags)
    if (!Utf8Text::trimBlanks(tag).empty()) kept.push_back(tag);
  return TagText::check(kept);
}

int run(CliContext& context, AccountService& service, const std::vector<std::string>& paths,
        const std::optional<std::string>& toFolderId, const std::vector<std::string>& tags) {
  std::vector<std::string> kept;
  int rc = checkTags(tags, kept);
  if (rc != 0) {
    Log::writeErrorLog(__FILE__, "run", __LINE__, Error::getErrorMessage(rc));
    return rc;
  }
  std::vector<std::string> absolute;
  for (const auto& path : paths) absolute.push_back(context.absolutePath(path));
  rc = UploadDropCheck::checkDrop(absolute);
  if (rc != 0) return rc;

  LoginData session;
  rc = CliSession::signInSaved(context, service, session);
  if (rc != 0) return rc;
  const std::string sessionId = session.getSessionId().value_or("");
  std::string destination = toFolderId.value_or("");
  // A missing or empty folder id falls back to the widget's saved destination; if the widget
  // settings fail to load, the destination stays empty.
  if (destination.empty()) {
    WidgetSettings widget(session.getAccountId().value_or(""), context.dataDir());
    if (widget.load() == 0) destination = widget.getToFolderId();
  }
  JsonArray uploaded;
  // This flag is never set, so nothing in this command cancels the job.
  const std::atomic<bool> notCancelled{false};
  rc = UploadJob::run(service, sessionId, destination, absolute, kept, notCancelled,
                      [&](const std::string& path, const std::string& id) {
                        uploaded.add(JsonObject().set("path", path).set("id", id));
                        context.output().line("uploaded: " + path);
                      });
  // The destination is reported on 0 and on 8030. The uploaded list is always written, so it also
  // holds the files finished before a failure.
  if (rc == 0 || rc == 8030) context.output().result().set("destinationFolderId", destination);
  context.output().result().setRaw("uploaded", uploaded.str());
  return rc;
}

}  // namespace UploadCommand
