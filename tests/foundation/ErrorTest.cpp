/*
 * Checks Error::getErrorMessage, which turns an integer code into message text. The tests pin
 * exact texts for a sample of codes and require an empty but non-null string for unassigned codes.
 * They tie each communication code to an id computed from the code, and sweep codes -10 through
 * 10010 to check that each assigned text ends in a well-formed id. No test shares state with
 * another.
 */
#include "foundation/Error.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

// One expected pair; the code is streamed into each failure so the broken case can be told apart.
struct CodeText {
  int code;
  const char* text;
};

TEST(ErrorTest, RepresentativeMessagesAreExact) {
  // Embedded "\n" line breaks belong to the expected text, adjacent literals join into one string,
  // and "\\" in a literal is a single backslash.
  const CodeText cases[] = {
      {1001, "不正な引数です。(MEPCZ905)"},
      {1004, "不正、もしくは存在しないフォルダ・ファイルが指定されています。(MEPCZ217)"},
      {1101, "ファイルのオープンに失敗しました。(MEPCZ202)"},
      {1105, "ファイルの移動に失敗しました。(MEPCZ206)"},
      {1203, "ディレクトリの作成に失敗しました。(MEPCZ210)"},
      {1402, "ファイルまたはフォルダにアクセスする権限がありません。(MEPCZ218)"},
      {1601, "文字列の置換に失敗しました。(MEPCZ216)"},
      {8002,
       "ログインIDまたはパスワードが間違えています。\nログインIDとパスワードを再度ご確認のうえ、"
       "入力してください。(MEPCA003)"},
      {8010, "ポートは0～65535の間で入力してください。(MEPCI002)"},
      {8011,
       "フォルダ名に使用できない文字列「\\ / : , ; * ? \" < > "
       "|」が含まれているため入力できません。(MEPCB002)"},
      {8023, "バックアップ先のフォルダを指定してください。(MEPCD004)"},
      {8027,
       "フォルダ名に禁止文字（\\ / : , ; * ? \" < > | "
       "）が含まれているか、フォルダ名の先頭に「.」が付いております。\n"
       "フォルダ名から禁止文字を省いて、再度フォルダ指定をお願いいたします。(MEPCZ006)"},
      {8030,
       "バックアップ対象のフォルダ名に禁止文字（\\ / : , ; * ? \" < > | "
       "）を検出しました。\n禁止文字を名称に含んだフォルダはバックアップされておりませんので、"
       "禁止文字を省いて再度アップロードしてください。(MEPCZ024)"},
      {9004,
       "バックアップに必要な空き容量がありません。\nプランを変更するか、"
       "ファイルのダウンロードや削除を実行して、空き容量を確保してください。(MEPCZ021)"},
      {9009,
       "現在復元処理中です。\nログアウトした場合、復元処理は中断されますがよろしいですか？"
       "(MWPCZ011)"},
      {9011, "ファイルパス長が1023文字を超えるフォルダは指定できません。(MEPCB015)"},
      {9016,
       "現在アップロード処理中です。\nツールを終了した場合、"
       "アップロード処理は中断されますがよろしいですか？(MWPCZ026)"},
      {9999,
       "システムエラーが発生しました。\n大変申し訳ございませんが、"
       "時間をおいて再度お試しください。(MEPCZ903)"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(Error::getErrorMessage(c.code), c.text) << c.code;
  }
}

TEST(ErrorTest, UnassignedCodesGiveEmptyText) {
  // Negatives, zero and codes next to assigned ones must all map to no text: 1000 and 1005 sit
  // beside 1001 and 1004, and 9997 and 10000 sit around 9998 and 9999.
  for (int code : {0,    -1,   -1001, 1000, 1005, 1100, 1107, 1200, 1204, 1300, 1325, 1400, 1405,
                   1502, 1602, 8000,  8024, 8025, 8026, 8031, 9000, 9010, 9018, 9997, 10000}) {
    const char* text = Error::getErrorMessage(code);
    // Fatal on null, so the content check below never sees a null pointer; a caller can print the
    // result without testing it first.
    ASSERT_NE(text, nullptr) << code;
    EXPECT_STREQ(text, "") << code;
  }
}

TEST(ErrorTest, SystemErrorsShareOneText) {
  EXPECT_STREQ(Error::getErrorMessage(9998), Error::getErrorMessage(9999));
  EXPECT_STRNE(Error::getErrorMessage(9999), "");
}

TEST(ErrorTest, CommunicationCodesCarryTheirOwnIds) {
  EXPECT_STREQ(Error::getErrorMessage(1301), "通信エラーが発生しました。(MEPCZ102)");
  EXPECT_STREQ(Error::getErrorMessage(1324), "通信エラーが発生しました。(MEPCZ125)");
  // The two checks above fix the formula: 1301 - 1199 = 102 and 1324 - 1199 = 125, so for example
  // 1310 must end in MEPCZ111.
  for (int code = Code::kCommFirst; code <= Code::kCommLast; ++code) {
    if (code == 1308 || code == 1309) continue;  // not passing faults: below
    EXPECT_EQ(std::string(Error::getErrorMessage(code)),
              "通信エラーが発生しました。(MEPCZ" + std::to_string(code - 1199) + ")");
  }
  // An untrusted certificate, or authorities that cannot be read, say so.
  EXPECT_NE(std::string(Error::getErrorMessage(1308)).find("証明書を信頼できない"),
            std::string::npos);
  EXPECT_NE(std::string(Error::getErrorMessage(1309)).find("証明書のファイル"), std::string::npos);
  // The text is stable across calls: callers keep the pointer.
  EXPECT_EQ(Error::getErrorMessage(1310), Error::getErrorMessage(1310));
}

TEST(ErrorTest, OnlyCode8028UsesFullWidthParentheses) {
  const std::string text = Error::getErrorMessage(8028);
  EXPECT_TRUE(text.ends_with("ご確認ください。（MEPCZ007）")) << text;
  EXPECT_TRUE(text.starts_with("バックアップ元のフォルダ名に禁止文字（\\ / : , ; * ? \" < > | ）"));
}

// Every assigned text ends in its id: "M", kind, "PC", area, three digits, in ASCII
// parentheses (8028 aside).
TEST(ErrorTest, EveryAssignedTextEndsInAWellFormedId) {
  // "$" anchors the id at the very end; the letters allowed after "M" and after "PC" are the only
  // ones any assigned text may use.
  const std::regex id(R"(\(M[EWI]PC[ZABDEFI][0-9]{3}\)$)");
  int assigned = 0;
  for (int code = -10; code <= 10010; ++code) {
    const std::string text = Error::getErrorMessage(code);
    // 8028 is skipped because its full-width parentheses cannot match the ASCII pattern.
    if (text.empty() || code == 8028) continue;
    ++assigned;
    EXPECT_TRUE(std::regex_search(text, id)) << code << ": " << text;
  }
  // An exact count (64 + 24 - 1 = 87), so a code outside the known ranges gaining text fails as
  // surely as an assigned code losing it.
  EXPECT_EQ(assigned, 64 + 24 - 1);  // table codes, communication codes, minus 8028
}

}  // namespace
