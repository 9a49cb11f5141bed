// The pseudo-terminal the set is reached through, and its line settings.
#pragma once

#include <string>
#include <string_view>

struct LineSettings {
    unsigned speed = 9600;  // bits per second; 0 for a speed this program has no name for
    int size = 8;           // data bits, 5..8
    char parity = 'N';      // N none, E even, O odd, M mark, S space
    int stop = 1;           // stop bits, 1 or 2
    bool ixon = false;
    bool ixoff = false;
    bool crtscts = false;
};

// "2400,7E2,ixon,ixoff,crtscts": speed, size/parity/stop, then any of the flags.
// Throws std::runtime_error on anything else.
LineSettings parse_line_settings(std::string_view text);

// "9600 8N1 ixon=0 ixoff=0 crtscts=0"
std::string describe(const LineSettings& line);

class Terminal {
public:
    // Opens a pseudo-terminal pair in raw mode with the given line settings.
    explicit Terminal(const LineSettings& line);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Non-blocking; the set reads requests and writes answers here.
    int master() const { return master_; }
    // What a client opens, e.g. /dev/pts/7.
    const std::string& slave_path() const { return slave_path_; }
    // The settings the last client left, read on our own slave fd.
    LineSettings line() const;
    // Closes both ends: a client that has the slave open sees the line go dead.
    void hang_up();

private:
    int master_ = -1;
    // Held open for the whole life of the program: without it the master reads
    // EIO whenever no client has the slave open, and a client's settings would
    // be lost with its last close.
    int slave_ = -1;
    std::string slave_path_;
};
