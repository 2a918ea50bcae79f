/*
 * Checks UploadDropCheck's result codes against a fixed home directory: checkPath is tried on
 * single paths one by one, and checkDrop on whole drops. checkDrop reports both the code and the
 * index of the path that caused it.
 */
#include "settings/UploadDropCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kHome = "/home/alice";

TEST(UploadDropCheckTest, EachPathMapsToWhatTheUserIsShown) {
  const struct {
    std::string path;
    int code;
  } cases[] = {
      {"/home/alice/photos", 0},
      {"/opt/tool", 0},         // installed programs may be uploaded (8015)
      {"/home/bob/shared", 0},  // other users' folders may be uploaded (8016)
      {"/usr/bin", 8029},       // system location (8014)
      {"/", 8029},
      {"/home/alice/.config", 8029},                    // leading "."
      {"/home/alice/a:b", 8029},                        // forbidden character
      {"/home/alice/" + std::string(1100, 'x'), 9012},  // over 1023 bytes (9010)
      {"relative/path", 1001},
  };
  // A failure message shows only the first 40 characters of the path, so the 1100-character case
  // stays readable.
  for (const auto& c : cases)
    EXPECT_EQ(UploadDropCheck::checkPath(c.path, kHome), c.code) << c.path.substr(0, 40);
}

// On success checkDrop leaves `refused` as it was, which the 99 shows. In the last drop both paths
// would be refused, yet index 0 and 9012 come back, so the first refused path decides the result,
// not the kind of refusal.
TEST(UploadDropCheckTest, TheFirstRefusalRefusesTheWholeDrop) {
  std::size_t refused = 99;
  EXPECT_EQ(UploadDropCheck::checkDrop({"/home/alice/a", "/opt/b"}, kHome, &refused), 0);
  EXPECT_EQ(refused, 99u);
  EXPECT_EQ(
      UploadDropCheck::checkDrop({"/home/alice/a", "/home/alice/.b", "/usr/lib"}, kHome, &refused),
      8029);
  EXPECT_EQ(refused, 1u);
  EXPECT_EQ(UploadDropCheck::checkDrop({"/home/alice/" + std::string(1100, 'y'), "/home/alice/.b"},
                                       kHome, &refused),
            9012);
  EXPECT_EQ(refused, 0u);
}

}  // namespace
