#pragma once
#include <string>

// Where a settings, history or read-notice file lives.
// Base directory: saveDirPath when not empty (created 0700 if missing), else the real path of
// the working directory. With perAccount the directory is base/accountId (created 0700 if
// missing); an empty accountId leaves the base itself. out = directory + "/" + fileName.
// Returns 0; 1001 for a null fileName or an accountId that is not a single path component
// ("." , "..", or holding "/" or NUL); 1203 when a directory cannot be made or the working
// directory cannot be resolved. On failure out is empty and one line is logged naming
// `function` (the caller's operation).
int getSettingsFilepath(std::string& out, const std::string& saveDirPath,
                        const std::string& accountId, bool perAccount, const char* fileName,
                        const char* function = "getSettingsFilepath");
