// aquos-standin: stands in for an AQUOS set on a pseudo-terminal, so that
// Kanrix can be run and tested on a machine without the set.

#include "log.h"
#include "outbox.h"
#include "script.h"
#include "terminal.h"
#include "vocabulary.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

const char usage[] = R"(usage: aquos-standin [option...]
Stands in for an AQUOS set on a pseudo-terminal: prints the terminal's path,
then answers the requests written to it until killed.
  --log FILE          append the event log to FILE (default: stderr)
  --link PATH         make PATH a symlink to the terminal
  --line SETTINGS     start with other line settings, e.g. 2400,7E2,ixon,ixoff,crtscts
                      (default 9600,8N1)
  --answer CMD=TEXT   always answer TEXT to CMD (escapes: \r \n \t \\ \xHH)
  --delay CMD=MS      wait MS milliseconds before answering CMD
  --silent CMD        never answer CMD
  --split CMD=MS      write half of the answer to CMD, wait MS, then the rest
  --flood CMD=N       answer CMD with N digits and a CR
  --hangup CMD        on CMD, close the terminal without answering and exit
  --help              show this
CMD is the command as it appears in a request, without blanks; any of the
last six options may be given for several commands.
)";

constexpr std::size_t request_size = 9;  // four command bytes, four parameter bytes, CR
constexpr std::size_t longest_frame = 64;  // bytes without a CR before they are dropped

struct Options {
    bool help = false;
    std::string log;
    std::string link;
    LineSettings line;
    Scripts scripts;
};

Options parse_options(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help") {
            options.help = true;
            continue;
        }
        if (i + 1 == argc) throw std::runtime_error(option + " needs an argument");
        std::string argument = argv[++i];
        if (option == "--log") options.log = argument;
        else if (option == "--link") options.link = argument;
        else if (option == "--line") options.line = parse_line_settings(argument);
        else if (!options.scripts.take(option, argument)) throw std::runtime_error("unknown option " + option);
    }
    return options;
}

// Written to by the signal handler so that poll() wakes up to stop.
int stop_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int)
{
    int saved = errno;
    [[maybe_unused]] ssize_t n = ::write(stop_pipe[1], "", 1);
    errno = saved;
}

void stop_on_signals()
{
    if (::pipe(stop_pipe) < 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    for (int fd : stop_pipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // Closing the master hangs up the terminal, which may be our controlling one.
    signal(SIGHUP, SIG_IGN);
}

void make_link(const std::string& link, const std::string& target)
{
    if (::unlink(link.c_str()) < 0 && errno != ENOENT)
        throw std::runtime_error("cannot remove " + link + ": " + std::strerror(errno));
    if (::symlink(target.c_str(), link.c_str()) < 0)
        throw std::runtime_error("cannot link " + link + ": " + std::strerror(errno));
}

class Standin {
public:
    explicit Standin(Options options)
        : options_(std::move(options)), log_(options_.log), terminal_(options_.line), outbox_(terminal_.master(), log_)
    {
    }

    const std::string& slave_path() const { return terminal_.slave_path(); }

    // Serves until a byte arrives on stop_fd or a scripted hang-up.
    void serve(int stop_fd)
    {
        for (;;) {
            outbox_.send();
            std::int64_t now = monotonic_ms();
            pollfd fds[] = {
                {stop_fd, POLLIN, 0},
                {terminal_.master(), short(POLLIN | (outbox_.waits_for_room(now) ? POLLOUT : 0)), 0},
            };
            if (::poll(fds, 2, outbox_.timeout_ms(now)) < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
            }
            if (fds[0].revents) return;
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR) && !receive()) {
                log_.event("hangup");
                terminal_.hang_up();
                return;
            }
        }
    }

private:
    // Reads what has arrived; false when a request calls for a hang-up.
    bool receive()
    {
        char buffer[256];
        ssize_t n = ::read(terminal_.master(), buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        if (n < 0) throw std::runtime_error(std::string("cannot read the terminal: ") + std::strerror(errno));
        for (ssize_t i = 0; i < n; ++i) {
            frame_ += buffer[i];
            if (buffer[i] == '\r') {
                bool go_on = answer(frame_);
                frame_.clear();
                if (!go_on) return false;
            } else if (frame_.size() == longest_frame) {
                // No CR can make this a request any more: drop it and start afresh.
                log_.bytes("bad", frame_);
                log_line();
                frame_.clear();
            }
        }
        return true;
    }

    // Acts on one frame ending in CR; false when it calls for a hang-up.
    bool answer(const std::string& frame)
    {
        if (frame.size() != request_size) {
            log_.bytes("bad", frame);
            log_line();
            outbox_.push({"ERR\r", 0, std::nullopt});
            return true;
        }
        log_.bytes("rx", frame);
        log_line();
        std::string_view command(frame.data(), 4);
        std::string_view parameter(frame.data() + 4, 4);
        const Script* script = options_.scripts.find(command);
        if (script && script->hangup) return false;
        // The set acts on the request even when a script changes or drops its answer.
        Reply reply{set_.answer(command, parameter), 0, std::nullopt};
        if (script) {
            if (script->silent) return true;
            if (script->answer) reply.text = *script->answer;
            reply.delay_ms = script->delay_ms;
            reply.split_ms = script->split_ms;
        }
        outbox_.push(std::move(reply));
        return true;
    }

    void log_line() { log_.event("line " + describe(terminal_.line())); }

    Options options_;
    Log log_;
    Terminal terminal_;
    Vocabulary set_;
    Outbox outbox_;
    std::string frame_;  // bytes since the last CR
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        options = parse_options(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "aquos-standin: " << e.what() << " (see --help)\n";
        return 2;
    }
    if (options.help) {
        std::cout << usage;
        return 0;
    }
    try {
        stop_on_signals();
        std::string link = options.link;
        Standin standin(std::move(options));
        if (!link.empty()) make_link(link, standin.slave_path());
        std::cout << standin.slave_path() << std::endl;
        standin.serve(stop_pipe[0]);
    } catch (const std::exception& e) {
        std::cerr << "aquos-standin: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
