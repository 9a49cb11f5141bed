// Answers waiting to be written to the terminal, one after the other, each at
// its own time, without ever blocking the reading of new requests.
#pragma once

#include "log.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

struct Reply {
    std::string text;
    int delay_ms = 0;             // before the first byte
    std::optional<int> split_ms;  // pause after the first half
};

class Outbox {
public:
    // fd is the non-blocking master of the terminal.
    Outbox(int fd, Log& log);

    // Queues a reply behind those not yet written; its delay starts when its turn comes.
    void push(Reply reply);

    // Writes what is due; returns when the terminal takes no more or the next
    // byte has to wait. Logs each reply when its last byte is written.
    void send();

    // Whether a due reply waits for the terminal to take more (poll for POLLOUT).
    bool waits_for_room(std::int64_t now) const;

    // Poll timeout until the next reply falls due; -1 if none is waiting for time.
    int timeout_ms(std::int64_t now) const;

private:
    void start();

    int fd_;
    Log& log_;
    std::deque<Reply> queue_;   // front is the reply being written
    std::size_t sent_ = 0;      // bytes of the front reply written so far
    std::size_t pause_at_ = 0;  // where the front reply's split pause falls, if still ahead
    std::int64_t due_ = 0;      // when the front reply may go on
};
