/*
 * Splits comma-separated tag text into tags, then checks, converts, searches or rebuilds it. Every
 * function goes through split, so a part that is blank after trimming never counts as a tag.
 * Comparisons trim both sides with Utf8Text::trimBlanks, while the tags that are returned or
 * stored keep their surrounding blanks.
 */
#include "records/TagText.h"

#include <algorithm>

#include "foundation/Error.h"
#include "foundation/Utf8Text.h"
#include "records/TagData.h"
#include "records/TagList.h"

namespace TagText {

namespace {

constexpr int kTagTooLong = 8018;
constexpr int kTooManyTags = 8019;

// Two tags match when they are equal after trimming, so " a" and "a " are the same tag.
bool sameTag(std::string_view a, std::string_view b) {
  return Utf8Text::trimBlanks(a) == Utf8Text::trimBlanks(b);
}

}  // namespace

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> tags;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    // Example: "a, ,b" gives "a" and "b", with the blank middle part dropped; "a, b" gives "a" and
    // " b", with the blank kept.
    if (!Utf8Text::trimBlanks(part).empty()) tags.emplace_back(part);
    if (comma == std::string_view::npos) return tags;
    text.remove_prefix(comma + 1);
  }
}

int check(const std::vector<std::string>& tags) {
  // Lengths are checked before the count, so eleven tags where one is too long return kTagTooLong
  // rather than kTooManyTags.
  for (const auto& tag : tags)
    if (Utf8Text::length(Utf8Text::trimBlanks(tag)) > kMaxTagLength) return kTagTooLong;
  return tags.size() > static_cast<std::size_t>(kMaxTags) ? kTooManyTags : Code::kOk;
}

int check(std::string_view text) { return check(split(text)); }

int toTagList(TagList& list, std::string_view text) {
  for (const auto& name : split(text)) {
    TagData tag;
    tag.setTagName(name);
    // Stops at the first add the list refuses; the tags added before it stay in the list.
    const int rc = list.addTagData(tag);
    if (rc != Code::kOk) return rc;
  }
  return Code::kOk;
}

bool contains(std::string_view text, std::string_view name) {
  const auto tags = split(text);
  return std::any_of(tags.begin(), tags.end(),
                     [&](const std::string& tag) { return sameTag(tag, name); });
}

std::string merge(const std::vector<std::string>& tickedInServiceOrder,
                  const std::vector<std::string>& serviceTags, std::string_view current) {
  std::vector<std::string> out = tickedInServiceOrder;
  for (const auto& tag : split(current)) {
    const bool known = std::any_of(serviceTags.begin(), serviceTags.end(),
                                   [&](const std::string& s) { return sameTag(s, tag); });
    // Example: ticked {"x"}, service tags {"x","y"} and current "y, z" give "x, z": "y" is dropped
    // as a service tag and " z" is kept with its blank.
    if (!known) out.push_back(tag);
  }
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i) text += ',';
    text += out[i];
  }
  return text;
}

}  // namespace TagText
