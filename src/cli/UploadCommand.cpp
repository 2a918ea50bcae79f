#include "cli/UploadCommand.h"

#include "cli/CliContext.h"
#include "cli/CliSession.h"
#include "cli/JsonWriter.h"
#include "foundation/Error.h"
#include "foundation/ErrorInfo.h"
#include "foundation/Log.h"
#include "foundation/Utf8Text.h"
#include "records/FileData.h"
#include "records/LoginData.h"
#include "records/TagData.h"
#include "records/TagList.h"
#include "records/TagText.h"
#include "serviceclient/AccountService.h"
#include "settings/UploadDropCheck.h"
#include "settings/WidgetSettings.h"

namespace UploadCommand {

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
  if (destination.empty()) {
    WidgetSettings widget(session.getAccountId().value_or(""), context.dataDir());
    if (widget.load() == 0) destination = widget.getToFolderId();
  }
  if (destination.empty()) {
    FileData myFolder;
    rc = service.getMyfolder(myFolder, sessionId);
    if (rc != 0) return rc;
    destination = myFolder.getFileId();
  }
  TagList tagList;
  for (const auto& name : kept) {
    TagData tag;
    tag.setTagName(name);
    tagList.addTagData(tag);
  }

  bool skipped = false;
  JsonArray uploaded;
  for (const auto& path : absolute) {
    std::string id;
    ErrorInfo errorInfo;
    rc = service.upload(id, skipped, sessionId, destination, path, tagList, errorInfo);
    if (rc != 0) {
      errorInfo.writeErrorLog();
      context.output().result().setRaw("uploaded", uploaded.str());
      return rc;
    }
    uploaded.add(JsonObject().set("path", path).set("id", id));
    context.output().line("uploaded: " + path);
  }
  context.output().result().set("destinationFolderId", destination);
  context.output().result().setRaw("uploaded", uploaded.str());
  if (skipped) {
    Log::writeErrorLog(__FILE__, "run", __LINE__, Error::getErrorMessage(8030));
    return 8030;
  }
  return 0;
}

}  // namespace UploadCommand
