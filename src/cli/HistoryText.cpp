/*
 * Converts history records and file entries into the text lines and JSON objects that the history
 * and restore commands print. It also marks stale running entries as interrupted, for display
 * only.
 */
#include "cli/HistoryText.h"

#include "cli/JsonWriter.h"
#include "foundation/Common.h"
#include "records/BackupFileData.h"
#include "records/HistoryData.h"
#include "records/HistoryList.h"
#include "runs/StatusLabelText.h"

namespace HistoryText {

std::string dateText(const std::string& datetime14) {
  std::string out;
  // If conversion fails, the raw 14-character text is shown unchanged, so a malformed date still
  // prints.
  if (Common::convDatetimeToDatetimestr(out, datetime14) != 0) return datetime14;
  return out;
}

std::string statusText(const HistoryData& entry) { return StatusLabelText::historyText(entry); }

void repairForDisplay(HistoryList& list, const HistoryRepair::ClientId& id, bool nobodyRuns) {
  if (!nobodyRuns) return;
  // When nobodyRuns, the predicate answers false for every id, so no run is treated as alive. The
  // entries leftRunning picks are marked interrupted in this in-memory list only.
  HistoryRepair::markInterrupted(
      list, id, HistoryRepair::leftRunning(list, id, [](const std::string&) { return false; }));
}

JsonObject backupEntry(const HistoryData& entry) {
  JsonObject o;
  // A zero status or mode character becomes " ", so JSON gets a one-character string instead of an
  // embedded NUL. Sizes are cast to long long to pick that set overload.
  o.set("startAt", entry.getStartAt())
      .set("endAt", entry.getEndAt())
      .set("folder", entry.getFromFolder())
      .set("status", std::string(1, entry.getStatus() ? entry.getStatus() : ' '))
      .set("statusText", statusText(entry))
      .set("execMode", std::string(1, entry.getExecMode() ? entry.getExecMode() : ' '))
      .set("fileCount", static_cast<long long>(entry.getFileCount()))
      .set("fileSize", static_cast<long long>(entry.getFileSize()))
      .set("clientAutobackupId", entry.getClientAutobackupId());
  return o;
}

JsonObject restoreEntry(const HistoryData& entry) {
  JsonObject o;
  o.set("startAt", entry.getStartAt())
      .set("endAt", entry.getEndAt())
      .set("source", entry.getFromFolder())
      .set("sourceId", entry.getFromFileId())
      .set("to", entry.getToFolder())
      .set("targetDate", entry.getTargetDate())
      .set("statusText", statusText(entry))
      .set("downloadMissing", entry.getNotExistDownloadFlg())
      .set("clientRestoreId", entry.getClientRestoreId());
  return o;
}

JsonObject fileEntry(const BackupFileData& file) {
  JsonObject o;
  // A null status text is written as "".
  const char* text = file.getStatusText();
  o.set("path", file.getFilePath())
      .set("folder", file.getFolderFlg())
      .set("size", static_cast<long long>(file.getFileSize()))
      .set("statusText", text ? text : "");
  return o;
}

}  // namespace HistoryText
