// The OS layer for unit tests: a scripted set behind a fake serial port, a
// named lock, boxes that are recorded instead of shown, and a virtual clock
// that only Sleep and time-outs move. Every call is recorded in order with
// the virtual time at which it was made.
#ifndef KANRIX_TESTS_UNIT_FAKE_OS_H
#define KANRIX_TESTS_UNIT_FAKE_OS_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "os/os.h"

class FakeOs {
public:
    struct Call {
        std::uint32_t time;
        std::string what;  // "OpenPort \\.\COM1", "Sleep 50", "Write 9 POWR1   \r" ...
    };
    struct Box {
        std::string text;
        std::string caption;
        unsigned style;
    };
    // Part of an answer: bytes that reach the receive queue `afterMs` after
    // the request has been written.
    struct Chunk {
        std::uint32_t afterMs;
        std::string bytes;
    };

    FakeOs();   // becomes the OS layer of this process
    ~FakeOs();

    // What the fake does.
    bool lockCreateFails = false;
    bool lockThrows = false;  // creating the lock throws std::bad_alloc
    bool openFails = false;
    bool getLineFails = false;
    bool setLineFails = false;
    bool setTimeoutsFails = false;
    bool statusFails = false;
    bool readFails = false;
    // Bytes each WritePort call takes, in turn (then all): -1 fails the
    // call, -2 throws something that is no std::exception.
    std::deque<int> writeLimits;
    os::LineSettings reportedLine = {};
    std::string usageText;
    // The answers of the set, one for each request in turn; a request with
    // no answer left is met with silence.
    std::deque<std::vector<Chunk>> answers;

    void Answer(std::string bytes, std::uint32_t afterMs = 0) { answers.push_back({{afterMs, std::move(bytes)}}); }
    void AnswerInChunks(std::vector<Chunk> chunks) { answers.push_back(std::move(chunks)); }
    void Silence() { answers.push_back({}); }

    // What was observed.
    std::vector<Call> calls;
    std::vector<Box> boxes;
    std::vector<std::string> requests;  // each complete request as it went on the line
    os::LineSettings writtenLine = {};
    os::Timeouts writtenTimeouts = {};
    std::uint32_t now = 0;
    bool lockHeld = false;
    bool portOpen = false;

    /// The calls without their times; with `prefix`, only those that begin so.
    std::vector<std::string> Calls(const std::string& prefix = "") const;
    /// The virtual time of the first call that begins with `prefix`.
    std::uint32_t TimeOf(const std::string& prefix) const;

    // The OS layer calls these.
    void Record(std::string what) { calls.push_back({now, std::move(what)}); }
    void Arrive(const std::vector<Chunk>& chunks);
    std::size_t Waiting() const;
    std::string Take(std::size_t size);
    void Purge();
    std::string written;  // bytes of the request being written so far

private:
    struct Byte {
        std::uint32_t at;
        char value;
    };
    std::deque<Byte> input_;  // bytes on their way to and in the receive queue
};

/// The fake that is the OS layer now.
FakeOs& Os();

#endif
