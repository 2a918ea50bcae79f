/*
 * Checks VersionData::checkVersion, which compares two dotted version texts number by number over
 * the first four numbers. It writes into its bool whether the offered version is newer than the
 * current one. For null or empty text it returns 1001 and leaves the bool alone. The field
 * accessors and set are checked too.
 */
#include "records/VersionData.h"

#include <gtest/gtest.h>

TEST(VersionDataTest, CheckVersionComparesUpToFourNumbers) {
  struct Case {
    const char* current;
    const char* offered;
    bool newer;
  };
  const Case cases[] = {
      {"1.2.3", "1.2.3.1", true},      {"1.10", "1.9", false},        {"1.9", "1.10", true},
      {"2", "1.99.99.99", false},      {"1.2.3.4", "1.2.3.4", false}, {"1.2", "1.2.0.0", false},
      {"1.2.3.4", "1.2.3.4.5", false},  // a fifth number is ignored
      {"1.2.3.4.9", "1.2.3.5", true},  {"1.0", "2.0", true},          {"2.0", "1.0", false},
      {"1.2a", "1.3b", true},                                        // each piece is read like atoi
      {"x", "0.0.0.1", true},                                        // a non-number counts as 0
      {"1..3", "1.0.3", false},        {"99999999999", "1", false},  // no overflow
  };
  for (const Case& c : cases) {
    // The bool starts at the opposite of the expected answer, so a call that never writes it fails
    // the check.
    bool newer = !c.newer;
    ASSERT_EQ(VersionData::checkVersion(newer, c.current, c.offered), 0)
        << c.current << " " << c.offered;
    EXPECT_EQ(newer, c.newer) << c.current << " -> " << c.offered;
  }
}

TEST(VersionDataTest, CheckVersionOfThisProgramAgainstWhatIsOffered) {
  const struct {
    const char* offered;
    bool newer;
  } cases[] = {
      {"1.0.5.0", false}, {"1.0.5.1", true},  {"1.1", true},
      {"1.0.4.9", false}, {"1.0.10.0", true},  // numeric, not textual
  };
  for (const auto& c : cases) {
    bool newer = !c.newer;
    ASSERT_EQ(VersionData::checkVersion(newer, "1.0.5.0", c.offered), 0) << c.offered;
    EXPECT_EQ(newer, c.newer) << c.offered;
  }
  bool untouched = true;
  EXPECT_EQ(VersionData::checkVersion(untouched, "1.0.5.0", ""), 1001);
  EXPECT_TRUE(untouched);
}

TEST(VersionDataTest, CheckVersionRefusesMissingTexts) {
  bool newer = true;
  EXPECT_EQ(VersionData::checkVersion(newer, nullptr, "1.0"), 1001);
  EXPECT_EQ(VersionData::checkVersion(newer, "1.0", nullptr), 1001);
  EXPECT_EQ(VersionData::checkVersion(newer, "", "1.0"), 1001);
  EXPECT_EQ(VersionData::checkVersion(newer, "1.0", ""), 1001);
  EXPECT_TRUE(newer);  // untouched
}

TEST(VersionDataTest, FieldsAndSet) {
  VersionData data;
  EXPECT_EQ(data.getVersion(), "");
  // A new record reads an empty version and port 0; set then copies all three fields.
  EXPECT_EQ(data.getDownloadPort(), 0);
  data.setVersion("1.2");
  data.setDownloadUrl("https://example.invalid/x");
  data.setDownloadPort(443);
  VersionData copy;
  copy.set(data);
  EXPECT_EQ(copy.getVersion(), "1.2");
  EXPECT_EQ(copy.getDownloadUrl(), "https://example.invalid/x");
  EXPECT_EQ(copy.getDownloadPort(), 443);
}
