#pragma once
#include <chrono>
#include <ostream>
#include <string>

#include "cli/JsonWriter.h"

// Where a command's answer goes. In text mode lines go to `out` as they come and a failure
// prints the code's message to `err`; with --json nothing is printed until finish(), which
// prints exactly one object. Main thread only.
class CliOutput {
 public:
  // `terminal`: `out` is a terminal, so long work may draw a progress line on it.
  CliOutput(std::ostream& out, std::ostream& err, bool json, bool terminal);

  bool json() const { return json_; }
  bool terminal() const { return terminal_ && !json_; }

  // One line of the human answer (dropped in JSON mode).
  void line(const std::string& text);
  // The fields of the JSON answer; also kept in text mode so that callers need not branch.
  JsonObject& result() { return result_; }

  // A notice for the user on `err` at once, in either mode (a damaged file moved aside).
  void notice(const std::string& text);

  // Redraws the progress line in place (terminal text mode only).
  void progress(const std::string& text);
  void clearProgress();

  // A text to print with a failure instead of the code's message (for refusals that have no
  // code of their own, such as "not signed in").
  void setFailureText(const std::string& text) { failureText_ = text; }

  // Prints the answer and returns the process exit code: 0 for code 0, else 1.
  int finish(int code);

  // The message shown for a failure code: the system's message, or "error CODE" for a code
  // without one.
  static std::string messageOf(int code);

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool json_;
  bool terminal_;
  bool progressShown_ = false;
  std::size_t progressWidth_ = 0;
  JsonObject result_;
  std::string failureText_;
};
