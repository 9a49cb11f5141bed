// The OS layer on Win32: each operation is the one call it stands for.
#include "os/os.h"

#include <windows.h>
#include <shlwapi.h>

// ShowBox passes these values on unconverted, so a mismatch with the Win32 flags has to stop the
// build.
static_assert(os::kBoxForeground == MB_SETFOREGROUND, "box style");
static_assert(os::kBoxInformation == MB_ICONINFORMATION, "box style");
static_assert(os::kBoxWarning == MB_ICONWARNING, "box style");
static_assert(os::kBoxError == MB_ICONERROR, "box style");

namespace os {

// A name that already exists still yields a valid handle, to the same mutex, which is how separate
// processes come to share it. FALSE leaves it unowned, so ownership is gained in WaitForLock
// alone.
Handle CreateLock(const char* name)
{
    return CreateMutexA(nullptr, FALSE, name);
}

void WaitForLock(Handle lock)
{
    // WAIT_ABANDONED hands over the lock of a run that died, as wanted.
    WaitForSingleObject(lock, INFINITE);
}

// Must run on the thread that waited, because a Win32 mutex belongs to a thread, and before
// CloseLock, because closing a handle does not give up ownership.
void ReleaseLock(Handle lock)
{
    ReleaseMutex(lock);
}

void CloseLock(Handle lock)
{
    CloseHandle(lock);
}

Handle OpenPort(const char* path)
{
    // Share mode 0 makes a second open fail while this handle lives. Without FILE_FLAG_OVERLAPPED,
    // the reads and writes below may pass a null OVERLAPPED and block until done or timed out.
    HANDLE port = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileA signals failure with INVALID_HANDLE_VALUE, which is not null; it is mapped here
    // so that callers can test for nullptr.
    return port == INVALID_HANDLE_VALUE ? nullptr : port;
}

// Copies field by field because DCB packs its flags into bit fields, while LineSettings has
// ordinary members. On failure *settings is left untouched.
bool GetLineSettings(Handle port, LineSettings* settings)
{
    DCB dcb;
    ZeroMemory(&dcb, sizeof dcb);
    // The DCB carries its own size, which has to be set before the call.
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb)) {
        return false;
    }
    settings->BaudRate = dcb.BaudRate;
    settings->ByteSize = dcb.ByteSize;
    settings->Parity = dcb.Parity;
    settings->StopBits = dcb.StopBits;
    settings->fBinary = dcb.fBinary;
    settings->fParity = dcb.fParity;
    settings->fOutxCtsFlow = dcb.fOutxCtsFlow;
    settings->fOutxDsrFlow = dcb.fOutxDsrFlow;
    settings->fDtrControl = dcb.fDtrControl;
    settings->fDsrSensitivity = dcb.fDsrSensitivity;
    settings->fTXContinueOnXoff = dcb.fTXContinueOnXoff;
    settings->fOutX = dcb.fOutX;
    settings->fInX = dcb.fInX;
    settings->fErrorChar = dcb.fErrorChar;
    settings->fNull = dcb.fNull;
    settings->fRtsControl = dcb.fRtsControl;
    settings->fAbortOnError = dcb.fAbortOnError;
    settings->XonLim = dcb.XonLim;
    settings->XoffLim = dcb.XoffLim;
    settings->XonChar = dcb.XonChar;
    settings->XoffChar = dcb.XoffChar;
    settings->ErrorChar = dcb.ErrorChar;
    settings->EofChar = dcb.EofChar;
    settings->EvtChar = dcb.EvtChar;
    return true;
}

// The DCB is rebuilt from zero, so a member not copied here would reach the driver as 0. Callers
// should change a LineSettings filled by GetLineSettings rather than start from an empty one: that
// would pass fBinary as false, a mode Windows does not support.
bool SetLineSettings(Handle port, const LineSettings& settings)
{
    DCB dcb;
    ZeroMemory(&dcb, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = settings.BaudRate;
    dcb.ByteSize = settings.ByteSize;
    dcb.Parity = settings.Parity;
    dcb.StopBits = settings.StopBits;
    dcb.fBinary = settings.fBinary;
    dcb.fParity = settings.fParity;
    dcb.fOutxCtsFlow = settings.fOutxCtsFlow;
    dcb.fOutxDsrFlow = settings.fOutxDsrFlow;
    dcb.fDtrControl = settings.fDtrControl;
    dcb.fDsrSensitivity = settings.fDsrSensitivity;
    dcb.fTXContinueOnXoff = settings.fTXContinueOnXoff;
    dcb.fOutX = settings.fOutX;
    dcb.fInX = settings.fInX;
    dcb.fErrorChar = settings.fErrorChar;
    dcb.fNull = settings.fNull;
    dcb.fRtsControl = settings.fRtsControl;
    dcb.fAbortOnError = settings.fAbortOnError;
    dcb.XonLim = settings.XonLim;
    dcb.XoffLim = settings.XoffLim;
    dcb.XonChar = settings.XonChar;
    dcb.XoffChar = settings.XoffChar;
    dcb.ErrorChar = settings.ErrorChar;
    dcb.EofChar = settings.EofChar;
    dcb.EvtChar = settings.EvtChar;
    return SetCommState(port, &dcb) != FALSE;
}

// The total limits grow with the size of each transfer: with multiplier 10 and constant 500, a
// write of 9 bytes may take 590 ms.
bool SetTimeouts(Handle port, const Timeouts& timeouts)
{
    COMMTIMEOUTS value;
    value.ReadIntervalTimeout = timeouts.ReadIntervalTimeout;
    value.ReadTotalTimeoutMultiplier = timeouts.ReadTotalTimeoutMultiplier;
    value.ReadTotalTimeoutConstant = timeouts.ReadTotalTimeoutConstant;
    value.WriteTotalTimeoutMultiplier = timeouts.WriteTotalTimeoutMultiplier;
    value.WriteTotalTimeoutConstant = timeouts.WriteTotalTimeoutConstant;
    return SetCommTimeouts(port, &value) != FALSE;
}

// Output not yet transmitted is discarded as well, so data that must reach the line needs
// FlushPort first.
void PurgePort(Handle port)
{
    PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

// The count is a snapshot, and more bytes may arrive right after it. On failure *waiting keeps its
// earlier value.
bool GetInputCount(Handle port, std::uint32_t* waiting)
{
    DWORD errors;
    COMSTAT status;
    if (!ClearCommError(port, &errors, &status)) {
        return false;
    }
    *waiting = status.cbInQue;
    return true;
}

bool WritePort(Handle port, const char* data, std::uint32_t size, std::uint32_t* written)
{
    // Starts at 0 so that *written is defined even when the call fails.
    DWORD count = 0;
    const BOOL ok = WriteFile(port, data, size, &count, nullptr);
    *written = count;
    return ok != FALSE;
}

void FlushPort(Handle port)
{
    FlushFileBuffers(port);
}

bool ReadPort(Handle port, char* data, std::uint32_t size, std::uint32_t* got)
{
    DWORD count = 0;
    // A time-out counts as success with a count of 0, so callers have to check *got as well as the
    // result.
    const BOOL ok = ReadFile(port, data, size, &count, nullptr);
    *got = count;
    return ok != FALSE;
}

void ClosePort(Handle port)
{
    CloseHandle(port);
}

void Sleep(std::uint32_t milliseconds)
{
    ::Sleep(milliseconds);
}

void ShowBox(const char* text, const char* caption, unsigned style)
{
    MessageBoxA(nullptr, text, caption, MB_OK | style);
}

int LoadText(void* instance, unsigned id, char* buffer, int size)
{
    return LoadStringA(static_cast<HINSTANCE>(instance), id, buffer, size);
}

void UpperCase(char* text)
{
    // CharUpperA treats an argument with a zero high-order part as a single character; a real
    // pointer selects the string form, which needs writable memory.
    CharUpperA(text);
}

bool HasLetter(const char* text, char letter)
{
    // The cast keeps letters above 0x7F from being sign-extended: 0xE4 is passed as 0x00E4, not
    // 0xFFE4.
    return StrChrIA(text, static_cast<unsigned char>(letter)) != nullptr;
}

bool HasPrefix(const char* text, const char* prefix, int length)
{
    // The comparison stops at a terminating zero, so a text shorter than the prefix is simply
    // unequal: "CO" does not match "COM" at length 3.
    return StrCmpNIA(text, prefix, length) == 0;
}

}  // namespace os
