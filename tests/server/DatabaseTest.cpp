#include "server/Database.h"

#include <gtest/gtest.h>

#include <string>

#include "ServerFixture.h"

namespace {

// Statements are reused per SQL text: a text built in a string that is gone before the
// statement is, and a reused statement carrying nothing of its last use.
TEST(DatabaseTest, ReusedStatementsOutliveTheirTextAndForgetTheirLastUse) {
  TempDir dir;
  Database db((dir.path() / "t.db").string());
  db.execFixed("CREATE TABLE t(a INTEGER)");
  auto insert = [&db](int64_t value) {
    auto st = db.prepare((std::string("INSERT INTO t(a) ") + "VALUES (?)").c_str());
    if (value >= 0) st.bind(1, value);
    st.run();
  };
  insert(7);
  insert(-1);  // no binding: the 7 of the last use must not stay
  auto st = db.prepare("SELECT a FROM t ORDER BY rowid");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.getInt(0), 7);
  ASSERT_TRUE(st.step());
  EXPECT_TRUE(st.isNull(0));
  EXPECT_FALSE(st.step());
}

}  // namespace
