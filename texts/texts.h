// Every text that Kanrix shows, in one place. The sources are UTF-8; the
// Windows build turns them into Shift_JIS (code page 932).
#ifndef KANRIX_TEXTS_TEXTS_H
#define KANRIX_TEXTS_TEXTS_H

namespace texts {

// Captions.
constexpr const char kCaption[] = "Kanrix";
constexpr const char kAnswerCaption[] = "AQUOSからの応答";

// Front end.
constexpr const char kTooFewArguments[] = "引数の数が不足しています。";
constexpr const char kNotConnected[] = "AQUOSに接続出来ませんでした。";
constexpr const char kUnknownError[] = "不明なエラーが発生しました。";

// Port set-up.
constexpr const char kGetSettingsFailed[] = "COMポートの設定取得に失敗しました。";
constexpr const char kSetSettingsFailed[] = "COMポートの設定更新に失敗しました。";
constexpr const char kTimeoutsFailed[] = "タイムアウトの設定に失敗しました。";

// Command exchange.
constexpr const char kNoCommand[] = "コマンドが指定されていません。";
constexpr const char kCommandTooLong[] = "コマンドが長すぎます: ";
constexpr const char kParameterTooLong[] = "パラメータが長すぎます: ";
constexpr const char kSendFailed[] = "リクエストの送信に失敗しました。";
constexpr const char kStatusFailed[] = "COMポートの状態取得に失敗しました。";
constexpr const char kReceiveFailed[] = "レスポンスの受信に失敗しました。";
constexpr const char kCommandFailed[] = "コマンドが無効か、あるいは実行に失敗しました。";

}  // namespace texts

#endif
