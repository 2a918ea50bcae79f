#pragma once
#include <optional>
#include <string>
#include <vector>

class CliContext;
class AccountService;

// `upload`: the drop-to-upload flow without its window. Every path is checked first (nothing
// is sent when one is refused); then the paths are uploaded in order into `toFolderId`, the
// saved upload destination, or the user's own folder. REQUIRES: context prepared.
namespace UploadCommand {

int run(CliContext& context, AccountService& service, const std::vector<std::string>& paths,
        const std::optional<std::string>& toFolderId, const std::vector<std::string>& tags);

// 0, 8018 (a tag over 16 characters after trimming) or 8019 (more than 10 tags). Blank tags
// are dropped; the others keep their text as given.
int checkTags(const std::vector<std::string>& tags, std::vector<std::string>& kept);

}  // namespace UploadCommand
