// The event log that tests read: one line per event, each starting with the
// monotonic time in milliseconds, so pauses between events can be measured.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Milliseconds on CLOCK_MONOTONIC, the clock the log and all timers use.
std::int64_t monotonic_ms();

class Log {
public:
    // Appends to the file at path, or writes to stderr if path is empty.
    explicit Log(const std::string& path);
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // "<ms> <text>"
    void event(std::string_view text);
    // "<ms> <word> <hex> \"<escaped>\""
    void bytes(std::string_view word, std::string_view data);

private:
    int fd_;
};
