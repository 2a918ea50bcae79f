/*
 * Maps result codes to user-facing message text, each ending in its message id in parentheses.
 * Codes 1308 and 1309 are tested before the communication range, so they get their own texts
 * although they lie inside 1301..1324. The rest of that range is generated once into a table, and
 * every other code goes through the switch. All returned pointers refer to literals or to the
 * static table, so they stay valid for the whole run.
 */
#include "foundation/Error.h"

#include <array>
#include <string>

namespace {

// Communication failures share one text; each code carries its own id, MEPCZ102 for 1301
// upwards.
const char* communicationMessage(int code) {
  // The immediately invoked lambda builds the table once, on first use, and static local
  // initialisation is thread-safe. The id is the code minus 1199: 1301 gives MEPCZ102 and 1324
  // gives MEPCZ125. Entries for 1308 and 1309 exist but are never returned.
  static const std::array<std::string, Code::kCommLast - Code::kCommFirst + 1> texts = [] {
    std::array<std::string, Code::kCommLast - Code::kCommFirst + 1> out;
    for (int c = Code::kCommFirst; c <= Code::kCommLast; ++c) {
      out[c - Code::kCommFirst] =
          "通信エラーが発生しました。(MEPCZ" + std::to_string(c - 1199) + ")";
    }
    return out;
  }();
  // The caller must have checked that code lies in kCommFirst..kCommLast, because any other value
  // indexes outside the array. c_str() stays valid because the strings are never modified after
  // construction.
  return texts[code - Code::kCommFirst].c_str();
}

}  // namespace

const char* Error::getErrorMessage(int code) {
  // Not a passing fault: the user must learn that the service is not the one it claims to be.
  if (code == 1308) return "サービスの証明書を信頼できないため、接続できません。(MEPCZ109)";
  if (code == 1309) return "信頼する証明書のファイルを読み込めないため、接続できません。(MEPCZ110)";
  // This check must stay after the two above; moving it first would give 1308 and 1309 the shared
  // communication text.
  if (isCommunicationError(code)) return communicationMessage(code);
  switch (code) {
    case 1001:
      return "不正な引数です。(MEPCZ905)";
    case 1002:
      return "メモリ不足です。(MEPCZ904)";
    case 1003:
      return "不正なインデックスです。(MEPCZ201)";
    case 1004:
      return "不正、もしくは存在しないフォルダ・ファイルが指定されています。(MEPCZ217)";
    case 1101:
      return "ファイルのオープンに失敗しました。(MEPCZ202)";
    case 1102:
      return "ファイルの読み込みに失敗しました。(MEPCZ203)";
    case 1103:
      return "ファイルの書き込みに失敗しました。(MEPCZ204)";
    case 1104:
      return "ファイルの削除に失敗しました。(MEPCZ205)";
    case 1105:
      return "ファイルの移動に失敗しました。(MEPCZ206)";
    case 1106:
      return "ファイル名の設定に失敗しました。(MEPCZ207)";
    case 1201:
      return "ディレクトリのオープンに失敗しました。(MEPCZ208)";
    case 1202:
      return "ディレクトリの削除に失敗しました。(MEPCZ209)";
    case 1203:
      return "ディレクトリの作成に失敗しました。(MEPCZ210)";
    case 1401:
      return "パーミッションの変更に失敗しました。(MEPCZ211)";
    case 1402:
      return "ファイルまたはフォルダにアクセスする権限がありません。(MEPCZ218)";
    case 1403:
      return "ファイル属性の取得に失敗しました。(MEPCZ213)";
    case 1404:
      return "ファイル属性の設定に失敗しました。(MEPCZ214)";
    case 1501:
      return "日付の取得に失敗しました。(MEPCZ215)";
    case 1601:
      return "文字列の置換に失敗しました。(MEPCZ216)";
    // Texts from here on may contain \n, which Log writes verbatim and so splits the log line in
    // two.
    case 8001:
      return "フォルダ名は必ず入力してください。(MEPCB001)";
    case 8002:
      return "ログインIDまたはパスワードが間違えています。\nログインIDとパスワードを再度ご確認のう"
             "え、入力してください。(MEPCA003)";
    case 8003:
      return "お客様がご利用中のログインIDとパスワードは仮登録状態です。\n次の画面で設定を行ってく"
             "ださい。(MIPCA005)";
    case 8004:
      return "現在、自動バックアップを実行中です。(MEPCD002)";
    case 8005:
      return "現在、自動バックアップを実行中のため設定変更できません。\n自動バックアップ終了後に再"
             "度設定を行ってください。(MEPCZ004)";
    case 8006:
      return "自動バックアップをキャンセル処理中です。キャンセル処理が終わるまでしばらくお待ちくだ"
             "さい。(MIPCD003)";
    case 8007:
      return "このフォルダ・ファイルには復元できる世代がありませんでした。(MEPCE002)";
    case 8008:
      return "入力されたログインIDでの利用は現在停止中です。(MEPCA004)";
    case 8009:
      return "ポートは半角数字で入力してください。(MEPCI001)";
    case 8010:
      return "ポートは0～65535の間で入力してください。(MEPCI002)";
    case 8011:
      return "フォルダ名に使用できない文字列「\\ / : , ; * ? \" < > "
             "|」が含まれているため入力できません。(MEPCB002)";
    case 8012:
      return "フォルダ名の先頭にピリオドがあるため入力できません。(MEPCB003)";
    case 8013:
      return "フォルダ名は255文字以内で入力してください。(MEPCB004)";
    case 8014:
      return "選択したフォルダはバックアップするフォルダに指定できません。(MEPCB010)";
    case 8015:
      return "指定されたフォルダはプログラムが含まれるため他のパソコンに復元されると正常に動作しな"
             "くなる恐れがあります。よろしいですか？(MWPCB011)";
    case 8016:
      return "指定されたフォルダ内でアクセス可能なフォルダのみバックアップされます。よろしいですか"
             "？(MWPCB012)";
    case 8017:
      return "保存先のフォルダは必ず選択してください。(MEPCF011)";
    case 8018:
      return "タグ名は16文字以内で入力してください。(MEPCF012)";
    case 8019:
      return "ひとつのフォルダ／ファイルにつけられるタグは10個までとなります。(MEPCF013)";
    case 8020:
      return "当フォルダを含む上位階層のフォルダが既にバックアップ設定されているため指定できません"
             "。(MEPCB013)";
    case 8021:
      return "当フォルダは既にバックアップ設定されています。(MEPCB014)";
    case 8022:
      return "テッサラの自動バックアップが未実行、または実行中に中断されました。\n自動バックアップ"
             "状況の画面にて確認してください。(MEPCZ301)";
    case 8023:
      return "バックアップ先のフォルダを指定してください。(MEPCD004)";
    // Codes 8024 to 8026 have no case and fall to the default empty text.
    case 8027:
      return "フォルダ名に禁止文字（\\ / : , ; * ? \" < > | "
             "）が含まれているか、フォルダ名の先頭に「."
             "」が付いております。\nフォルダ名から禁止文字を省いて、再度フォルダ指定をお願いいたし"
             "ます。(MEPCZ006)";
    case 8028:
      return "バックアップ元のフォルダ名に禁止文字（\\ / : , ; * ? \" < > | "
             "）を検出しました。\n禁止文字を名称に含んだフォルダはバックアップされておりませんので"
             "、バックアップ状況画面の詳細ボタンからご確認ください。（MEPCZ007）";
    case 8029:
      return "フォルダ名に禁止文字（\\ / : , ; * ? \" < > | "
             "）が含まれているか、フォルダ名の先頭に「."
             "」が付いております。\nフォルダ名から禁止文字を省いて、再度アップロードしてください。("
             "MEPCZ008)";
    case 8030:
      return "バックアップ対象のフォルダ名に禁止文字（\\ / : , ; * ? \" < > | "
             "）を検出しました。\n禁止文字を名称に含んだフォルダはバックアップされておりませんので"
             "、禁止文字を省いて再度アップロードしてください。(MEPCZ024)";
    // 9001 to 9003 and 9004 to 9006 show the same texts and differ only in their message ids.
    case 9001:
      return "バックアップに必要な空き容量がありません。\nプランを変更するか、ファイルのダウンロー"
             "ドや削除を実行して、空き容量を確保してください。(MEPCZ001)";
    case 9002:
      return "フォルダ・ファイルのバックアップに失敗しました。\n大変申し訳ございませんが、時間をお"
             "いて再度お試しください。(MEPCZ002)";
    case 9003:
      return "テッサラの契約が無いため、この操作は行えません。(MEPCZ003)";
    case 9004:
      return "バックアップに必要な空き容量がありません。\nプランを変更するか、ファイルのダウンロー"
             "ドや削除を実行して、空き容量を確保してください。(MEPCZ021)";
    case 9005:
      return "フォルダ・ファイルのバックアップに失敗しました。\n大変申し訳ございませんが、時間をお"
             "いて再度お試しください。(MEPCZ022)";
    case 9006:
      return "テッサラの契約が無いため、この操作は行えません。(MEPCZ023)";
    case 9007:
      return "既に起動されています。\nタスクトレイのアイコンを右クリックして操作してください。("
             "MEPCZ031)";
    case 9008:
      return "現在バックアップ処理中です。\nログアウトした場合、バックアップ処理は中断されますがよ"
             "ろしいですか？(MWPCZ005)";
    case 9009:
      return "現在復元処理中です。\nログアウトした場合、復元処理は中断されますがよろしいですか？("
             "MWPCZ011)";
    case 9011:
      return "ファイルパス長が1023文字を超えるフォルダは指定できません。(MEPCB015)";
    case 9012:
      return "ファイルパス長が1023文字を超えるファイル・フォルダはアップロードできません。("
             "MEPCZ028)";
    case 9013:
      return "現在バックアップ処理中です。\nツールを終了した場合、バックアップ処理は中断されますが"
             "よろしいですか？(MWPCZ009)";
    case 9014:
      return "現在復元処理中です。\nツールを終了した場合、復元処理は中断されますがよろしいですか？("
             "MWPCZ012)";
    case 9015:
      return "現在アップロード処理中です。\nログアウトした場合、アップロード処理は中断されますがよ"
             "ろしいですか？(MWPCZ025)";
    case 9016:
      return "現在アップロード処理中です。\nツールを終了した場合、アップロード処理は中断されますが"
             "よろしいですか？(MWPCZ026)";
    case 9017:
      return "サービスから受け取ったアカウントIDがフォルダ名に使えないため、ログインできません。"
             "(MEPCZ032)";
    // Both codes share one text and one id.
    case 9998:
    case 9999:
      return "システムエラーが発生しました。\n大変申し訳ございませんが、時間をおいて再度お試しくだ"
             "さい。(MEPCZ903)";
    // Unlisted codes, 0 included, give an empty string rather than null. Callers can pass the
    // result straight to the logger, which rejects only a null message.
    default:
      return "";
  }
}
