// The narrow layer between Kanrix and the operating system: exactly the
// operations the program needs, nothing more. Abstract so that the unit tests
// can play a scripted set on a virtual clock; the shipped build implements it
// with the Win32 calls (os_win32.cpp). Another platform is one more file.
#ifndef KANRIX_OS_OS_H
#define KANRIX_OS_OS_H

#include <cstdint>

namespace os {

/// An opaque handle of the platform; nullptr never names an object.
using Handle = void*;

/// The line settings of a serial port, member for member as the Win32 DCB
/// holds them, so that what the driver reports can be written back unchanged.
struct LineSettings {
    std::uint32_t BaudRate;
    std::uint8_t ByteSize;
    std::uint8_t Parity;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint8_t StopBits;  // 0 one, 1 one and a half, 2 two
    bool fBinary;
    bool fParity;
    bool fOutxCtsFlow;
    bool fOutxDsrFlow;
    std::uint8_t fDtrControl;  // 0 disable, 1 enable, 2 handshake
    bool fDsrSensitivity;
    bool fTXContinueOnXoff;
    bool fOutX;
    bool fInX;
    bool fErrorChar;
    bool fNull;
    std::uint8_t fRtsControl;  // 0 disable, 1 enable, 2 handshake, 3 toggle
    bool fAbortOnError;
    std::uint16_t XonLim;
    std::uint16_t XoffLim;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
};

/// Time-outs of a serial port in milliseconds, as COMMTIMEOUTS holds them.
struct Timeouts {
    std::uint32_t ReadIntervalTimeout;
    std::uint32_t ReadTotalTimeoutMultiplier;
    std::uint32_t ReadTotalTimeoutConstant;
    std::uint32_t WriteTotalTimeoutMultiplier;
    std::uint32_t WriteTotalTimeoutConstant;
};

// Named lock, shared by the processes of one session.

/// Creates or opens the named lock without owning it; nullptr on failure.
Handle CreateLock(const char* name);
/// Waits without limit until this process owns the lock; a lock abandoned
/// by a process that died is taken over.
void WaitForLock(Handle lock);
void ReleaseLock(Handle lock);
void CloseLock(Handle lock);

// Serial port.

/// Opens the device exclusively for synchronous reading and writing;
/// nullptr when it does not exist, is in use or may not be opened.
Handle OpenPort(const char* path);
bool GetLineSettings(Handle port, LineSettings* settings);
bool SetLineSettings(Handle port, const LineSettings& settings);
bool SetTimeouts(Handle port, const Timeouts& timeouts);
/// Aborts pending transfers and discards both buffers.
void PurgePort(Handle port);
/// Clears the line-error state; reports the bytes waiting to be read.
bool GetInputCount(Handle port, std::uint32_t* waiting);
/// One synchronous write under the port's time-outs; *written may be short.
bool WritePort(Handle port, const char* data, std::uint32_t size, std::uint32_t* written);
/// Returns when the written bytes have left the driver.
void FlushPort(Handle port);
/// One synchronous read under the port's time-outs; *got is 0 once the
/// time-out passed with nothing new.
bool ReadPort(Handle port, char* data, std::uint32_t size, std::uint32_t* got);
void ClosePort(Handle port);

// Clock.

void Sleep(std::uint32_t milliseconds);

// User interface. The styles have the values of the Win32 MB_ flags.

constexpr unsigned kBoxForeground = 0x00010000;   // MB_SETFOREGROUND
constexpr unsigned kBoxInformation = 0x00000040;  // MB_ICONINFORMATION
constexpr unsigned kBoxWarning = 0x00000030;      // MB_ICONWARNING
constexpr unsigned kBoxError = 0x00000010;        // MB_ICONERROR

/// A modal box with an OK button and no owner window; returns when closed.
void ShowBox(const char* text, const char* caption, unsigned style);
/// Copies string resource `id` of the module `instance`, in the ANSI code
/// page, into `buffer`, cut to `size` bytes with its terminating zero;
/// returns its length, 0 when it is missing.
int LoadText(void* instance, unsigned id, char* buffer, int size);

// ANSI text, with the platform's rules for the ANSI code page.

/// Converts a zero-terminated text to upper case in place.
void UpperCase(char* text);
/// Whether `text` holds `letter`, in either case.
bool HasLetter(const char* text, char letter);
/// Whether the first `length` bytes of `text` equal `prefix`, in any case.
bool HasPrefix(const char* text, const char* prefix, int length);

}  // namespace os

#endif
