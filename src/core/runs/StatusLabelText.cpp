/*
 * Maps status numbers to label texts and icon names, maps the status characters of history and
 * detail entries to those numbers, and builds label texts with an optional error suffix. text and
 * iconName index one table, so its order must follow the constants kRunning (1) to kUnexecuted
 * (9).
 */
#include "runs/StatusLabelText.h"

#include "records/HistoryData.h"

namespace {

struct Shown {
  const char* text;
  const char* icon;
};

constexpr Shown kShown[] = {
    {"実行中", "icnRunning"},  {"アップロード中", "icnUploading"}, {"復元中", "icnDownloading"},
    {"完了", "icnComplete"},   {"未完了", "icnIncomplete"},        {"待機中", "icnWait"},
    {"対象外", "icnExcluded"}, {"差分なし", "icnNodifference"},    {"未実行", "icnUnexecuted"},
};

const Shown* shown(int status) {
  // Numbers outside 1..9 give null, and so an empty text and icon. This includes the 0 that
  // forHistory and forEntry return for unknown characters.
  if (status < 1 || status > static_cast<int>(std::size(kShown))) return nullptr;
  return &kShown[status - 1];
}

}  // namespace

const char* StatusLabelText::text(int status) {
  const Shown* s = shown(status);
  return s ? s->text : "";
}

const char* StatusLabelText::iconName(int status) {
  const Shown* s = shown(status);
  return s ? s->icon : "";
}

const char* StatusLabelText::errorSuffix(char errorStatus) {
  switch (errorStatus) {
    case '1':
      return "(中断)";
    case '2':
      return "(容量不足)";
    case '3':
      return "(禁止文字検出)";
    case '9':
      return "(不慮の事態)";
    default:
      return "";
  }
}

int StatusLabelText::forHistory(char status) {
  switch (status) {
    case '0':
      return kRunning;
    case '1':
      return kComplete;
    case '2':
      return kIncomplete;
    case '3':
      return kUnexecuted;
    default:
      return 0;
  }
}

int StatusLabelText::forEntry(char status) {
  switch (status) {
    case '1':
      return kComplete;
    case '2':
      return kIncomplete;
    case '3':
      return kExcluded;
    case '4':
      return kNoDifference;
    case '5':
      return kUnexecuted;
    default:
      return 0;
  }
}

bool StatusLabelText::historyShowsError(char status) {
  return status == '1' || status == '2' || status == '3';
}

std::string StatusLabelText::labelText(int status, char errorStatus) {
  std::string out = text(status);
  const char* suffix = errorSuffix(errorStatus);
  // The suffix goes on its own line. For example, 5 with '1' gives 未完了, a line break, then (中断).
  // Without a suffix no line break is added.
  if (*suffix) out.append("\r\n").append(suffix);
  return out;
}

std::string StatusLabelText::historyText(const HistoryData& entry) {
  std::string out = text(forHistory(entry.getStatus()));
  // A running entry ('0') never gets a suffix, and here the suffix follows the text directly, with
  // no line break.
  if (historyShowsError(entry.getStatus())) out += errorSuffix(entry.getErrorStatus());
  return out;
}
