#include "cli/UploadCommand.h"

#include "cli/CliContext.h"
#include "cli/CliService.h"
#include "cli/CliSession.h"
#include "cli/JsonWriter.h"
#include "cli/TextUtil.h"
#include "foundation/Error.h"
#include "foundation/ErrorInfo.h"
#include "foundation/Log.h"
#include "records/FileData.h"
#include "records/LoginData.h"
#include "records/TagData.h"
#include "records/TagList.h"
#include "settings/BackupPossible.h"
#include "settings/WidgetSettings.h"

namespace UploadCommand {

int checkTags(const std::vector<std::string>& tags, std::vector<std::string>& kept) {
  kept.clear();
  for (const auto& tag : tags) {
    const std::string trimmed = TextUtil::trimBlanks(tag);
    if (trimmed.empty()) continue;
    if (TextUtil::utf8Length(trimmed) > 16) return 8018;
    kept.push_back(tag);
  }
  return kept.size() > 10 ? 8019 : 0;
}

int run(CliContext& context, CliService& service, const std::vector<std::string>& paths,
        const std::optional<std::string>& toFolderId, const std::vector<std::string>& tags) {
  std::vector<std::string> kept;
  int rc = checkTags(tags, kept);
  if (rc != 0) {
    Log::writeErrorLog(__FILE__, "run", __LINE__, Error::getErrorMessage(rc));
    return rc;
  }
  std::vector<std::string> absolute;
  for (const auto& path : paths) {
    const std::string abs = context.absolutePath(path);
    rc = BackupPossible::checkBackupPossible(abs, nullptr);
    if (rc == 8015 || rc == 8016) rc = 0;  // program and other users' folders may be uploaded
    if (rc == 8014) return 8029;
    if (rc != 0) {
      const int shown = rc == 9010 ? 9012 : rc;
      Log2::writeErrorLog(__FILE__, "run", __LINE__, Error::getErrorMessage(shown), "", "filePath",
                          abs.c_str(), "fileSize", -1LL);
      return shown;
    }
    absolute.push_back(abs);
  }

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
