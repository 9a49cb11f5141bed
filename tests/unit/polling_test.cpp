// When and how long the receive queue is polled for the set's answer.
#include <gmock/gmock.h>

#include "connected.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

TEST_F(Connected, GivesUpAfterTenPollsAnd2750Milliseconds)
{
    fake.Silence();
    EXPECT_EQ(aquos->WaitForInput(), 0u);
    EXPECT_THAT(fake.Calls("Sleep"), ElementsAre("Sleep 50", "Sleep 100", "Sleep 150", "Sleep 200", "Sleep 250",
                                                 "Sleep 300", "Sleep 350", "Sleep 400", "Sleep 450", "Sleep 500"));
    EXPECT_EQ(fake.Calls("GetInputCount").size(), 10u);
    EXPECT_EQ(fake.now, 2750u);
}

TEST_F(Connected, SleepsOnceEvenWhenTheAnswerIsWaiting)
{
    fake.Answer("OK\r");
    EXPECT_EQ(Send("POWR", "1"), "");
    EXPECT_THAT(fake.Calls("Sleep"), ElementsAre("Sleep 50"));
    EXPECT_EQ(fake.TimeOf("ReadPort"), 50u);
}

TEST_F(Connected, StopsAtTheFirstCountThatIsNotZero)
{
    // The first bytes arrive 120 ms after the request: seen at the third count.
    fake.AnswerInChunks({{120, "O"}, {170, "K\r"}});
    EXPECT_EQ(Send("POWR", "1"), "");
    EXPECT_THAT(fake.Calls("GetInputCount"),
                ElementsAre("GetInputCount 0", "GetInputCount 0", "GetInputCount 1"));
    EXPECT_THAT(fake.Calls("Sleep"), ElementsAre("Sleep 50", "Sleep 100", "Sleep 150"));
    // Counted once: only that byte is read, however many came since.
    EXPECT_THAT(fake.Calls("ReadPort"), ElementsAre("ReadPort 1 O"));
}

TEST_F(Connected, AnswersOnTheLastPollAreStillRead)
{
    fake.AnswerInChunks({{2250, "20\r"}});
    EXPECT_EQ(Send("VOLM", "?"), "");
    EXPECT_EQ(fake.Calls("GetInputCount").size(), 10u);
    EXPECT_THAT(fake.Calls("ReadPort"), ElementsAre("ReadPort 3 20\r"));
    EXPECT_EQ(fake.now, 2750u);
}

TEST_F(Connected, FailsWhenThePortStatusCannotBeRead)
{
    fake.statusFails = true;
    fake.Answer("OK\r");
    EXPECT_EQ(Send("POWR", "1"), "COMポートの状態取得に失敗しました。");
    EXPECT_THAT(fake.Calls("Sleep"), ElementsAreArray(std::vector<std::string>{}));
}

}  // namespace
