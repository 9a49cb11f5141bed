// The nine bytes that go on the line for a command and its parameter.
#include <gmock/gmock.h>

#include "connected.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

struct Frame {
    const char* command;
    const char* parameter;  // null: no parameter
    // Four bytes of command and four of parameter, each filled up with blanks, then the carriage
    // return.
    const char* line;
};

// Null is replaced by a word because streaming a null char pointer is undefined.
std::ostream& operator<<(std::ostream& out, const Frame& frame)
{
    return out << (frame.command ? frame.command : "(none)") << " " << (frame.parameter ? frame.parameter : "(none)");
}

class RequestFrame : public Connected, public ::testing::WithParamInterface<Frame> {};

TEST_P(RequestFrame, GoesOnTheLineWhole)
{
    fake.Answer("OK\r");
    EXPECT_EQ(Send(GetParam().command, GetParam().parameter), "");
    // The fake lists a request only once its carriage return is written, so a frame without one
    // would leave this empty.
    EXPECT_THAT(fake.requests, ElementsAre(GetParam().line));
}

// A lone "-", an empty text and null each give a blank parameter, while "--" and "-?" go out as
// they are. The last literal is split before its "a", which would otherwise be read as another
// digit of the hex escape.
INSTANTIATE_TEST_SUITE_P(Cases, RequestFrame, ::testing::Values(
    Frame{"ab", "x", "AB  x   \r"},
    Frame{"POWR", "1", "POWR1   \r"},
    Frame{"abcd", "wxyz", "ABCDwxyz\r"},       // four and four: no blank
    Frame{"VOLM", "-", "VOLM    \r"},
    Frame{"VOLM", "", "VOLM    \r"},
    Frame{"VOLM", nullptr, "VOLM    \r"},
    Frame{"IAVD", "--", "IAVD--  \r"},
    Frame{"iaVd", "ab", "IAVDab  \r"},         // the parameter keeps its case
    Frame{"", "1", "    1   \r"},              // an empty command is still sent
    Frame{"x-1", "-?", "X-1 -?  \r"},
    // Code page 932: the second byte of a character is no letter of its own,
    // and fullwidth letters have an upper case too.
    Frame{"\x83\x61", "\x83\x61", "\x83\x61  \x83\x61  \r"},
    Frame{"\x82\x81\x82\x82", "a", "\x82\x60\x82\x61" "a   \r"}));

TEST_F(Connected, PurgesBeforeWritingAndFlushesAfter)
{
    fake.Answer("OK\r");
    Send("POWR", "1");
    const auto calls = fake.Calls();
    // The count is 3 at once because the answer has no delay; the calls after it belong to polling
    // and reading.
    EXPECT_THAT(std::vector<std::string>(calls.begin(), calls.begin() + 4),
                ElementsAre("PurgePort", "WritePort POWR1   \r", "FlushPort", "GetInputCount 3"));
}

struct Refusal {
    const char* command;
    const char* parameter;
    const char* text;
};

// The parameter is streamed without a null check, so each case needs one.
std::ostream& operator<<(std::ostream& out, const Refusal& refusal)
{
    return out << (refusal.command ? refusal.command : "(none)") << " " << refusal.parameter;
}

class RefusedRequest : public Connected, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedRequest, ThrowsItsTextAndTouchesNothing)
{
    EXPECT_EQ(Send(GetParam().command, GetParam().parameter), GetParam().text);
    // The fixture has cleared the calls of opening and setup, so an empty list means the lengths
    // are checked before even the purge.
    EXPECT_THAT(fake.calls, IsEmpty());
}

// Five bytes are already too many for either field, and the text quotes the argument as given, not
// in upper case.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedRequest, ::testing::Values(
    Refusal{nullptr, "1", "コマンドが指定されていません。"},
    Refusal{"abcde", "1", "コマンドが長すぎます: abcde"},
    Refusal{"POWR", "12345", "パラメータが長すぎます: 12345"},
    Refusal{"abcde", "12345", "コマンドが長すぎます: abcde"},  // the command is checked first
    Refusal{"VOLUME-UP-NOW", "-", "コマンドが長すぎます: VOLUME-UP-NOW"}));

TEST_F(Connected, ReportsALongParameterWhole)
{
    // Far longer than the field, to show that the message is not cut to some buffer size.
    const std::string parameter(300, 'p');
    EXPECT_EQ(Send("VOLM", parameter.c_str()), "パラメータが長すぎます: " + parameter);
}

TEST_F(Connected, WritesWhatAShortWriteLeftOver)
{
    // The nine bytes go out as 4 + 3 + 2, each write starting where the last one stopped.
    fake.writeLimits = {4, 3, 2};
    fake.Answer("OK\r");
    EXPECT_EQ(Send("POWR", "1"), "");
    EXPECT_THAT(fake.Calls("WritePort"), ElementsAre("WritePort POWR", "WritePort 1  ", "WritePort  \r"));
    EXPECT_THAT(fake.requests, ElementsAre("POWR1   \r"));
}

TEST_F(Connected, FailsTheSendWhenAWriteFailsOrStalls)
{
    // The first script fails the call; the second takes "POWR1" and then nothing. A write without
    // progress has to count as a failure, or the loop for the remainder would never end.
    for (std::deque<int> limits : {std::deque<int>{-1}, std::deque<int>{5, 0}}) {
        fake.writeLimits = limits;
        EXPECT_EQ(Send("POWR", "1"), "リクエストの送信に失敗しました。");
    }
    // The calls are not cleared between the rounds, so these two checks cover both.
    EXPECT_THAT(fake.Calls("FlushPort"), IsEmpty());
    EXPECT_THAT(fake.Calls("GetInputCount"), IsEmpty());
}

}  // namespace
