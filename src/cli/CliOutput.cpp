#include "cli/CliOutput.h"

#include "foundation/Error.h"

CliOutput::CliOutput(std::ostream& out, std::ostream& err, bool json, bool terminal)
    : out_(out), err_(err), json_(json), terminal_(terminal) {}

void CliOutput::line(const std::string& text) {
  if (json_) return;
  clearProgress();
  // Flushed at once: the daemon's lines go to logs and pipes, read while it runs.
  out_ << text << '\n' << std::flush;
}

void CliOutput::notice(const std::string& text) {
  clearProgress();
  err_ << text << '\n' << std::flush;
}

void CliOutput::progress(const std::string& text) {
  if (!terminal()) return;
  // Pad over what the previous line drew; widths are bytes, which over-pads wide text only.
  std::string shown = text;
  if (shown.size() < progressWidth_) shown.append(progressWidth_ - shown.size(), ' ');
  out_ << '\r' << shown << std::flush;
  progressWidth_ = text.size();
  progressShown_ = true;
}

void CliOutput::clearProgress() {
  if (!progressShown_) return;
  out_ << '\r' << std::string(progressWidth_, ' ') << '\r' << std::flush;
  progressShown_ = false;
  progressWidth_ = 0;
}

std::string CliOutput::messageOf(int code) {
  const char* message = Error::getErrorMessage(code);
  if (message && *message) return message;
  return "error " + std::to_string(code);
}

int CliOutput::finish(int code) {
  clearProgress();
  const std::string message = failureText_.empty() ? messageOf(code) : failureText_;
  if (json_) {
    JsonObject answer;
    answer.set("ok", code == 0);
    answer.set("code", code);
    if (code != 0) answer.set("message", message);
    // The command's own fields follow the status fields.
    std::string body = answer.str();
    if (!result_.empty()) {
      std::string fields = result_.str();
      body.pop_back();
      body += ',';
      body += fields.substr(1);
    }
    out_ << body << '\n' << std::flush;
  } else if (code != 0) {
    err_ << message << '\n' << std::flush;
  }
  out_.flush();
  return code == 0 ? 0 : 1;
}
