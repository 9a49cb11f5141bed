#ifndef KANRIX_DEVICE_AQUOS_H
#define KANRIX_DEVICE_AQUOS_H

#include <cstdint>

#include "device/mutex.h"
#include "os/os.h"

/// The connection to an AQUOS set over one serial port. While it lives it
/// holds the instance lock "Kanrix", so that runs started together use the
/// port one after another.
class AQUOS {
public:
    /// Takes the instance lock, waiting as long as it takes, then opens the
    /// port named `portName` (COM1, \\.\COM12, ...). Never throws because of
    /// the port: Port() is null when it did not open.
    explicit AQUOS(const char* portName);
    /// Purges and closes the port, leaves the line quiet, releases the lock.
    virtual ~AQUOS();

    AQUOS(const AQUOS&) = delete;
    AQUOS& operator=(const AQUOS&) = delete;

    /// The open port, or null when it did not open.
    os::Handle Port() const { return port_; }

    /// Sets the line to 9600 baud 8N1 without flow control, then the
    /// time-outs. Throws std::runtime_error with the text for the user.
    void SetupPort();
    /// Throws std::runtime_error with the text for the user.
    void SetupTimeouts();

    /// One exchange with the set: sends the nine-byte request for `command`
    /// and `parameter` (null for none), then waits for and judges the answer.
    /// Throws std::runtime_error with the text for the user when the request
    /// is malformed, the port fails or the set refuses the command.
    void SendCommand(const char* command, const char* parameter);
    /// Waits for the answer, reads it and judges it.
    void ReceiveResponse();
    /// Polls the receive queue for up to 2,750 ms; returns the bytes
    /// waiting, 0 when nothing arrived.
    std::uint32_t WaitForInput();

private:
    os::Handle port_;
    Mutex* lock_;
};

#endif
