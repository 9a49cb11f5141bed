// How an answer of the set is judged: acknowledged, refused or shown.
#include <gmock/gmock.h>

#include "connected.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr char kRefused[] = "コマンドが無効か、あるいは実行に失敗しました。";

struct Verdict {
    std::string answer;
    std::string thrown;  // "" for none
    bool shown;          // the answer is shown in the data box
    std::string boxText;
};

std::ostream& operator<<(std::ostream& out, const Verdict& verdict)
{
    return out << ::testing::PrintToString(verdict.answer);
}

Verdict Acknowledged(std::string answer) { return {std::move(answer), "", false, ""}; }
Verdict Refused(std::string answer) { return {std::move(answer), kRefused, false, ""}; }
Verdict Shown(std::string answer, std::string text) { return {std::move(answer), "", true, std::move(text)}; }

class Judgement : public Connected, public ::testing::WithParamInterface<Verdict> {};

TEST_P(Judgement, Decides)
{
    const Verdict& verdict = GetParam();
    fake.Answer(verdict.answer);
    EXPECT_EQ(Send("POWR", "1"), verdict.thrown);
    if (verdict.shown) {
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].text, verdict.boxText);
        EXPECT_EQ(fake.boxes[0].caption, "AQUOSからの応答");
        EXPECT_EQ(fake.boxes[0].style, 0x00010000u);  // MB_SETFOREGROUND alone: OK, no icon
    } else {
        EXPECT_THAT(fake.boxes, IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Judgement, ::testing::Values(
    Acknowledged("OK\r"),
    Acknowledged("ok\r"),
    Acknowledged("k"),
    Acknowledged("ERROR\r"),   // holds an O, which is looked for first
    Acknowledged("RK"),
    Refused("ERR\r"),
    Refused("err"),
    Refused("R\r"),
    Refused("WAIT E"),
    Shown("20\r", "20\r"),                          // digits only, carriage return kept
    Shown("1\r\n", "1\r\n"),
    Shown(std::string("\0OK\r", 4), ""),            // a zero byte ends the text
    Shown(std::string("12\0ERR\r", 7), "12"),
    Shown("\x83\x4f\r", "\x83\x4f\r")));     // the O is the second byte of a character

TEST_F(Connected, TakesNoAnswerForSuccess)
{
    fake.Silence();
    EXPECT_EQ(Send("POWR", "1"), "");
    EXPECT_THAT(fake.boxes, IsEmpty());
    EXPECT_THAT(fake.Calls("ReadPort"), IsEmpty());
}

TEST_F(Connected, FailsTheReceiveWhenTheReadFails)
{
    fake.readFails = true;
    fake.Answer("OK\r");
    EXPECT_EQ(Send("POWR", "1"), "レスポンスの受信に失敗しました。");
}

TEST_F(Connected, JudgesOnlyTheBytesCountedAndLeavesTheRestToThePurge)
{
    // "12" is waiting at the first count; "34\r" comes after it was taken.
    fake.AnswerInChunks({{0, "12"}, {60, "ERR\r"}});
    fake.Answer("OK\r");
    EXPECT_EQ(Send("VOLM", "?"), "");
    EXPECT_THAT(fake.Calls("ReadPort"), ElementsAre("ReadPort 2 12"));
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "12");

    fake.now += 100;  // the rest has reached the queue by the next request
    EXPECT_EQ(Send("POWR", "1"), "");
    EXPECT_EQ(fake.boxes.size(), 1u);
}

}  // namespace
