#include "device/aquos.h"

#include <stdexcept>

#include "device/port_path.h"
#include "texts/texts.h"

namespace {

constexpr char kLockName[] = "Kanrix";

// The next run may open the port only once the line has been quiet this long.
constexpr std::uint32_t kClosingPauseMs = 400;

constexpr std::uint32_t kBaudRate = 9600;
constexpr std::uint8_t kByteSize = 8;
constexpr std::uint8_t kNoParity = 0;
constexpr std::uint8_t kOneStopBit = 0;
constexpr std::uint8_t kDtrDisable = 0;
constexpr std::uint8_t kRtsDisable = 0;

// A transfer of n bytes gives up after 10 * n + 500 ms.
constexpr os::Timeouts kTimeouts = {
    0,    // ReadIntervalTimeout
    10,   // ReadTotalTimeoutMultiplier
    500,  // ReadTotalTimeoutConstant
    10,   // WriteTotalTimeoutMultiplier
    500,  // WriteTotalTimeoutConstant
};

}  // namespace

AQUOS::AQUOS(const char* portName) : port_(nullptr), lock_(new Mutex(kLockName))
{
    char path[kDevicePathSize];
    if (MakeDevicePath(portName, path)) {
        port_ = os::OpenPort(path);
    }
}

AQUOS::~AQUOS()
{
    if (port_ != nullptr) {
        os::PurgePort(port_);
        os::ClosePort(port_);
        os::Sleep(kClosingPauseMs);
    }
    delete lock_;
}

void AQUOS::SetupPort()
{
    os::LineSettings line = {};
    if (!os::GetLineSettings(port_, &line)) {
        throw std::runtime_error(texts::kGetSettingsFailed);
    }
    line.BaudRate = kBaudRate;
    line.ByteSize = kByteSize;
    line.Parity = kNoParity;
    line.StopBits = kOneStopBit;
    line.fParity = false;
    // No flow control of any kind; DTR and RTS held off.
    line.fOutxCtsFlow = false;
    line.fOutxDsrFlow = false;
    line.fDtrControl = kDtrDisable;
    line.fOutX = false;
    line.fInX = false;
    line.fRtsControl = kRtsDisable;
    line.fAbortOnError = false;
    if (!os::SetLineSettings(port_, line)) {
        throw std::runtime_error(texts::kSetSettingsFailed);
    }
    SetupTimeouts();
}

void AQUOS::SetupTimeouts()
{
    if (!os::SetTimeouts(port_, kTimeouts)) {
        throw std::runtime_error(texts::kTimeoutsFailed);
    }
}
