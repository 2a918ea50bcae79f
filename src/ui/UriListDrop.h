#pragma once
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

class QMimeData;

// The local paths of a drag-and-drop, read from its "text/uri-list" directly (Qt 6.4 makes
// URLs of the list's "#" comment lines). A drop is taken only when every entry is a local
// file or folder: nullopt when there is no list, it names nothing, or an entry is not a
// "file:" URL of this host.
namespace UriListDrop {

std::optional<std::vector<std::string>> localPaths(const QMimeData* mime);
// The same from the bytes of a uri-list.
std::optional<std::vector<std::string>> localPaths(const QByteArray& uriList);

}  // namespace UriListDrop
