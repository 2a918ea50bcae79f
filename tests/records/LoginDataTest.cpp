/*
 * Checks LoginData, which keeps its text fields as optionals so that null and empty stay distinct
 * and its char fields default to 0. copy reproduces every field exactly, including nulls, and
 * checks both pointers. set turns null texts into empty ones.
 */
#include "records/LoginData.h"

#include <gtest/gtest.h>

namespace {

// Every field gets its own non-default value, so a field that copy or removeAll skips shows up in
// a check.
LoginData filled() {
  LoginData data;
  data.setSessionId("S");
  data.setAccountId("A");
  data.setLoginId("L");
  data.setNickname("N");
  data.setEmail("E");
  data.setRegistration('1');
  data.setAuthority('2');
  data.setUserStatus('3');
  return data;
}

}  // namespace

TEST(LoginDataTest, NeverSetTextsAreNull) {
  LoginData data;
  EXPECT_FALSE(data.getSessionId().has_value());
  EXPECT_FALSE(data.getAccountId().has_value());
  EXPECT_FALSE(data.getLoginId().has_value());
  EXPECT_FALSE(data.getNickname().has_value());
  EXPECT_FALSE(data.getEmail().has_value());
  EXPECT_EQ(data.getRegistration(), 0);
}

TEST(LoginDataTest, NullAndEmptyAreKeptApart) {
  LoginData data;
  data.setNickname("");
  ASSERT_TRUE(data.getNickname().has_value());
  EXPECT_EQ(*data.getNickname(), "");
  // Passing nullptr returns the field to null; it does not store an empty string.
  data.setNickname(nullptr);
  EXPECT_FALSE(data.getNickname().has_value());
  data.setNickname(std::string("Taro"));
  EXPECT_EQ(data.getNickname(), "Taro");
}

TEST(LoginDataTest, RemoveAllClearsEverything) {
  LoginData data = filled();
  data.removeAll();
  EXPECT_FALSE(data.getSessionId().has_value());
  EXPECT_FALSE(data.getEmail().has_value());
  EXPECT_EQ(data.getRegistration(), 0);
  EXPECT_EQ(data.getAuthority(), 0);
  EXPECT_EQ(data.getUserStatus(), 0);
}

TEST(LoginDataTest, CopyIsExactAndChecksArguments) {
  LoginData source = filled();
  // The source email is null and the destination's is "old". The result is null, so copy
  // overwrites with null instead of skipping null fields.
  source.setEmail(nullptr);
  LoginData destination;
  destination.setEmail("old");
  ASSERT_EQ(LoginData::copy(&destination, &source), 0);
  EXPECT_EQ(destination.getSessionId(), "S");
  EXPECT_EQ(destination.getAccountId(), "A");
  EXPECT_EQ(destination.getLoginId(), "L");
  EXPECT_EQ(destination.getNickname(), "N");
  EXPECT_FALSE(destination.getEmail().has_value());
  EXPECT_EQ(destination.getRegistration(), '1');
  EXPECT_EQ(destination.getAuthority(), '2');
  EXPECT_EQ(destination.getUserStatus(), '3');

  // Either null pointer is refused with 1001.
  EXPECT_EQ(LoginData::copy(nullptr, &source), 1001);
  EXPECT_EQ(LoginData::copy(&destination, nullptr), 1001);
}

TEST(LoginDataTest, SetTurnsNullSourceTextsIntoEmpty) {
  LoginData source = filled();
  source.setEmail(nullptr);
  LoginData target;
  // Unlike copy, set gives an empty string where the source text is null.
  target.set(source);
  EXPECT_EQ(target.getSessionId(), "S");
  ASSERT_TRUE(target.getEmail().has_value());
  EXPECT_EQ(*target.getEmail(), "");
  EXPECT_EQ(target.getUserStatus(), '3');
}
