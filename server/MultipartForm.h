#pragma once
// A multipart/form-data body read in place: one forward pass that finds each delimiter with a
// fast substring search, and parts that point into the body instead of copies of it. The body
// must outlive the form.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class MultipartForm {
 public:
  struct Part {
    std::string name;
    std::optional<std::string> filename;
    std::string_view content;
  };

  // False when the content type names no boundary or the body is not a complete form (no
  // closing delimiter, a part without its blank line or without a name).
  static bool parse(std::string_view contentType, std::string_view body, MultipartForm& form);

  // The first part named `name`, or null.
  const Part* find(std::string_view name) const;
  // The contents of every part named `name`, in body order.
  std::vector<std::string_view> all(std::string_view name) const;
  const std::vector<Part>& parts() const { return parts_; }

 private:
  std::vector<Part> parts_;
};
