/*
 * Parses a text/uri-list into local absolute paths, taking a drop only when every entry is a file
 * URL on this host.
 */
#include "ui/UriListDrop.h"

#include <QByteArray>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace UriListDrop {

std::optional<std::vector<std::string>> localPaths(const QByteArray& uriList) {
  std::vector<std::string> paths;
  for (QByteArray line : uriList.split('\n')) {
    // Trimming also removes the CR left over from splitting on LF.
    line = line.trimmed();  // lines end in CR LF
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("file")) return std::nullopt;
    const QString host = url.host();
    // Any other host rejects the whole drop, not just that entry.
    if (!host.isEmpty() && host != QStringLiteral("localhost")) return std::nullopt;
    // Percent escapes are decoded, so "%20" becomes a space.
    const QString path = url.path(QUrl::FullyDecoded);
    if (!QFileInfo(path).isAbsolute()) return std::nullopt;
    paths.push_back(path.toStdString());
  }
  // A list of only comments or blank lines counts as no drop.
  if (paths.empty()) return std::nullopt;
  return paths;
}

std::optional<std::vector<std::string>> localPaths(const QMimeData* mime) {
  static const QString kUriList = QStringLiteral("text/uri-list");
  if (!mime || !mime->hasFormat(kUriList)) return std::nullopt;
  return localPaths(mime->data(kUriList));
}

}  // namespace UriListDrop
