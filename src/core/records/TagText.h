#pragma once
#include <string>
#include <string_view>
#include <vector>

class TagList;

// The tag text of an upload: tag names separated by ",". A part that is blank after trimming
// (space, tab, ideographic space) is no tag; the others keep their text as entered.
namespace TagText {

constexpr int kMaxTags = 10;
constexpr std::size_t kMaxTagLength = 16;  // characters, after trimming

// The tags of `text`, in order, untrimmed.
std::vector<std::string> split(std::string_view text);
// 0; 8018 when a tag is longer than 16 characters after trimming (the first such tag wins);
// 8019 when there are more than 10 tags.
int check(const std::vector<std::string>& tags);
int check(std::string_view text);
// Appends one TagData per tag of `text` (name as entered, no use time). 0 or the list's code.
int toTagList(TagList& list, std::string_view text);
// Whether `name` is among the tags of `text`, both compared trimmed.
bool contains(std::string_view text, std::string_view name);
// The tag chooser's result: the ticked tags in the service's order, then the tags of
// `current` that the service does not know (compared trimmed), joined by ",".
std::string merge(const std::vector<std::string>& tickedInServiceOrder,
                  const std::vector<std::string>& serviceTags, std::string_view current);

}  // namespace TagText
