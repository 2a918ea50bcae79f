// The upload routes' own form reader: the client's exact bodies, and the bodies it must refuse.
#include <gtest/gtest.h>

#include "server/MultipartForm.h"

namespace {

// The body's delimiters are "--" plus the boundary. kNext sits between parts and begins with CR
// LF, and kClose ends the form with a trailing "--".
const std::string kType = "multipart/form-data; boundary=----------ThIs_Is_tHe_bouNdaRY";
const std::string kOpen = "------------ThIs_Is_tHe_bouNdaRY\r\n";
const std::string kClose = "\r\n------------ThIs_Is_tHe_bouNdaRY--\r\n";
const std::string kNext = "\r\n------------ThIs_Is_tHe_bouNdaRY\r\n";

TEST(MultipartFormTest, ReadsTheClientsFieldsAndFilePartInPlace) {
  // Content that holds the boundary without its CR LF, blank lines and CR LFs of its own.
  const std::string content =
      "a\r\n\r\nx------------ThIs_Is_tHe_bouNdaRY" + std::string(1, '\0') + "b\r\n";
  const std::string body =
      kOpen + "Content-Disposition: form-data; name=\"tag[]\"\r\n\r\n旅行" + kNext +
      "Content-Disposition: form-data; name=\"tag[]\"\r\n\r\n 家族 " + kNext +
      "Content-Disposition: form-data; name=\"upload_file\"; filename=\"a \"b\".txt\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n" +
      content + kClose;
  MultipartForm form;
  ASSERT_TRUE(MultipartForm::parse(kType, body, form));
  ASSERT_EQ(form.parts().size(), 3u);
  // Both values of the repeated field come back in order, with their spaces kept.
  EXPECT_EQ(form.all("tag[]"), (std::vector<std::string_view>{"旅行", " 家族 "}));
  const MultipartForm::Part* file = form.find("upload_file");
  ASSERT_TRUE(file && file->filename);
  EXPECT_EQ(*file->filename, "a \"b\".txt");
  EXPECT_EQ(file->content, content);
  // No copy: the part points into the body.
  EXPECT_GE(file->content.data(), body.data());
  EXPECT_LT(file->content.data(), body.data() + body.size());
  EXPECT_EQ(form.find("tag[]")->filename, std::nullopt);
}

TEST(MultipartFormTest, EmptyContentQuotedBoundaryAndPreamble) {
  MultipartForm form;
  const std::string body =
      "preamble\r\n--b b\r\nContent-Disposition: form-data; "
      "name=\"upload_file\"; filename=\"\"\r\n\r\n\r\n--b b--";
  ASSERT_TRUE(MultipartForm::parse("Multipart/Form-Data; charset=x; boundary=\"b b\"", body, form));
  ASSERT_NE(form.find("upload_file"), nullptr);
  EXPECT_EQ(form.find("upload_file")->content, "");
  EXPECT_EQ(*form.find("upload_file")->filename, "");
}

TEST(MultipartFormTest, RefusesWhatIsNotACompleteForm) {
  const std::string part = "Content-Disposition: form-data; name=\"x\"\r\n\r\nv";
  struct Case {
    const char* what;
    std::string type;
    std::string body;
  } cases[] = {
      {"not multipart", "application/octet-stream", kOpen + part + kClose},
      {"no boundary", "multipart/form-data", kOpen + part + kClose},
      {"no closing delimiter", kType, kOpen + part},
      {"cut inside the headers", kType, kOpen + "Content-Disposition: form-data; name=\"x\""},
      {"a part without a name", kType, kOpen + "Content-Type: text/plain\r\n\r\nv" + kClose},
      {"no delimiter at all", kType, "just bytes"},
      {"junk after a delimiter", kType, kOpen + part + "\r\n------------ThIs_Is_tHe_bouNdaRYjunk"},
  };
  // Every case must be refused, and the message names the case that passed.
  for (const Case& c : cases) {
    MultipartForm form;
    EXPECT_FALSE(MultipartForm::parse(c.type, c.body, form)) << c.what;
  }
}

}  // namespace
