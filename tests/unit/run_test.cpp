// The whole run as the user sees it: the arguments, the boxes, the pairs
// sent, the exit code.
#include <gmock/gmock.h>

#include <new>

#include "app/run.h"
#include "fake_os.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr unsigned kInformation = 0x00010040;  // MB_SETFOREGROUND | MB_ICONINFORMATION
constexpr unsigned kWarning = 0x00010030;      // MB_SETFOREGROUND | MB_ICONWARNING
constexpr unsigned kError = 0x00010010;        // MB_SETFOREGROUND | MB_ICONERROR

class Program : public ::testing::Test {
protected:
    // Builds the arguments as a C program receives them. For {"COM1", "POWR", "1"} the count is 4
    // and the array has 5 entries, the last one null.
    int Start(std::vector<std::string> arguments)
    {
        // Must come before the pointers are taken, since inserting can move the strings.
        arguments.insert(arguments.begin(), "Kanrix.exe");
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        // The leading colons are needed: inside a fixture the plain name finds the Run member of
        // testing::Test.
        return ::Run(nullptr, static_cast<int>(arguments.size()), argv.data());
    }

    void ExpectOneBox(const std::string& text, unsigned style)
    {
        // Stops the helper before boxes[0] is read from an empty list; the calling test itself
        // goes on.
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].text, text);
        EXPECT_EQ(fake.boxes[0].caption, "Kanrix");
        EXPECT_EQ(fake.boxes[0].style, style);
    }

    FakeOs fake;
};

TEST_F(Program, ShowsTheUsageWithoutArguments)
{
    fake.usageText = "使用方法:\n>Kanrix.exe ...";
    EXPECT_EQ(Start({}), 0);
    ExpectOneBox(fake.usageText, kInformation);
    // The usage needs neither lock nor port, so neither may be touched.
    EXPECT_THAT(fake.Calls(), ElementsAre("LoadText 129 1024", "ShowBox Kanrix"));
}

TEST_F(Program, WantsACommandAfterThePort)
{
    EXPECT_EQ(Start({"COM1"}), 1);
    ExpectOneBox("引数の数が不足しています。", kWarning);
    // The count is checked before the connection is made, so a short command line does not wait
    // for another instance.
    EXPECT_THAT(fake.Calls(), ElementsAre("ShowBox Kanrix"));
}

TEST_F(Program, ReportsAPortThatDidNotOpenUnderTheLock)
{
    fake.openFails = true;  // no such port, or one that another program holds
    EXPECT_EQ(Start({"COM9", "POWR", "1"}), 2);
    ExpectOneBox("AQUOSに接続出来ませんでした。", kWarning);
    // The box comes before ReleaseLock, so the lock stays held until the user has closed it. No
    // pause follows, as no port was open.
    EXPECT_THAT(fake.Calls(), ElementsAre("CreateLock Kanrix", "WaitForLock", "OpenPort \\\\.\\COM9",
                                          "ShowBox Kanrix", "ReleaseLock", "CloseLock"));
}

TEST_F(Program, RefusesANameThatIsNoPortLikeOneThatDidNotOpen)
{
    EXPECT_EQ(Start({"LPT1", "POWR", "1"}), 2);
    ExpectOneBox("AQUOSに接続出来ませんでした。", kWarning);
    EXPECT_THAT(fake.Calls("OpenPort"), IsEmpty());
}

TEST_F(Program, SendsAnAcknowledgedPairSilently)
{
    fake.Answer("OK\r");
    EXPECT_EQ(Start({"COM1", "powr", "1"}), 0);
    EXPECT_THAT(fake.requests, ElementsAre("POWR1   \r"));
    EXPECT_THAT(fake.boxes, IsEmpty());
    // The whole order of a good run: lock, open, three setup calls, one exchange, then closing in
    // reverse. The sleep of 50 follows the count even though 3 bytes were already there.
    EXPECT_THAT(fake.Calls(), ElementsAre("CreateLock Kanrix", "WaitForLock", "OpenPort \\\\.\\COM1",
                                          "GetLineSettings", "SetLineSettings", "SetTimeouts", "PurgePort",
                                          "WritePort POWR1   \r", "FlushPort", "GetInputCount 3", "Sleep 50",
                                          "ReadPort 3 OK\r", "PurgePort", "ClosePort", "Sleep 400", "ReleaseLock",
                                          "CloseLock"));
}

TEST_F(Program, SendsALastCommandWithoutParameterBlank)
{
    fake.Answer("OK\r");
    fake.Answer("OK\r");
    EXPECT_EQ(Start({"COM1", "POWR", "1", "VOLM"}), 0);
    EXPECT_THAT(fake.requests, ElementsAre("POWR1   \r", "VOLM    \r"));
}

TEST_F(Program, PausesBeforeEveryPairButTheFirst)
{
    for (int i = 0; i < 3; ++i) {
        fake.Answer("OK\r");
    }
    EXPECT_EQ(Start({"COM1", "POWR", "1", "VOLM", "20", "IAVD", ""}), 0);
    EXPECT_THAT(fake.requests, ElementsAre("POWR1   \r", "VOLM20  \r", "IAVD    \r"));
    // Three exchanges sleep 50 each, the two gaps between them 200, and closing the port 400.
    EXPECT_THAT(fake.Calls("Sleep"), ElementsAre("Sleep 50", "Sleep 200", "Sleep 50", "Sleep 200", "Sleep 50",
                                                 "Sleep 400"));
    // Each pause lies between the end of one exchange and the next purge.
    std::size_t read = 0;
    for (std::size_t i = 0; i < fake.calls.size(); ++i) {
        if (fake.calls[i].what == "Sleep 200") {
            EXPECT_EQ(fake.calls[i - 1].what, "ReadPort 3 OK\r");
            EXPECT_EQ(fake.calls[i + 1].what, "PurgePort");
            ++read;
        }
    }
    // Without this count the loop would also pass if it had met no pause at all.
    EXPECT_EQ(read, 2u);
}

TEST_F(Program, StopsAtARefusalAndShowsItWhileHoldingThePort)
{
    fake.Answer("OK\r");
    fake.Answer("ERR\r");
    // This third answer stays unused: the run ends at the refusal and never sends its third pair.
    fake.Answer("OK\r");
    EXPECT_EQ(Start({"COM1", "POWR", "1", "XXXX", "9", "VOLM", "20"}), 3);
    EXPECT_THAT(fake.requests, ElementsAre("POWR1   \r", "XXXX9   \r"));
    ExpectOneBox("コマンドが無効か、あるいは実行に失敗しました。", kWarning);
    const auto calls = fake.Calls();
    // The last six calls show the box coming before the port is closed, so the connection still
    // exists while the user reads it.
    EXPECT_THAT(std::vector<std::string>(calls.end() - 6, calls.end()),
                ElementsAre("ShowBox Kanrix", "PurgePort", "ClosePort", "Sleep 400", "ReleaseLock", "CloseLock"));
}

TEST_F(Program, ReportsAFailedSetupAsAFailureNotAsNoConnection)
{
    fake.setLineFails = true;
    // Code 2 is kept for a port that did not open; once it is open, a failed setup gives 3 and its
    // own text.
    EXPECT_EQ(Start({"COM1", "POWR", "1"}), 3);
    ExpectOneBox("COMポートの設定更新に失敗しました。", kWarning);
    EXPECT_THAT(fake.requests, IsEmpty());
    EXPECT_FALSE(fake.portOpen);
}

TEST_F(Program, ReportsAMalformedPairAndSendsNothingAfterIt)
{
    fake.Answer("OK\r");
    EXPECT_EQ(Start({"COM1", "POWR", "1", "VOLUME", "20", "IAVD", "1"}), 3);
    ExpectOneBox("コマンドが長すぎます: VOLUME", kWarning);
    // Pairs are checked as their turn comes, not up front, so the good pair before the long
    // command has already gone out.
    EXPECT_THAT(fake.requests, ElementsAre("POWR1   \r"));
}

TEST_F(Program, GoesOnAfterShowingAnAnswer)
{
    fake.Answer("20\r");
    fake.Answer("OK\r");
    // An answer put on show is no failure: the next pair is sent and the code stays 0.
    EXPECT_EQ(Start({"COM1", "VOLM", "?", "POWR", "1"}), 0);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].caption, "AQUOSからの応答");
    EXPECT_THAT(fake.requests, ElementsAre("VOLM?   \r", "POWR1   \r"));
}

TEST_F(Program, ReportsAFailureOfAnUnknownKind)
{
    fake.writeLimits = {-2};  // the fake throws something that is no std::exception
    // The int thrown by the write bypasses handlers for std::exception and needs a catch of its
    // own, hence code 4 and the error icon.
    EXPECT_EQ(Start({"COM1", "POWR", "1"}), 4);
    ExpectOneBox("不明なエラーが発生しました。", kError);
    // The connection must be unwound on this path as well, giving back both port and lock.
    EXPECT_FALSE(fake.portOpen);
    EXPECT_FALSE(fake.lockHeld);
}

TEST_F(Program, ReportsALockThatCouldNotBeMade)
{
    fake.lockThrows = true;  // as when there is no memory for the lock
    EXPECT_EQ(Start({"COM1", "POWR", "1"}), 3);
    // The text is taken from the exception itself because its wording differs between standard
    // libraries. Being a std::exception, it ends in code 3, not 4.
    ExpectOneBox(std::bad_alloc().what(), kWarning);
    EXPECT_THAT(fake.Calls("OpenPort"), IsEmpty());
}

}  // namespace
