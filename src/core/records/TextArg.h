#pragma once
#include <string>
#include <string_view>

// A text handed to a record setter: a C string (null allowed), a std::string or a view.
// Records that tell "unset" from "empty" (LoginData) ask isNull(); the others treat null as "".
class TextArg {
 public:
  TextArg(const char* text)
      : view_(text ? std::string_view(text) : std::string_view()), null_(!text) {}
  TextArg(std::string_view text) : view_(text) {}
  TextArg(const std::string& text) : view_(text) {}

  std::string_view view() const { return view_; }
  bool isNull() const { return null_; }
  bool empty() const { return view_.empty(); }

 private:
  std::string_view view_;
  bool null_ = false;
};
