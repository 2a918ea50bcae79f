#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "localfiles/SafeSave.h"

// Loading a data file that its format cannot read must not lock the user out. When the file is
// damaged its ".old" copy (left by an interrupted save) is used if that one reads; when neither
// reads, the file is moved aside as "<name>.damaged-<YYYYMMDDhhmmss>" (nothing readable is
// deleted) and the caller starts from its defaults. Every file moved aside is noted once for
// the front end, which tells the user. Any thread may call these.
class DamagedFile {
 public:
  // Reads `bytes` into the caller's object: 0; 1102 when they are damaged (the object must then
  // be as it was before the call); any other code is passed back as it is.
  using Parse = std::function<int(std::string_view bytes)>;

  // 0 when the file or its ".old" copy was parsed. 1004 when there is nothing to parse (no
  // file, or the damaged one was moved aside): the caller keeps its defaults. 1101 when the
  // file cannot be opened (not damage: it stays where it is), 1105 when a damaged file cannot
  // be moved aside, or a code of `parse` other than 1102. Logs what it does.
  static int load(const std::string& path, const Parse& parse,
                  std::size_t maxBytes = SafeSave::kMaxFileBytes);

  struct Notice {
    std::string path;     // the damaged file
    std::string movedTo;  // where it is kept now
  };
  // The files moved aside since the last call, in order; each is given out once.
  static std::vector<Notice> takeNotices();
  // What the user is told about one of them.
  static std::string noticeText(const Notice& notice);
};
