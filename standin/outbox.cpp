/*
 * Writes queued replies strictly in order to a non-blocking descriptor, keeping its place between
 * calls so that a full terminal or a pending delay never stalls the caller. Whenever a reply
 * reaches the front, push or send calls start to reset the byte count, split point and due time.
 * Between calls to send, waits_for_room and timeout_ms tell the caller what to poll for.
 */
#include "outbox.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

Outbox::Outbox(int fd, Log& log) : fd_(fd), log_(log) {}

void Outbox::push(Reply reply)
{
    queue_.push_back(std::move(reply));
    if (queue_.size() == 1) start();
}

void Outbox::start()
{
    const Reply& reply = queue_.front();
    sent_ = 0;
    // npos means no pause. "20\r" has 3 bytes, so its pause falls after 3 / 2 = 1 byte.
    pause_at_ = reply.split_ms && reply.text.size() > 1 ? reply.text.size() / 2 : std::string::npos;
    due_ = monotonic_ms() + reply.delay_ms;
}

void Outbox::send()
{
    while (!queue_.empty() && monotonic_ms() >= due_) {
        const Reply& reply = queue_.front();
        std::size_t end = std::min(pause_at_, reply.text.size());
        if (sent_ < end) {
            ssize_t n = ::write(fd_, reply.text.data() + sent_, end - sent_);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return;
            if (n < 0) throw std::runtime_error(std::string("cannot write the terminal: ") + std::strerror(errno));
            sent_ += std::size_t(n);
            if (sent_ < end) return;  // the terminal is full; poll says when it takes more
        }
        if (sent_ == pause_at_) {
            pause_at_ = std::string::npos;
            due_ = monotonic_ms() + *reply.split_ms;
            continue;
        }
        log_.bytes("tx", reply.text);
        queue_.pop_front();
        if (!queue_.empty()) start();
    }
}

bool Outbox::waits_for_room(std::int64_t now) const
{
    return !queue_.empty() && now >= due_;
}

int Outbox::timeout_ms(std::int64_t now) const
{
    return !queue_.empty() && now < due_ ? int(due_ - now) : -1;
}
