// The user's storage: default folder, listings, details, folders, uploads, tags.
#include <algorithm>

#include "server/ServerText.h"
#include "server/Service.h"
#include "server/ServiceErrors.h"
#include "server/XmlWriter.h"

using httplib::Request;
using httplib::Response;

namespace {
// 1 << 40 bytes (1 TiB) is the largest file size a part may announce in X-ORB-File-Size.
constexpr int64_t kMaxFileSize = 1LL << 40;

// Returns the text after the last dot: "a.tar.gz" gives "gz", "name." gives "", and ".bashrc"
// gives "" because a dot at position 0 does not count.
std::string extensionOf(const std::string& name) {
  auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// Either parameter may carry the direction; the other names the key.
void sortKeys(const Request& req, std::string& key, bool& descending) {
  // With order_by=desc&sort_by=name the key is name, sorted descending; with
  // order_by=size&sort_by=asc the key is size, ascending; with order_by=size alone the key is
  // size, ascending.
  std::string a = req.get_param_value("order_by");
  std::string b = req.get_param_value("sort_by");
  descending = a == "desc" || b == "desc";
  key = (a == "asc" || a == "desc") ? b : a;
}

// Tags may come as ordinary parameters or as multipart parts named tag[], and both are collected;
// req.files is a multimap, so the loop walks from the first tag[] entry until the key changes.
std::vector<std::string> tagParams(const Request& req) {
  std::vector<std::string> tags;
  size_t count = req.get_param_value_count("tag[]");
  for (size_t i = 0; i < count; ++i) tags.push_back(req.get_param_value("tag[]", i));
  for (auto it = req.files.find("tag[]"); it != req.files.end() && it->first == "tag[]"; ++it)
    tags.push_back(it->second.content);
  return tags;
}

// Each tag must be 1 to 255 bytes long; an empty list passes. The number of tags is checked
// elsewhere.
bool validTags(const std::vector<std::string>& tags) {
  for (auto& t : tags)
    if (t.empty() || t.size() > 255) return false;
  return true;
}

// A missing or unparsable time becomes 0.
int64_t timeParam(const std::string& text) {
  int64_t value = 0;
  return servertext::parseInt(text, value) ? value : 0;
}

// A node with its latest version; folders have no version.
struct Listed {
  Node node;
  std::optional<Version> version;
};
}  // namespace

// Returns the id of the folder named after model_number inside the account's type-"3" folder under
// the root, creating it with type "2" if it is absent.
void Service::getDefaultFolder(const Request& req, Response& res) {
  Caller caller;
  if (!authenticate(req, res, caller)) return;
  std::string model = req.get_param_value("model_number");
  if (req.get_param_value("target_folder") != "backup") {
    answer::error(res, 400, serviceerror::kBadRequest, "unknown target folder");
    return;
  }
  if (!FileTree::isAcceptableName(model)) {
    answer::error(res, 409, serviceerror::kForbiddenName, "forbidden folder name");
    return;
  }
  FileTree tree(*m_db);
  // The database lock is held from the lookup through the creation, so two concurrent calls cannot
  // both create the folder.
  auto guard = m_db->lock();
  int64_t account = caller.account.seq;
  std::optional<Node> backups;
  // If the root holds more than one type-"3" folder, the last one listed wins.
  for (auto& n : tree.children(tree.rootSeq(account)))
    if (n.fileType == "3") backups = n;
  if (!backups) throw std::runtime_error("account without automatic-backup folder");
  auto folder = tree.child(account, backups->seq, model);
  // A file already holding that name blocks the folder; an existing folder is reused.
  if (folder && !folder->folder) {
    answer::error(res, 409, serviceerror::kNameTaken, "name taken by a file");
    return;
  }
  if (!folder)
    folder = tree.createFolder(account, backups->seq, model, "2", now(), now(), false, now());
  XmlWriter doc;
  doc.element("file_id", folder->id);
  answer::xml(res, doc.finish());
}

void Service::getFolderList(const Request& req, Response& res) {
  Caller caller;
  if (!authenticate(req, res, caller)) return;
  FileTree tree(*m_db);
  int64_t account = caller.account.seq;
  int64_t folderSeq = 0;
  // A captured path segment names the folder to list; without one, the account's root is listed.
  if (req.matches.size() > 1) {
    auto folder = tree.find(account, req.matches[1]);
    if (!folder || !folder->folder) {
      answer::error(res, 404, serviceerror::kNotFound, "no such folder");
      return;
    }
    folderSeq = folder->seq;
  } else {
    folderSeq = tree.rootSeq(account);
  }
  std::string kind = req.get_param_value("kind");
  std::vector<std::string> types;
  for (size_t i = 0; i < req.get_param_value_count("file_type[]"); ++i)
    types.push_back(req.get_param_value("file_type[]", i));
  // Only the digits of the bounds are kept; they are compared as strings against the date digits
  // of each item's save time.
  std::string from = servertext::digitsOnly(req.get_param_value("from_date_time"));
  std::string to = servertext::digitsOnly(req.get_param_value("to_date_time"));

  std::vector<Listed> items;
  for (auto& n : tree.children(folderSeq)) {
    if (kind == "folder" && !n.folder) continue;
    if (kind == "file" && n.folder) continue;
    if (!types.empty() && std::find(types.begin(), types.end(), n.fileType) == types.end())
      continue;
    // A file node that has no version yet is left out, so every file that reaches items has a
    // version.
    Listed item{n, n.folder ? std::nullopt : tree.latestVersion(n.seq)};
    if (!n.folder && !item.version) continue;
    // A file's save time is the creation of its latest version; a folder's is the creation of its
    // node.
    std::string saved = servertext::dateDigits(item.version ? item.version->created : n.created);
    if ((!from.empty() && saved < from) || (!to.empty() && saved > to)) continue;
    items.push_back(std::move(item));
  }
  std::string key;
  bool descending = false;
  sortKeys(req, key, descending);
  // Folders come before files in both directions. Within each kind the key picks a (number, text)
  // pair: names compare by text, sizes and times by number, and an unknown or empty key falls back
  // to seq. stable_sort keeps the children's order when keys are equal.
  std::stable_sort(items.begin(), items.end(), [&](const Listed& a, const Listed& b) {
    if (a.node.folder != b.node.folder) return a.node.folder;  // folders first
    auto value = [&](const Listed& x) -> std::pair<int64_t, std::string> {
      if (key == "name" || key == "file_name" || key == "folder_name") return {0, x.node.name};
      if (key == "size" || key == "file_size") return {x.version ? x.version->size : 0, ""};
      if (key == "save_time" || key == "upload_date_time" || key == "update_time")
        return {x.version ? x.version->created : x.node.created, ""};
      return {x.node.seq, ""};
    };
    // Descending swaps the operands instead of negating, so equal keys still compare as not less
    // and stay in order.
    return descending ? value(b) < value(a) : value(a) < value(b);
  });
  // A missing or unparsable limit or offset stays 0; a limit of 0 or less means no limit. With 10
  // items, offset 8 and limit 5, items 8 and 9 are returned.
  int64_t limit = 0;
  int64_t offset = 0;
  servertext::parseInt(req.get_param_value("limit"), limit);
  servertext::parseInt(req.get_param_value("offset"), offset);
  // A negative offset converts to a huge size_t, so first becomes items.size() and the page is
  // empty.
  size_t first = std::min(items.size(), static_cast<size_t>(offset));
  size_t last =
      limit > 0 ? std::min(items.size(), first + static_cast<size_t>(limit)) : items.size();

  // Paging is applied to the combined sorted list before it is split, so a page can hold the last
  // folders followed by the first files.
  std::vector<const Listed*> folders, files;
  for (size_t i = first; i < last; ++i)
    (items[i].node.folder ? folders : files).push_back(&items[i]);
  XmlWriter doc;
  doc.openList("folders", static_cast<int64_t>(folders.size()));
  for (auto* f : folders) {
    doc.open("folder")
        .element("file_id", f->node.id)
        .element("file_path", tree.path(f->node))
        .element("file_type", f->node.fileType)
        .element("folder_name", f->node.name)
        .element("save_time", servertext::dateDigits(f->node.created))
        .element("thumb_url", "")
        .close("folder");
  }
  doc.close("folders").openList("files", static_cast<int64_t>(files.size()));
  for (auto* f : files) {
    doc.open("file")
        .element("file_id", f->node.id)
        .element("file_path", tree.path(f->node))
        .element("file_type", f->node.fileType)
        .element("file_name", f->node.name)
        .element("upload_date_time", servertext::dateDigits(f->version->created))
        .element("modified_time", servertext::dateDigits(f->version->mtime))
        .element("file_size", f->version->size)
        .element("extension", extensionOf(f->node.name))
        .element("thumb_url", "")
        .element("preview_url", "")
        .element("share_status", "0")
        .close("file");
  }
  doc.close("files");
  answer::xml(res, doc.finish());
}

void Service::getFileDetail(const Request& req, Response& res) {
  Caller caller;
  if (!authenticate(req, res, caller)) return;
  FileTree tree(*m_db);
  // The id is looked up within the caller's account only, so another account's id answers 404.
  auto node = tree.find(caller.account.seq, req.matches[1]);
  std::optional<Version> version;
  if (node && !node->folder) version = tree.latestVersion(node->seq);
  if (!node || (!node->folder && !version)) {
    answer::error(res, 404, serviceerror::kNotFound, "no such file");
    return;
  }
  auto tags = tree.tagsOf(node->seq);
  XmlWriter doc;
  doc.element("file_id", node->id)
      .element("file_path", tree.path(*node))
      .element("file_type", node->fileType)
      .element("folder_flg", node->folder ? "1" : "2")
      .element("file_name", node->name)
      .element("save_time", servertext::dateDigits(version ? version->created : node->created))
      .element("modified_time", servertext::dateDigits(version ? version->mtime : node->mtime))
      .element("file_size", version ? version->size : 0)
      .element("extension", node->folder ? "" : extensionOf(node->name))
      .element("thumb_url", "")
      .element("preview_url", "")
      .element("share_status", "0")
      .openList("tags", static_cast<int64_t>(tags.size()));
  for (auto& t : tags) doc.open("tag").element("tag_name", t).close("tag");
  doc.close("tags");
  answer::xml(res, doc.finish());
}

void Service::postFolder(const Request& req, Response& res) {
  Caller caller;
  if (!authenticate(req, res, caller)) return;
  FileTree tree(*m_db);
  int64_t account = caller.account.seq;
  // The lock covers the whole lookup, check and create, so a concurrent request cannot create the
  // same name between them.
  auto guard = m_db->lock();
  auto parent = tree.find(account, req.matches[1]);
  if (!parent || !parent->folder) {
    answer::error(res, 404, serviceerror::kNotFound, "no such folder");
    return;
  }
  std::string name = req.get_param_value("folder_name");
  auto tags = tagParams(req);
  if (!FileTree::isAcceptableName(name)) {
    answer::error(res, 409, serviceerror::kForbiddenName, "forbidden folder name");
    return;
  }
  // Too many tags and a malformed tag both answer kTooManyTags.
  if (tags.size() > FileTree::kMaxTags || !validTags(tags)) {
    answer::error(res, 409, serviceerror::kTooManyTags, "too many tags");
    return;
  }
  int64_t atime = timeParam(req.get_param_value("atime"));
  int64_t mtime = timeParam(req.get_param_value("mtime"));
  bool hidden = req.get_param_value("hidden_flg") == "1";
  Transaction tx(*m_db);
  auto folder = tree.child(account, parent->seq, name);
  // An existing folder of that name is accepted only with exists_flg=1; a file of that name is
  // always refused.
  if (folder && (!folder->folder || req.get_param_value("exists_flg") != "1")) {
    answer::error(res, 409, serviceerror::kNameTaken, "name exists");
    return;
  }
  // Reusing a folder overwrites its times with the given ones, which are 0 when not sent.
  if (folder)
    tree.setAttributes(folder->seq, atime, mtime, hidden);
  else
    folder = tree.createFolder(account, parent->seq, name, "9", atime, mtime, hidden, now());
  // addTags can still refuse, for example when the new tags and the folder's existing ones
  // together pass the limit; the early return skips tx.commit().
  if (!tree.addTags(account, folder->seq, tags, now())) {
    answer::error(res, 409, serviceerror::kTooManyTags, "too many tags");
    return;
  }
  tx.commit();
  XmlWriter doc;
  doc.element("file_id", folder->id);
  answer::xml(res, doc.finish());
}

// Checks and fills one UploadPart from the request, hands it to the upload store, and writes the
// answer. It returns true only when the part was stored or completed the file.
bool Service::receivePart(const Request& req, Response& res, const Caller& caller, int64_t run,
                          bool backup, const MultipartForm& form) {
  FileTree tree(*m_db);
  auto parent = tree.find(caller.account.seq, req.matches[1]);
  if (!parent || !parent->folder) {
    answer::error(res, 404, serviceerror::kNotFound, "no such folder");
    return false;
  }
  const MultipartForm::Part* file = form.find("upload_file");
  if (!file || !file->filename) {
    answer::error(res, 400, serviceerror::kBadRequest, "no upload_file part");
    return false;
  }
  UploadPart part;
  // Both headers are required and must parse; announcing more than kMaxFileSize bytes is refused
  // here. Offset bounds are checked by the upload store.
  if (!servertext::parseInt(req.get_header_value("X-ORB-File-Offset"), part.offset) ||
      !servertext::parseInt(req.get_header_value("X-ORB-File-Size"), part.fileSize) ||
      part.fileSize > kMaxFileSize) {
    answer::error(res, 400, serviceerror::kBadRequest, "bad file offset or size");
    return false;
  }
  part.account = caller.account.seq;
  part.capacity = caller.account.capacity;
  part.parentSeq = parent->seq;
  part.name = *file->filename;
  part.run = run;
  part.data = file->content;
  part.now = now();
  // Backup parts carry their path, times and hidden flag as multipart fields; other uploads are
  // stamped with the current time and may carry tags.
  if (backup) {
    auto field = [&](const char* name) {
      const MultipartForm::Part* p = form.find(name);
      return p ? std::string(p->content) : std::string();
    };
    part.relativePath = field("file_relative_path");
    part.atime = timeParam(field("atime"));
    part.mtime = timeParam(field("mtime"));
    part.hidden = field("hidden_flg") == "1";
  } else {
    part.atime = part.mtime = part.now;
    part.tags = tagParams(req);
    // The tag count is not checked here, because the upload store counts these tags together with
    // the file's existing ones.
    for (std::string_view tag : form.all("tag[]")) part.tags.emplace_back(tag);
    if (!validTags(part.tags)) {
      answer::error(res, 409, serviceerror::kTooManyTags, "bad tags");
      return false;
    }
  }
  if (!FileTree::isAcceptableFileName(part.name)) {
    answer::error(res, 409, serviceerror::kForbiddenName, "forbidden file name");
    return false;
  }
  UploadResult result = m_uploads->receive(part);
  switch (result.outcome) {
    case UploadOutcome::kStored:
    case UploadOutcome::kCompleted: {
      XmlWriter doc;
      // file_id stays empty until the part that completes the file.
      doc.element("file_id", result.outcome == UploadOutcome::kCompleted ? result.file.id : "");
      answer::xml(res, doc.finish());
      return true;
    }
    case UploadOutcome::kOutOfOrder:
      answer::error(res, 409, serviceerror::kPartOutOfOrder, "part out of order");
      return false;
    case UploadOutcome::kPastSize:
      answer::error(res, 409, serviceerror::kPartPastSize, "part past the file size");
      return false;
    case UploadOutcome::kQuota:
      answer::error(res, 409, serviceerror::kQuota, "not enough free space");
      return false;
    case UploadOutcome::kNameIsFolder:
      answer::error(res, 409, serviceerror::kNameTaken, "name taken by a folder");
      return false;
    case UploadOutcome::kTooManyTags:
      answer::error(res, 409, serviceerror::kTooManyTags, "too many tags");
      return false;
  }
  // Reached only for an outcome value not listed above.
  return false;
}

void Service::postUpload(const Request& req, Response& res, const MultipartForm& form) {
  Caller caller;
  if (!authenticate(req, res, caller)) return;
  // Uploading needs a contract; the part is then received with run 0 as a non-backup upload.
  if (!caller.account.contract) {
    answer::error(res, 409, serviceerror::kNoContract, "no contract");
    return;
  }
  receivePart(req, res, caller, 0, false, form);
}

void Service::getTags(const Request& req, Response& res) {
  Caller caller;
  if (!authenticate(req, res, caller)) return;
  auto tags = FileTree(*m_db).tagList(caller.account.seq);
  std::string key;
  bool descending = false;
  sortKeys(req, key, descending);
  std::stable_sort(tags.begin(), tags.end(), [&](const TagUse& a, const TagUse& b) {
    // Sorted by use time when asked for, otherwise by name; ties keep the store's order.
    if (key == "use_time") return descending ? b.useTime < a.useTime : a.useTime < b.useTime;
    return descending ? b.name < a.name : a.name < b.name;
  });
  XmlWriter doc;
  doc.openList("tags", static_cast<int64_t>(tags.size()));
  for (auto& t : tags)
    doc.open("tag")
        .element("tag_name", t.name)
        .element("use_time", servertext::dateDigits(t.useTime))
        .close("tag");
  doc.close("tags");
  answer::xml(res, doc.finish());
}
