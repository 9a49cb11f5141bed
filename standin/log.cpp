/*
 * Writes time-stamped lines to one descriptor that stays open for the life of the Log. bytes
 * formats its data with hex and escaped and passes the result to event, so stamping and writing
 * happen in one place.
 */
#include "log.h"

#include "escape.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <time.h>
#include <unistd.h>

std::int64_t monotonic_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened to 64 bits before multiplying; 2 s and 345678901 ns give 2345.
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

Log::Log(const std::string& path)
    : fd_(path.empty() ? STDERR_FILENO : ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644))
{
    if (fd_ < 0) throw std::runtime_error("cannot open log " + path + ": " + std::strerror(errno));
}

Log::~Log()
{
    // Standard error belongs to the whole process, so it stays open.
    if (fd_ != STDERR_FILENO) ::close(fd_);
}

void Log::event(std::string_view text)
{
    // One write per line: the line is in the file at once and never mixed with another.
    std::string line = std::to_string(monotonic_ms()) + ' ' + std::string(text) + '\n';
    // write may take only part of the line, so the loop resumes at done; an interrupted call is
    // repeated from the same place.
    for (std::size_t done = 0; done < line.size();) {
        ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error(std::string("cannot write the log: ") + std::strerror(errno));
        done += std::size_t(n);
    }
}

void Log::bytes(std::string_view word, std::string_view data)
{
    event(std::string(word) + ' ' + hex(data) + " \"" + escaped(data) + '"');
}
