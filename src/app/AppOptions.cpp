/*
 * Reads the desktop program's command line into AppOptions using QCommandLineParser: three valued
 * options, three flags and any trailing file arguments.
 */
#include "app/AppOptions.h"

#include <QCommandLineParser>

bool AppOptions::parse(const QStringList& arguments, AppOptions& options, QString& error) {
  QCommandLineParser parser;
  // Single-dash words parse as long options, so -data-dir DIR works like --data-dir DIR.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("Data directory."),
                                   QStringLiteral("DIR"));
  const QCommandLineOption service(QStringLiteral("service"), QStringLiteral("Service origin."),
                                   QStringLiteral("URL"));
  const QCommandLineOption caFile(QStringLiteral("ca-file"),
                                  QStringLiteral("Extra trusted certificate authorities (PEM)."),
                                  QStringLiteral("FILE"));
  const QCommandLineOption autostart(QStringLiteral("autostart"),
                                     QStringLiteral("Started with the desktop session."));
  const QCommandLineOption uploadWindow(QStringLiteral("upload-window"),
                                        QStringLiteral("Open the upload window."));
  const QCommandLineOption noKeyring(QStringLiteral("no-keyring"),
                                     QStringLiteral("Keep passwords out of the Secret Service."));
  parser.addOptions({dataDir, service, caFile, autostart, uploadWindow, noKeyring});
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Files to upload."),
                               QStringLiteral("[FILE...]"));
  // parse() rather than process(): a bad or unknown option comes back as error text instead of the
  // parser printing and exiting.
  if (!parser.parse(arguments)) {
    error = parser.errorText();
    return false;
  }
  // Valued options stay unset when absent, so the caller can tell a missing option from an empty
  // one.
  if (parser.isSet(dataDir)) options.dataDir = parser.value(dataDir).toStdString();
  if (parser.isSet(service)) options.service = parser.value(service).toStdString();
  if (parser.isSet(caFile)) options.caFile = parser.value(caFile).toStdString();
  // The flags are always assigned, overwriting whatever `options` held before.
  options.autostart = parser.isSet(autostart);
  options.uploadWindow = parser.isSet(uploadWindow);
  options.noKeyring = parser.isSet(noKeyring);
  // Paths are kept exactly as typed; the desktop program makes them absolute against its start
  // directory.
  options.paths = parser.positionalArguments();
  return true;
}
