// Opening, setting up and closing the port, under the instance lock.
#include <gmock/gmock.h>

#include <tuple>

#include "device/aquos.h"
#include "fake_os.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The path is the exact text the fake must see in OpenPort, so the cases also pin that letter case
// is kept.
struct PortName {
    std::string argument;
    std::string path;  // "" when nothing may be opened
};

// GoogleTest prints a failing parameter through this operator; the cut at 40 bytes keeps the cases
// of 255 bytes and more readable.
std::ostream& operator<<(std::ostream& out, const PortName& name)
{
    return out << ::testing::PrintToString(name.argument.substr(0, 40));
}

class PortPath : public ::testing::TestWithParam<PortName> {
protected:
    FakeOs fake;
};

TEST_P(PortPath, OpensTheDeviceOrNothing)
{
    {
        // The inner block destroys the connection before the lock is checked below, so lockHeld
        // shows the state its destructor leaves behind.
        AQUOS aquos(GetParam().argument.c_str());
        if (GetParam().path.empty()) {
            EXPECT_EQ(aquos.Port(), nullptr);
        } else {
            EXPECT_NE(aquos.Port(), nullptr);
        }
    }
    if (GetParam().path.empty()) {
        EXPECT_THAT(fake.Calls("OpenPort"), IsEmpty());
    } else {
        EXPECT_THAT(fake.Calls("OpenPort"), ElementsAre("OpenPort " + GetParam().path));
    }
    // The lock is taken and given back whatever became of the port.
    EXPECT_THAT(fake.Calls("WaitForLock"), ElementsAre("WaitForLock"));
    EXPECT_FALSE(fake.lockHeld);
}

// The limit of 255 bytes counts the name without the device prefix. "COM" and 252 nines make 3 +
// 252 = 255 and pass; with "\\.\" in front the argument has 259 bytes and still passes, and one
// more nine refuses either form. A separator after the name refuses it too, so no argument can
// lead to another path.
INSTANTIATE_TEST_SUITE_P(Cases, PortPath, ::testing::Values(
    PortName{"COM1", "\\\\.\\COM1"},
    PortName{"com3", "\\\\.\\com3"},
    PortName{"COM10", "\\\\.\\COM10"},
    PortName{"\\\\.\\COM7", "\\\\.\\COM7"},
    PortName{"\\\\.\\com7", "\\\\.\\com7"},
    PortName{"COM", "\\\\.\\COM"},
    PortName{"COM" + std::string(252, '9'), "\\\\.\\COM" + std::string(252, '9')},  // 255 bytes fit
    PortName{"COM" + std::string(253, '9'), ""},                                   // 256 do not
    PortName{"\\\\.\\COM" + std::string(252, '9'), "\\\\.\\COM" + std::string(252, '9')},
    PortName{"\\\\.\\COM" + std::string(253, '9'), ""},
    PortName{"LPT1", ""},
    PortName{"", ""},
    PortName{"CO", ""},
    PortName{"C:\\COM1", ""},
    PortName{"\\\\?\\COM1", ""},
    PortName{"COM1\\..\\..\\Windows\\win.ini", ""},
    PortName{"COM1/x", ""},
    PortName{"\\\\.\\COM1\\x", ""},
    PortName{"\\\\.\\COM1/../PhysicalDrive0", ""}));

class Connection : public ::testing::Test {
protected:
    // The fake must outlive each AQUOS of a test, because closing the connection still calls the
    // OS layer and Os() throws once the fake is gone.
    FakeOs fake;
};

TEST_F(Connection, TakesTheLockBeforeOpeningThePort)
{
    AQUOS aquos("COM1");
    EXPECT_THAT(fake.Calls(), ElementsAre("CreateLock Kanrix", "WaitForLock", "OpenPort \\\\.\\COM1"));
}

// Clearing the calls as the last statement of the block leaves just those that the destructor
// makes at the closing brace.
TEST_F(Connection, ClosesThePortAndPausesBeforeReleasingTheLock)
{
    { AQUOS aquos("COM1"); fake.calls.clear(); }
    EXPECT_THAT(fake.Calls(), ElementsAre("PurgePort", "ClosePort", "Sleep 400", "ReleaseLock", "CloseLock"));
    // Nothing but the Sleep moves the clock here: ClosePort is recorded at 0, the pause adds 400,
    // and ReleaseLock is recorded at 400.
    EXPECT_EQ(fake.TimeOf("ReleaseLock") - fake.TimeOf("ClosePort"), 400u);
}

TEST_F(Connection, ReleasesOnlyTheLockWhenThePortNeverOpened)
{
    fake.openFails = true;
    { AQUOS aquos("COM1"); EXPECT_EQ(aquos.Port(), nullptr); fake.calls.clear(); }
    EXPECT_THAT(fake.Calls(), ElementsAre("ReleaseLock", "CloseLock"));
    // A clock still at zero shows that the pause belongs to closing a port and is skipped when
    // there was none.
    EXPECT_EQ(fake.now, 0u);
}

TEST_F(Connection, GoesOnWithoutALockThatCannotBeCreated)
{
    fake.lockCreateFails = true;
    { AQUOS aquos("COM1"); EXPECT_NE(aquos.Port(), nullptr); }
    // No wait, release or close of the lock may appear: the handle is null, and the fake throws on
    // any handle but its own.
    EXPECT_THAT(fake.Calls(), ElementsAre("CreateLock Kanrix", "OpenPort \\\\.\\COM1", "PurgePort", "ClosePort",
                                          "Sleep 400"));
}

// Flattens the settings so that one EXPECT_EQ compares them. A field that is not listed here goes
// unchecked, whatever the setup does to it.
auto Members(const os::LineSettings& s)
{
    return std::make_tuple(s.BaudRate, s.ByteSize, s.Parity, s.StopBits, s.fBinary, s.fParity, s.fOutxCtsFlow,
                           s.fOutxDsrFlow, s.fDtrControl, s.fDsrSensitivity, s.fTXContinueOnXoff, s.fOutX, s.fInX,
                           s.fErrorChar, s.fNull, s.fRtsControl, s.fAbortOnError, s.XonLim, s.XoffLim, s.XonChar,
                           s.XoffChar, s.ErrorChar, s.EofChar, s.EvtChar);
}

TEST_F(Connection, SetsTheLineAndLeavesTheRestAsTheDriverHadIt)
{
    // A driver that reports 2400 7E2 with every kind of handshaking.
    os::LineSettings driver = {};
    // The fields the setup has to change start with values other than their targets, and the rest
    // start non-zero, so both a forgotten field and a structure filled from zeros would show.
    driver.BaudRate = 2400;
    driver.ByteSize = 7;
    driver.Parity = 2;
    driver.StopBits = 2;
    driver.fBinary = true;
    driver.fParity = true;
    driver.fOutxCtsFlow = true;
    driver.fOutxDsrFlow = true;
    driver.fDtrControl = 2;
    driver.fDsrSensitivity = true;
    driver.fTXContinueOnXoff = true;
    driver.fOutX = true;
    driver.fInX = true;
    driver.fErrorChar = true;
    driver.fNull = true;
    driver.fRtsControl = 2;
    driver.fAbortOnError = true;
    driver.XonLim = 2048;
    driver.XoffLim = 512;
    driver.XonChar = 0x11;
    driver.XoffChar = 0x13;
    driver.ErrorChar = '?';
    driver.EofChar = 0x1a;
    driver.EvtChar = '\n';
    fake.reportedLine = driver;

    AQUOS aquos("COM1");
    aquos.SetupPort();

    // Starting from the driver's own values means that whatever is not overwritten below, such as
    // XonLim 2048, must come back unchanged.
    os::LineSettings expected = driver;
    expected.BaudRate = 9600;
    expected.ByteSize = 8;
    expected.Parity = 0;
    expected.StopBits = 0;
    expected.fParity = false;
    expected.fOutxCtsFlow = false;
    expected.fOutxDsrFlow = false;
    expected.fDtrControl = 0;
    expected.fOutX = false;
    expected.fInX = false;
    expected.fRtsControl = 0;
    expected.fAbortOnError = false;
    EXPECT_EQ(Members(fake.writtenLine), Members(expected));

    // Ten per byte and 500 on top give a nine-byte request 10 * 9 + 500 = 590 ms. TransferTimeout
    // in the fake uses the same numbers and has to change with them.
    const os::Timeouts& t = fake.writtenTimeouts;
    EXPECT_EQ(std::make_tuple(t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
                              t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant),
              std::make_tuple(0u, 10u, 500u, 10u, 500u));
    EXPECT_THAT(fake.Calls("Set"), ElementsAre("SetLineSettings", "SetTimeouts"));
}

struct SetupFailure {
    // A pointer to the fake's switch lets one test body cover each failure.
    bool FakeOs::*fails;
    const char* text;
    // The calls up to and including the one that fails; the printer below takes the last as the
    // name of the case, so the list must not be empty.
    std::vector<std::string> calls;
};

std::ostream& operator<<(std::ostream& out, const SetupFailure& failure)
{
    return out << failure.calls.back() << " fails";
}

class FailedSetup : public Connection, public ::testing::WithParamInterface<SetupFailure> {};

TEST_P(FailedSetup, ThrowsItsTextAndStillClosesThePort)
{
    fake.*GetParam().fails = true;
    {
        AQUOS aquos("COM1");
        // Drops the calls made by opening, so that the comparison below sees SetupPort alone.
        fake.calls.clear();
        try {
            aquos.SetupPort();
            ADD_FAILURE() << "no failure";
        } catch (const std::exception& failure) {
            EXPECT_STREQ(failure.what(), GetParam().text);
        }
        // Compared inside the block, since the destructor adds its own calls at the end of it.
        EXPECT_EQ(fake.Calls(), GetParam().calls);
    }
    EXPECT_FALSE(fake.portOpen);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedSetup, ::testing::Values(
    SetupFailure{&FakeOs::getLineFails, "COMポートの設定取得に失敗しました。", {"GetLineSettings"}},
    SetupFailure{&FakeOs::setLineFails, "COMポートの設定更新に失敗しました。",
                 {"GetLineSettings", "SetLineSettings"}},
    SetupFailure{&FakeOs::setTimeoutsFails, "タイムアウトの設定に失敗しました。",
                 {"GetLineSettings", "SetLineSettings", "SetTimeouts"}}));

}  // namespace
