/*
 * Acts out the OS layer in memory, with the one live FakeOs as the state behind the functions in
 * namespace os. The lock and port functions that take a handle check it first, then record the
 * call and follow the switches the test has set. A write that completes a request puts the next
 * scripted answer into the input queue, each byte stamped with its arrival time. Counting, reading
 * and purging compare those stamps with the virtual clock, so an answer becomes visible only as
 * sleeps and time-outs move it on. A FakeOs must exist before a function that uses this state is
 * called.
 */
#include "fake_os.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// Set by the constructor and cleared by the destructor without a look at the old value, so fakes
// must not overlap in time.
FakeOs* current = nullptr;
// Only the addresses matter: two distinct handles that are not null, so that a lock passed as a
// port is noticed.
int lockObject;
int portObject;
os::Handle const kLock = &lockObject;
os::Handle const kPort = &portObject;

// The port's time-outs as Kanrix sets them: 10 ms a byte plus 500 ms.
std::uint32_t TransferTimeout(std::uint32_t size) { return 10 * size + 500; }

// Takes an unsigned char because these values would be negative in a signed char. The gap from
// 0xA0 to 0xDF holds no lead bytes; halfwidth katakana there are single bytes.
bool IsLeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

void Expect(os::Handle actual, os::Handle expected, const char* call)
{
    if (actual != expected) {
        throw std::logic_error(std::string(call) + " with a foreign handle");
    }
}

}  // namespace

FakeOs::FakeOs()
{
    current = this;
}

FakeOs::~FakeOs()
{
    current = nullptr;
}

FakeOs& Os()
{
    if (current == nullptr) {
        throw std::logic_error("no FakeOs in this test");
    }
    return *current;
}

std::vector<std::string> FakeOs::Calls(const std::string& prefix) const
{
    std::vector<std::string> result;
    for (const Call& call : calls) {
        // An empty prefix compares zero characters and so matches each call; "Set" matches both
        // SetLineSettings and SetTimeouts.
        if (call.what.compare(0, prefix.size(), prefix) == 0) {
            result.push_back(call.what);
        }
    }
    return result;
}

std::uint32_t FakeOs::TimeOf(const std::string& prefix) const
{
    for (const Call& call : calls) {
        if (call.what.compare(0, prefix.size(), prefix) == 0) {
            return call.time;
        }
    }
    // Throwing keeps a call that never happened from passing for one made at time 0.
    throw std::logic_error("no call " + prefix);
}

void FakeOs::Arrive(const std::vector<Chunk>& chunks)
{
    for (const Chunk& chunk : chunks) {
        for (char value : chunk.bytes) {
            // Delays count from the clock at the write that completed the request, not from the
            // start of the test.
            input_.push_back({now + chunk.afterMs, value});
        }
    }
    // Take looks only at the front, so the queue must be ordered by arrival. The sort has to be
    // stable: bytes of one chunk share a time, and "K\r" must not become "\rK".
    std::stable_sort(input_.begin(), input_.end(), [](const Byte& a, const Byte& b) { return a.at < b.at; });
}

std::size_t FakeOs::Waiting() const
{
    // With "O" due at 120 and "K\r" at 170, counts at 0 and 50 give 0, and a count at 150 gives 1.
    return std::count_if(input_.begin(), input_.end(), [this](const Byte& b) { return b.at <= now; });
}

std::string FakeOs::Take(std::size_t size)
{
    std::string taken;
    // Stops at the first byte still on its way, so the result may be shorter than asked for, or
    // empty.
    while (taken.size() < size && !input_.empty() && input_.front().at <= now) {
        taken += input_.front().value;
        input_.pop_front();
    }
    return taken;
}

void FakeOs::Purge()
{
    // What has reached the queue is discarded; what is still on the line is not.
    input_.erase(std::remove_if(input_.begin(), input_.end(), [this](const Byte& b) { return b.at <= now; }),
                 input_.end());
    // The start of an unfinished request goes too, or it would be put in front of the next one.
    written.clear();
}

namespace os {

Handle CreateLock(const char* name)
{
    Os().Record(std::string("CreateLock ") + name);
    if (Os().lockThrows) {
        throw std::bad_alloc();
    }
    return Os().lockCreateFails ? nullptr : kLock;
}

void WaitForLock(Handle lock)
{
    Expect(lock, kLock, "WaitForLock");
    Os().Record("WaitForLock");
    Os().lockHeld = true;
}

void ReleaseLock(Handle lock)
{
    Expect(lock, kLock, "ReleaseLock");
    Os().Record("ReleaseLock");
    Os().lockHeld = false;
}

void CloseLock(Handle lock)
{
    Expect(lock, kLock, "CloseLock");
    Os().Record("CloseLock");
}

Handle OpenPort(const char* path)
{
    Os().Record(std::string("OpenPort ") + path);
    if (Os().openFails) {
        return nullptr;
    }
    Os().portOpen = true;
    return kPort;
}

bool GetLineSettings(Handle port, LineSettings* settings)
{
    Expect(port, kPort, "GetLineSettings");
    Os().Record("GetLineSettings");
    // On failure the caller's structure is left as it was.
    if (Os().getLineFails) {
        return false;
    }
    *settings = Os().reportedLine;
    return true;
}

bool SetLineSettings(Handle port, const LineSettings& settings)
{
    Expect(port, kPort, "SetLineSettings");
    Os().Record("SetLineSettings");
    // Kept even when the call is about to report failure.
    Os().writtenLine = settings;
    return !Os().setLineFails;
}

bool SetTimeouts(Handle port, const Timeouts& timeouts)
{
    Expect(port, kPort, "SetTimeouts");
    Os().Record("SetTimeouts");
    Os().writtenTimeouts = timeouts;
    return !Os().setTimeoutsFails;
}

void PurgePort(Handle port)
{
    Expect(port, kPort, "PurgePort");
    Os().Record("PurgePort");
    Os().Purge();
}

bool GetInputCount(Handle port, std::uint32_t* waiting)
{
    Expect(port, kPort, "GetInputCount");
    if (Os().statusFails) {
        Os().Record("GetInputCount failed");
        return false;
    }
    *waiting = static_cast<std::uint32_t>(Os().Waiting());
    Os().Record("GetInputCount " + std::to_string(*waiting));
    return true;
}

bool WritePort(Handle port, const char* data, std::uint32_t size, std::uint32_t* written)
{
    Expect(port, kPort, "WritePort");
    FakeOs& fake = Os();
    // Signed, because the script uses negative limits as orders to fail.
    int limit = static_cast<int>(size);
    if (!fake.writeLimits.empty()) {
        limit = std::min(limit, fake.writeLimits.front());
        fake.writeLimits.pop_front();
    }
    // Comes before any recording, so a call that throws leaves no trace in the list.
    if (limit == -2) {
        throw 42;
    }
    if (limit < 0) {
        fake.Record("WritePort failed");
        // A failed write uses up its whole time-out: 590 ms for nine bytes.
        fake.now += TransferTimeout(size);
        return false;
    }
    *written = static_cast<std::uint32_t>(limit);
    // A limit of 0 gets here as well: the call succeeds with nothing taken, which is how a stalled
    // write is played.
    fake.Record("WritePort " + std::string(data, limit));
    fake.written.append(data, limit);
    // The set answers once it has a whole request.
    if (!fake.written.empty() && fake.written.back() == '\r') {
        fake.requests.push_back(fake.written);
        fake.written.clear();
        // An empty answer, as Silence queues it, is used up like any other and adds no bytes.
        if (!fake.answers.empty()) {
            fake.Arrive(fake.answers.front());
            fake.answers.pop_front();
        }
    }
    return true;
}

void FlushPort(Handle port)
{
    Expect(port, kPort, "FlushPort");
    Os().Record("FlushPort");
}

bool ReadPort(Handle port, char* data, std::uint32_t size, std::uint32_t* got)
{
    Expect(port, kPort, "ReadPort");
    FakeOs& fake = Os();
    if (fake.readFails) {
        fake.Record("ReadPort failed");
        return false;
    }
    std::string bytes = fake.Take(size);
    // With nothing to read the call lasts the full time-out and still succeeds with a count of 0;
    // a partly filled read returns at once.
    if (bytes.empty()) {
        fake.now += TransferTimeout(size);
    }
    std::memcpy(data, bytes.data(), bytes.size());
    *got = static_cast<std::uint32_t>(bytes.size());
    fake.Record("ReadPort " + std::to_string(size) + " " + bytes);
    return true;
}

void ClosePort(Handle port)
{
    Expect(port, kPort, "ClosePort");
    Os().Record("ClosePort");
    Os().portOpen = false;
}

void Sleep(std::uint32_t milliseconds)
{
    // Recorded before the clock moves, so the time of the call is the start of the pause.
    Os().Record("Sleep " + std::to_string(milliseconds));
    Os().now += milliseconds;
}

void ShowBox(const char* text, const char* caption, unsigned style)
{
    Os().Record(std::string("ShowBox ") + caption);
    Os().boxes.push_back({text, caption, style});
}

int LoadText(void*, unsigned id, char* buffer, int size)
{
    Os().Record("LoadText " + std::to_string(id) + " " + std::to_string(size));
    const std::string& text = Os().usageText;
    // Leaves room for the terminator: a size of 1024 yields at most 1023 bytes. The size must be
    // at least 1.
    const int length = std::min(static_cast<int>(text.size()), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return length;
}

// Text is in code page 932, as on a Japanese Windows: a lead byte and the
// byte after it are one character, never two letters.
void UpperCase(char* text)
{
    // A lead byte right before the terminator counts as a single byte, so the step over a second
    // byte cannot run past the end.
    for (auto* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
        if (IsLeadByte(p[0]) && p[1] != 0) {
            // Fullwidth a to z (82 81..82 9A) become A to Z (82 60..82 79).
            if (p[0] == 0x82 && p[1] >= 0x81 && p[1] <= 0x9A) {
                p[1] -= 0x21;
            }
            // Skipping the second byte keeps 83 61 intact; taken as a letter, its 61 would become
            // 41.
            ++p;
        } else if (*p >= 'a' && *p <= 'z') {
            *p -= 'a' - 'A';
        }
    }
}

bool HasLetter(const char* text, char letter)
{
    const int wanted = std::toupper(static_cast<unsigned char>(letter));
    for (auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (IsLeadByte(p[0]) && p[1] != 0) {
            // In 83 4F the second byte has the value of "O" but is stepped over, so no "O" is
            // found.
            ++p;
        } else if (std::toupper(*p) == wanted) {
            return true;
        }
    }
    return false;
}

bool HasPrefix(const char* text, const char* prefix, int length)
{
    for (int i = 0; i < length; ++i) {
        const int a = std::toupper(static_cast<unsigned char>(text[i]));
        const int b = std::toupper(static_cast<unsigned char>(prefix[i]));
        // A text shorter than the prefix differs at its terminator: "CO" against "COM" compares 0
        // with "M" and stops there, reading no further.
        if (a != b) {
            return false;
        }
        if (a == 0) {
            return true;
        }
    }
    return true;
}

}  // namespace os
