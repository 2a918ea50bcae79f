// Automatic backups: runs, their uploads, histories, restore points, restore lists and
// the part download.
#include <algorithm>

#include "server/ServerText.h"
#include "server/Service.h"
#include "server/ServiceErrors.h"
#include "server/XmlWriter.h"

using httplib::Request;
using httplib::Response;

namespace {
// Upper bound, 8 MiB, on the bytes one download answer carries, whatever part size the client asks
// for.
constexpr int64_t kMaxDownloadPart = 8 * 1024 * 1024;

// Accepts 1 to 64 characters that std::isalnum counts as letters or digits; used for the client
// run id and the folder id.
bool isToken(const std::string& text) {
  if (text.empty() || text.size() > 64) return false;
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c); });
}

// The start body carries the source folder unencoded, so it may hold "&" or "%": the value
// runs from its key to the last "&to_folder_id=".
bool parseStartBody(const std::string& body, std::string& clientId, std::string& fromFolder,
                    std::string& toFolder, int64_t& count, int64_t& size) {
  // k1 must open the body; the first k2, the last k3, and then k4 and k5 after that k3 must follow
  // in order. Example:
  // 'client_autobackup_id=A&from_folder=x&to_folder_id=y&to_folder_id=F&backup_file_count=3&backup_file_size=9'
  // gives fromFolder 'x&to_folder_id=y', toFolder 'F', count 3 and size 9.
  const std::string k1 = "client_autobackup_id=", k2 = "&from_folder=", k3 = "&to_folder_id=",
                    k4 = "&backup_file_count=", k5 = "&backup_file_size=";
  if (body.rfind(k1, 0) != 0) return false;
  auto p2 = body.find(k2);
  auto p3 = body.rfind(k3);
  if (p2 == std::string::npos || p3 == std::string::npos || p3 < p2) return false;
  auto p4 = body.find(k4, p3);
  auto p5 = body.find(k5, p3);
  if (p4 == std::string::npos || p5 == std::string::npos || p5 < p4) return false;
  // clientId ends at the first k2, toFolder ends at the first k4 after the last k3, and size runs
  // to the end of the body.
  clientId = body.substr(k1.size(), p2 - k1.size());
  fromFolder = body.substr(p2 + k2.size(), p3 - p2 - k2.size());
  toFolder = body.substr(p3 + k3.size(), p4 - p3 - k3.size());
  // Both numbers must parse with servertext::parseInt, or the whole body is rejected.
  return servertext::parseInt(body.substr(p4 + k4.size(), p5 - p4 - k4.size()), count) &&
         servertext::parseInt(body.substr(p5 + k5.size()), size);
}

// Missing or unparsable parameters leave limit and offset at 0, and the in-memory pagers below
// treat a limit of 0 as no limit.
void pageOf(const Request& req, int64_t& limit, int64_t& offset) {
  limit = 0;
  offset = 0;
  servertext::parseInt(req.get_param_value("limit"), limit);
  servertext::parseInt(req.get_param_value("offset"), offset);
}

// A run that has not ended answers an empty end date instead of formatting endedAt.
std::string endText(const Run& run) {
  return run.ended ? servertext::dateDigits(run.endedAt) : std::string();
}
}  // namespace

void Service::postBackupStart(const Request& req, Response& res) {
  Caller caller;
  if (!authenticate(req, res, caller)) return;
  // Only accounts with contract set may start a run; the check follows authentication, so an
  // unauthenticated caller gets authenticate's answer instead.
  if (!caller.account.contract) {
    answer::error(res, 409, serviceerror::kNoContract, "no contract");
    return;
  }
  std::string clientId, fromFolder, toFolder;
  int64_t count = 0, size = 0;
  // Every input check runs before the folder lookup, so a malformed body never reaches the tree.
  if (!parseStartBody(req.body, clientId, fromFolder, toFolder, count, size) ||
      !isToken(clientId) || fromFolder.empty() || fromFolder.size() > 4096 || !isToken(toFolder)) {
    answer::error(res, 400, serviceerror::kBadRequest, "bad start request");
    return;
  }
  FileTree tree(*m_db);
  auto folder = tree.find(caller.account.seq, toFolder);
  // The destination is looked up under the caller's account seq and must be a folder; a file id
  // gets the same 404 as an unknown one.
  if (!folder || !folder->folder) {
    answer::error(res, 404, serviceerror::kNotFound, "no such folder");
    return;
  }
  // The file count and size the client declared are stored as given; nothing here compares them
  // with later uploads.
  Run run = BackupStore(*m_db).start(caller.account.seq, clientId, fromFolder, folder->seq, count,
                                     size, now());
  XmlWriter doc;
  doc.element("autobackup_id", run.id);
  answer::xml(res, doc.finish());
}

void Service::postBackupUpload(const Request& req, Response& res, const MultipartForm& form) {
  Caller caller;
  if (!authenticate(req, res, caller)) return;
  if (!caller.account.contract) {
    answer::error(res, 409, serviceerror::kNoContract, "no contract");
    return;
  }
  // The run id comes from a header and is looked up under the caller's account, so another
  // account's run id reads as not found.
  auto run =
      BackupStore(*m_db).find(caller.account.seq, req.get_header_value("X-ORB-Autobackup-id"));
  if (!run) {
    answer::error(res, 404, serviceerror::kNotFound, "no such run");
    return;
  }
  // An ended run answers 409 rather than 404, so the client can tell a closed run from an unknown
  // one.
  if (run->ended) {
    answer::error(res, 409, serviceerror::kRunClosed, "run already ended");
    return;
  }
  FileTree tree(*m_db);
  auto parent = tree.find(caller.account.seq, req.matches[1]);
  // The target folder must lie within the run's destination folder according to isWithin; anything
  // else is answered as not found.
  if (!parent || !tree.isWithin(parent->seq, run->toFolder)) {
    answer::error(res, 404, serviceerror::kNotFound, "folder outside the run");
    return;
  }
  // Passes the run's seq, so the stored part is tied to this run.
  receivePart(req, res, caller, run->seq, true, form);
}

void Service::postBackupEnd(const Request& req, Response& res) {
  Caller caller;
  // Unlike start and upload, ending a run does not check the contract flag.
  if (!authenticate(req, res, caller)) return;
  BackupStore backups(*m_db);
  auto run = backups.find(caller.account.seq, req.get_header_value("X-ORB-Autobackup-id"));
  if (!run) {
    answer::error(res, 404, serviceerror::kNotFound, "no such run");
    return;
  }
  std::string errorStatus = req.get_param_value("error_status");
  // error_status may be empty or one character; anything longer is refused.
  if (errorStatus.size() > 1) {
    answer::error(res, 400, serviceerror::kBadRequest, "bad error status");
    return;
  }
  // The answer is built from the run that end returns, not from *run as first read.
  Run ended = backups.end(*run, errorStatus, now());
  FileTree tree(*m_db);
  // If the destination folder no longer exists, to_folder is answered empty.
  auto to = tree.findBySeq(ended.toFolder);
  XmlWriter doc;
  doc.element("autobackup_id", ended.id)
      .element("client_autobackup_id", ended.clientId)
      .element("backup_start_at", servertext::dateDigits(ended.started))
      .element("backup_end_at", endText(ended))
      .element("from_folder", ended.fromFolder)
      .element("to_folder", to ? tree.path(*to) : "")
      .element("backup_file_count", ended.fileCount)
      .element("backup_file_size", ended.fileSize)
      .element("status", ended.status)
      .element("error_status", ended.errorStatus);
  answer::xml(res, doc.finish());
}

void Service::getBackupHistory(const Request& req, Response& res) {
  Caller caller;
  if (!authenticate(req, res, caller)) return;
  int64_t limit, offset;
  pageOf(req, limit, offset);
  auto runs = BackupStore(*m_db).history(caller.account.seq, limit, offset);
  FileTree tree(*m_db);
  XmlWriter doc;
  // The list's count is the number of runs on this page, not the caller's total.
  doc.openList("histories", static_cast<int64_t>(runs.size()));
  for (auto& r : runs) {
    auto to = tree.findBySeq(r.toFolder);
    doc.open("history")
        .element("autobackup_id", r.id)
        .element("client_autobackup_id", r.clientId)
        .element("backup_start_at", servertext::dateDigits(r.started))
        .element("backup_end_at", endText(r))
        .element("from_folder", r.fromFolder)
        .element("to_folder", to ? tree.path(*to) : "")
        .element("backup_file_count", r.fileCount)
        .element("backup_file_size", r.fileSize)
        .element("backup_file_size_text", servertext::sizeText(r.fileSize))
        .element("status", r.status)
        .element("error_status", r.errorStatus)
        .close("history");
  }
  doc.close("histories");
  answer::xml(res, doc.finish());
}

void Service::getBackupHistoryDetail(const Request& req, Response& res) {
  Caller caller;
  if (!authenticate(req, res, caller)) return;
  BackupStore backups(*m_db);
  auto run = backups.find(caller.account.seq, req.matches[1]);
  if (!run) {
    answer::error(res, 404, serviceerror::kNotFound, "no such run");
    return;
  }
  int64_t limit, offset;
  pageOf(req, limit, offset);
  // Paging here happens in memory over every version of the run.
  auto versions = backups.versionsOf(run->seq);
  // With 10 versions, offset 4 and limit 3, first is 4 and last is 7; offset 20 gives first 10 and
  // an empty page; limit 0 runs to the end.
  size_t first = std::min(versions.size(), static_cast<size_t>(offset));
  size_t last =
      limit > 0 ? std::min(versions.size(), first + static_cast<size_t>(limit)) : versions.size();
  FileTree tree(*m_db);
  auto to = tree.findBySeq(run->toFolder);
  std::string toPath = to ? tree.path(*to) : "";
  XmlWriter doc;
  doc.openList("backup_files", static_cast<int64_t>(last - first));
  for (size_t i = first; i < last; ++i) {
    // A version whose node no longer exists is still listed, with an empty id, path and name.
    auto node = tree.findBySeq(versions[i].node);
    std::string path = node ? tree.path(*node) : "";
    // Strips the destination path and its slash: toPath '/a/b' and path '/a/b/c/f' give 'c/f',
    // while a path outside toPath is given whole.
    std::string below = path.rfind(toPath + "/", 0) == 0 ? path.substr(toPath.size() + 1) : path;
    doc.open("backup_file")
        .element("file_id", node ? node->id : "")
        .element("file_path", path)
        .element("file_name", node ? node->name : "")
        .element("file_size", versions[i].size)
        .element("file_relative_path", versions[i].relativePath)
        .element("backup_relative_path", below)
        .element("status", "1")
        .close("backup_file");
  }
  doc.close("backup_files");
  answer::xml(res, doc.finish());
}

void Service::getRestorePoints(const Request& req, Response& res) {
  Caller caller;
  if (!authenticate(req, res, caller)) return;
  auto item = FileTree(*m_db).find(caller.account.seq, req.matches[1]);
  if (!item) {
    answer::error(res, 404, serviceerror::kNotFound, "no such file");
    return;
  }
  auto points = BackupStore(*m_db).restorePoints(caller.account.seq, *item);
  XmlWriter doc;
  doc.openList("restore_points", static_cast<int64_t>(points.size()));
  for (auto& p : points) doc.open("restore_point").element("target_date", p).close("restore_point");
  doc.close("restore_points");
  answer::xml(res, doc.finish());
}

void Service::getRestoreFiles(const Request& req, Response& res) {
  Caller caller;
  if (!authenticate(req, res, caller)) return;
  FileTree tree(*m_db);
  auto item = tree.find(caller.account.seq, req.matches[1]);
  // Only the digits of target_date are kept before runAt matches it to a run.
  std::string date = servertext::digitsOnly(req.get_param_value("target_date"));
  std::optional<Run> run;
  if (item) run = BackupStore(*m_db).runAt(caller.account.seq, date, *item);
  if (!item || !run) {
    answer::error(res, 404, serviceerror::kNotFound, "no such file or date");
    return;
  }
  struct Entry {
    Node node;
    std::optional<Version> version;
    std::string relative;
  };
  std::vector<Entry> entries;
  // Depth-first, each folder before what it holds, as of the run's restore point.
  std::vector<std::pair<Node, std::string>> pending{{*item, item->name}};
  while (!pending.empty()) {
    auto [node, relative] = pending.back();
    pending.pop_back();
    // Nodes with seq above the run's highNode came after the restore point; skipping them here
    // also skips everything under them, because their children are never pushed.
    if (node.seq > run->highNode) continue;
    Entry e{node, std::nullopt, relative};
    if (!node.folder) {
      // A file with no version at or below highVersion did not exist at that point and is left
      // out; folders carry no version and are always kept.
      e.version = tree.latestVersion(node.seq, run->highVersion);
      if (!e.version) continue;
    }
    entries.push_back(e);
    if (node.folder) {
      auto kids = tree.children(node.seq);
      // Children are pushed in reverse so they pop in their listed order; relative paths join
      // names with ':', e.g. 'top:sub:f.txt'.
      for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        pending.emplace_back(*it, relative + ":" + it->name);
    }
  }
  // Totals cover every entry, not only the page, so they stay the same from page to page; folders
  // add nothing to either.
  int64_t fileCount = 0, totalSize = 0;
  for (auto& e : entries)
    if (e.version) {
      ++fileCount;
      totalSize += e.version->size;
    }
  int64_t limit, offset;
  pageOf(req, limit, offset);
  // Same in-memory paging as the history detail: an offset past the end gives an empty page, and
  // limit 0 means the rest.
  size_t first = std::min(entries.size(), static_cast<size_t>(offset));
  size_t last =
      limit > 0 ? std::min(entries.size(), first + static_cast<size_t>(limit)) : entries.size();
  XmlWriter doc;
  doc.element("backup_file_count", fileCount)
      .element("backup_file_size", totalSize)
      .element("backup_file_size_text", servertext::sizeText(totalSize))
      .openList("backup_files", static_cast<int64_t>(last - first));
  for (size_t i = first; i < last; ++i) {
    const Entry& e = entries[i];
    // Files report their version's times and hidden flag; folders fall back to the node's own
    // values.
    doc.open("backup_file")
        .element("file_id", e.node.id)
        .element("file_path", tree.path(e.node))
        .element("file_relative_path", e.relative)
        .element("file_name", e.node.name)
        .element("file_size", e.version ? e.version->size : 0)
        .element("folder_flg", e.node.folder ? "1" : "0")
        .element("atime", e.version ? e.version->atime : e.node.atime)
        .element("mtime", e.version ? e.version->mtime : e.node.mtime)
        .element("hidden_flg", (e.version ? e.version->hidden : e.node.hidden) ? "1" : "0")
        .close("backup_file");
  }
  doc.close("backup_files");
  answer::xml(res, doc.finish());
}

void Service::getBackupDownload(const Request& req, Response& res) {
  Caller caller;
  if (!authenticate(req, res, caller)) return;
  FileTree tree(*m_db);
  auto file = tree.find(caller.account.seq, req.matches[1]);
  std::string date = servertext::digitsOnly(req.get_param_value("target_date"));
  std::optional<Run> run;
  // A folder id yields no run and so gets the same 404 as an unknown id or date.
  if (file && !file->folder) run = BackupStore(*m_db).runAt(caller.account.seq, date, *file);
  std::optional<Version> version;
  // Dereferencing file is sound here, because run is only set when file was found and is not a
  // folder.
  if (run) version = tree.latestVersion(file->seq, run->highVersion);
  if (!version) {
    answer::error(res, 404, serviceerror::kNotFound, "no such file or date");
    return;
  }
  int64_t offset = 0, partSize = 0;
  if (!servertext::parseInt(req.get_header_value("X-ORB-File-Offset"), offset) ||
      !servertext::parseInt(req.get_header_value("X-ORB-Filepart-Size"), partSize) ||
      partSize <= 0) {
    answer::error(res, 400, serviceerror::kBadRequest, "bad offset or part size");
    return;
  }
  // An offset equal to the size is allowed and answers an empty body.
  if (offset > version->size) {
    answer::error(res, 409, serviceerror::kPartPastSize, "offset past the end");
    return;
  }
  // Takes the smallest of the request, 8 MiB and the bytes left: size 10 MiB, offset 9 MiB and
  // part 4 MiB give 1 MiB.
  int64_t length = std::min({partSize, kMaxDownloadPart, version->size - offset});
  std::string body = m_blobs->read(version->blob, offset, length);
  res.status = 200;
  // X-ORB-File-Size carries the length of this part's body, not the whole file's size.
  res.set_header("X-ORB-File-Size", std::to_string(body.size()));
  res.set_content(std::move(body), "application/octet-stream");
}
