// Runs aquos-standin and looks at it as Kanrix would: through the
// pseudo-terminal it prints, and through the log it keeps.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

#ifndef STANDIN_PROGRAM
#error "STANDIN_PROGRAM must name the aquos-standin binary"
#endif

using namespace std::string_literals;

namespace {

// An upper bound, not a fixed wait: the helpers return as soon as they have what they look for.
constexpr int patience_ms = 5000;  // for anything that should happen at once
constexpr std::string_view default_line = "9600 8N1 ixon=0 ixoff=0 crtscts=0";

std::int64_t now_ms()  // the clock of the program's log
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::string hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // unsigned char keeps bytes from 0x80 up positive; as a signed char they would give a negative
    // index into digits.
    for (unsigned char b : bytes) out += {digits[b >> 4], digits[b & 0xf]};
    return out;
}

// One line of the log: a time, a word saying what happened, and the remainder. For rx, bad and tx
// the remainder starts with the bytes in hex, which hex() cuts off at the first blank.
struct Event {
    std::int64_t ms;
    std::string word;
    std::string rest;
    std::string hex() const { return rest.substr(0, rest.find(' ')); }
};

// A client on the slave side, as Kanrix under Wine would be.
class Client {
public:
    // A failed open is reported as a test failure without throwing. dead_ is then set, so later
    // reads return at once instead of using up the patience.
    explicit Client(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)), dead_(fd_ < 0)
    {
        if (dead_) ADD_FAILURE() << "cannot open " << path;
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    int fd() const { return fd_; }

    void send(std::string_view bytes)
    {
        // The descriptor is non-blocking, so a write may take only part of the bytes. The loop
        // drops what was taken and, when nothing was, waits for room before it tries again.
        while (!bytes.empty()) {
            ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                ADD_FAILURE() << "cannot write the line";
                return;
            }
            if (n > 0) bytes.remove_prefix(std::size_t(n));
            else wait_for(POLLOUT, patience_ms);
        }
    }

    // The bytes up to and including the next CR, or what came before the timeout.
    std::string answer(int timeout_ms = patience_ms)
    {
        // The deadline is fixed once, so an answer trickling in byte by byte cannot stretch the
        // timeout. Bytes after the CR stay in pending_: if "1\r20\r" arrives in one read, this
        // call returns "1\r" and the next finds "20\r" without reading.
        std::int64_t end = now_ms() + timeout_ms;
        std::size_t cr;
        while ((cr = pending_.find('\r')) == std::string::npos && read_some(int(end - now_ms()))) {}
        std::size_t taken = cr == std::string::npos ? pending_.size() : cr + 1;
        std::string answer = pending_.substr(0, taken);
        pending_.erase(0, taken);
        return answer;
    }

    // The first bytes to arrive, however few.
    std::string first_bytes()
    {
        if (pending_.empty()) read_some(patience_ms);
        return std::exchange(pending_, {});
    }

    // Whether the line goes dead (EOF or EIO) within the patience.
    bool sees_hangup()
    {
        std::int64_t end = now_ms() + patience_ms;
        // Data still arriving is kept in pending_ and does not end the loop; only a dead line or
        // the deadline does.
        while (read_some(int(end - now_ms()))) {}
        return dead_;
    }

private:
    bool wait_for(short events, int timeout_ms)
    {
        pollfd p{fd_, events, 0};
        // A negative timeout would make poll wait forever, and callers pass what is left until a
        // deadline, which can drop below zero.
        return timeout_ms > 0 && ::poll(&p, 1, timeout_ms) > 0;
    }

    // False on timeout or when the line is dead.
    bool read_some(int timeout_ms)
    {
        if (dead_ || !wait_for(POLLIN, timeout_ms)) return false;
        char buffer[4096];
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) pending_.append(buffer, std::size_t(n));
        // Other errors, such as EAGAIN after a wakeup without data, leave the line alive, so the
        // caller's loop tries again until its deadline.
        dead_ = n == 0 || (n < 0 && errno == EIO);
        return !dead_;
    }

    int fd_;
    bool dead_;  // nothing more can come: no line, EOF or EIO
    std::string pending_;
};

// The program under test, started with a log of its own in a fresh folder.
class Standin {
public:
    // Starts the program with its stdout on a pipe and returns once the first line, the terminal's
    // path, has been read. If the program fails to start, path_ stays empty and the failure shows
    // when a Client tries to open it.
    explicit Standin(std::vector<std::string> options = {})
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char folder[] = "/tmp/standin-test-XXXXXX";
        if (!mkdtemp(folder)) throw std::runtime_error("mkdtemp failed");
        folder_ = folder;
        log_ = folder_ + "/log";
        // The program's path goes first because it serves as argv[0]; the caller's options follow
        // the log option.
        options.insert(options.begin(), {STANDIN_PROGRAM, "--log", log_});

        int out[2];
        if (::pipe(out) < 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            std::vector<char*> argv;
            // The pointers refer into the strings of options, which must stay unchanged until
            // execv.
            for (std::string& o : options) argv.push_back(o.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only if execv fails. _exit ends the child without running the exit handlers
            // it inherited from the test process.
            _exit(127);
        }
        ::close(out[1]);
        // The parent's write end is closed before this read, so a program that dies early gives
        // end of file at once instead of a wait for the timeout.
        path_ = first_line(out[0]);
        ::close(out[0]);
    }

    ~Standin()
    {
        // wait(0) reaps a program that has already exited, and only one still running is killed.
        // The test on pid_ matters: kill with 0 would signal the test's own process group, and
        // with -1 nearly every process it may signal.
        if (pid_ > 0 && wait(0) == -1) stop(SIGKILL);
        std::system(("rm -rf '" + folder_ + "'").c_str());
    }

    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }

    // The wait status once it has exited within timeout_ms, or -1.
    int wait(int timeout_ms)
    {
        // Checks before looking at the time, so a timeout of 0 still makes one attempt. After a
        // successful wait pid_ is 0, which tells the destructor that nothing is left to reap.
        for (std::int64_t end = now_ms() + timeout_ms;; usleep(10000)) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return status;
            }
            if (now_ms() >= end) return -1;
        }
    }

    int stop(int signal)
    {
        kill(pid_, signal);
        return wait(patience_ms);
    }

    // The log once it holds count events of the given word (or the patience runs out).
    std::vector<Event> log_with(std::string_view word, std::size_t count) const
    {
        std::vector<Event> events;
        // The file is read afresh every 10 ms because the program writes it concurrently. If the
        // patience runs out, the events found so far are returned, so the caller's own checks show
        // what is missing.
        for (std::int64_t end = now_ms() + patience_ms; now_ms() < end; usleep(10000)) {
            events = log();
            std::size_t seen = 0;
            for (const Event& e : events) seen += e.word == word;
            if (seen >= count) break;
        }
        return events;
    }

    std::vector<Event> log() const
    {
        std::vector<Event> events;
        std::ifstream file(log_);
        for (std::string line; std::getline(file, line);) {
            std::istringstream fields(line);
            Event e;
            // ws skips the blanks before the remainder, while getline keeps those inside it, as in
            // the quoted text of a request. A line with nothing after the word leaves rest empty.
            fields >> e.ms >> e.word >> std::ws;
            std::getline(fields, e.rest);
            events.push_back(e);
        }
        return events;
    }

private:
    static std::string first_line(int fd)
    {
        std::string line;
        char c;
        // The timeout applies to each byte, not the whole line. End of file or a timeout returns
        // what has come so far, possibly nothing.
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, patience_ms) > 0 && ::read(fd, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

    pid_t pid_ = 0;
    std::string folder_;
    std::string log_;
    std::string path_;
};

std::vector<Event> only(const std::vector<Event>& events, std::string_view word)
{
    std::vector<Event> found;
    for (const Event& e : events)
        if (e.word == word) found.push_back(e);
    return found;
}

TEST(Standin, AnswersLikeASetAndLogsEachExchange)
{
    struct Exchange {
        std::string_view request;
        std::string_view answer;
    };
    // The order matters, since each request acts on the state left by those before it: VOLM goes
    // from 20 to 35 to 60, the refused requests follow, and the next query must still read 60.
    const Exchange exchanges[] = {
        {"POWR?   \r", "1\r"},
        {"VOLM?   \r", "20\r"},
        {"VOLM35  \r", "OK\r"},
        {"VOLM?   \r", "35\r"},
        {"VOLM60  \r", "OK\r"},
        {"VOLM61  \r", "ERR\r"},   // louder than the set goes
        {"VOLM 35 \r", "ERR\r"},   // digits must come first
        {"VOLM3 5 \r", "ERR\r"},   // and be followed by blanks only
        {"VOLM    \r", "ERR\r"},   // no parameter
        {"VOLM?   \r", "60\r"},    // refused requests changed nothing
        {"IAVD8   \r", "OK\r"},
        {"IAVD0   \r", "ERR\r"},
        {"IAVD?   \r", "8\r"},
        {"MUTE1   \r", "OK\r"},
        {"MUTE?   \r", "1\r"},
        {"MUTE0   \r", "OK\r"},    // toggles
        {"MUTE?   \r", "2\r"},
        {"MUTE0   \r", "OK\r"},
        {"MUTE?   \r", "1\r"},
        {"MUTE3   \r", "ERR\r"},
        {"POWR0   \r", "OK\r"},
        {"POWR?   \r", "0\r"},
        {"POWR2   \r", "ERR\r"},
        {"TVNM?   \r", "ERR\r"},   // not a command of the set
        {"powr1   \r", "ERR\r"},   // commands are upper case
        {"POWR1\r", "ERR\r"},      // too short
        {"POWR1    \r", "ERR\r"},  // too long
        {"\r", "ERR\r"},
    };
    Standin standin;
    Client client(standin.path());
    for (const Exchange& x : exchanges) {
        SCOPED_TRACE(hex(x.request));
        client.send(x.request);
        EXPECT_EQ(client.answer(), x.answer);
    }

    // tx is the last of the three lines of an exchange, so waiting for the final tx means the
    // whole log is there: 28 exchanges give 84 lines.
    std::vector<Event> log = standin.log_with("tx", std::size(exchanges));
    ASSERT_EQ(log.size(), 3 * std::size(exchanges));
    EXPECT_EQ(log[0].word + ' ' + log[0].rest, R"(rx 504f57523f2020200d "POWR?   \r")");
    EXPECT_EQ(log[2].word + ' ' + log[2].rest, R"(tx 310d "1\r")");
    for (std::size_t i = 0; i < std::size(exchanges); ++i) {
        SCOPED_TRACE(hex(exchanges[i].request));
        const Event* e = &log[3 * i];
        // A well-formed request has 4 command bytes, 4 parameter bytes and a CR, 9 in all. The
        // word depends on the length alone: "TVNM?   \r" is logged as rx although its answer is
        // ERR.
        EXPECT_EQ(e[0].word, exchanges[i].request.size() == 9 ? "rx" : "bad");
        EXPECT_EQ(e[0].hex(), hex(exchanges[i].request));
        EXPECT_EQ(e[1].word, "line");
        EXPECT_EQ(e[1].rest, default_line);
        EXPECT_EQ(e[2].word, "tx");
        EXPECT_EQ(e[2].hex(), hex(exchanges[i].answer));
    }
    // Equal times are allowed because several lines can fall within one millisecond.
    for (std::size_t i = 1; i < log.size(); ++i) EXPECT_LE(log[i - 1].ms, log[i].ms);
}

TEST(Standin, DropsLongGarbageAndGoesOn)
{
    std::string garbage;
    // Raw mode matters here: with output processing on, the terminal could turn byte 10 into CR
    // LF, and the extra CR would end a run early.
    for (int b = 0; b < 256; ++b) garbage += char(b);
    garbage += '\r';
    Standin standin;
    Client client(standin.path());
    client.send(garbage + "POWR?   \r");
    // Bytes 0..13 end in a CR; the 242 after it lose three runs of 64 and leave 50 for the last CR.
    EXPECT_EQ(client.answer(), "ERR\r");
    // The runs of 64 are dropped without an answer, so the five bad entries give only two ERR
    // before the valid request is served.
    EXPECT_EQ(client.answer(), "ERR\r");
    EXPECT_EQ(client.answer(), "1\r");

    std::vector<Event> bad = only(standin.log_with("tx", 3), "bad");
    std::vector<std::size_t> sizes;
    std::string seen;
    for (const Event& e : bad) {
        sizes.push_back(e.hex().size() / 2);
        seen += e.hex();
    }
    // The sizes add up to 14 + 3 * 64 + 51 = 257, the 256 byte values plus the closing CR, so no
    // byte is lost from the log.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{14, 64, 64, 64, 51}));
    EXPECT_EQ(seen, hex(garbage));
}

TEST(Standin, ScriptedAnswerMayStartWithAZeroByte)
{
    Standin standin({"--answer", R"(POWR=\x00OK\r)"});
    Client client(standin.path());
    client.send("POWR?   \r");
    // The s suffix keeps the length of 4; as a plain C string the expected text would end at its
    // first byte.
    EXPECT_EQ(client.answer(), "\0OK\r"s);
    std::vector<Event> tx = only(standin.log_with("tx", 1), "tx");
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(tx[0].rest, R"(004f4b0d "\x00OK\r")");
}

TEST(Standin, DelayedAnswerHoldsBackTheNextInOrder)
{
    Standin standin({"--delay", "POWR=400"});
    Client client(standin.path());
    // Taken before sending, so the measured time includes the whole delay of 400 ms; the checks
    // ask for 350.
    std::int64_t sent = now_ms();
    client.send("POWR?   \rVOLM?   \r");
    EXPECT_EQ(client.answer(), "1\r");
    EXPECT_GE(now_ms() - sent, 350);
    EXPECT_EQ(client.answer(), "20\r");

    std::vector<Event> log = standin.log_with("tx", 2);
    std::vector<std::string> words;
    for (const Event& e : log)
        if (e.word != "line") words.push_back(e.word + ' ' + e.hex());
    // Both requests are logged before the first answer, which shows that reading goes on while a
    // reply waits for its time. The second answer still comes last, although it has no delay of
    // its own.
    EXPECT_EQ(words, (std::vector<std::string>{"rx " + hex("POWR?   \r"), "rx " + hex("VOLM?   \r"),
                                               "tx " + hex("1\r"), "tx " + hex("20\r")}));
    std::vector<Event> rx = only(log, "rx"), tx = only(log, "tx");
    ASSERT_EQ(tx.size(), 2u);
    EXPECT_GE(tx[0].ms - rx[0].ms, 350);
}

TEST(Standin, SilentCommandGetsNoAnswerWhileOthersDo)
{
    Standin standin({"--silent", "POWR"});
    Client client(standin.path());
    client.send("POWR?   \r");
    // This call has to run into its timeout, so it gets 500 ms rather than the full patience.
    EXPECT_EQ(client.answer(500), "");
    client.send("VOLM?   \r");
    // An answer to POWR that was merely late would be read here ahead of "20\r" and fail the
    // comparison.
    EXPECT_EQ(client.answer(), "20\r");
    EXPECT_EQ(only(standin.log_with("tx", 1), "tx").size(), 1u);
}

TEST(Standin, SplitAnswerComesInTwoHalves)
{
    Standin standin({"--split", "VOLM=400"});
    Client client(standin.path());
    client.send("VOLM?   \r");
    // "20\r" is 3 bytes long, and half of that rounds down to 1, so the first part is "2" alone.
    EXPECT_EQ(client.first_bytes(), "2");
    // The clock starts when the first part has been read, slightly after the pause began, so the
    // gap seen here can be a little under 400 ms.
    std::int64_t first = now_ms();
    EXPECT_EQ(client.answer(), "0\r");
    EXPECT_GE(now_ms() - first, 350);
}

TEST(Standin, FloodFillsTheLineAndServingGoesOn)
{
    const int count = 20000;  // several times what the terminal buffers
    Standin standin({"--flood", "VOLM=" + std::to_string(count)});
    Client client(standin.path());
    client.send("VOLM?   \r");
    // The program can finish writing only as this call drains the terminal, so the answer arrives
    // over many reads, all under one deadline.
    std::string flood = client.answer();
    ASSERT_EQ(flood.size(), std::size_t(count) + 1);
    for (int i = 0; i < count; ++i)
        if (flood[i] != char('0' + i % 10)) FAIL() << "byte " << i << " is " << int(flood[i]);
    EXPECT_EQ(flood.back(), '\r');
    client.send("POWR?   \r");
    EXPECT_EQ(client.answer(), "1\r");
}

TEST(Standin, HangupClosesTheLineAndExits)
{
    Standin standin({"--hangup", "POWR"});
    Client client(standin.path());
    client.send("VOLM?   \r");
    EXPECT_EQ(client.answer(), "20\r");
    client.send("POWR1   \r");
    EXPECT_TRUE(client.sees_hangup());
    // The program must have exited before the log is read: it is complete by then, so log() needs
    // no retries. A timeout gives -1, which WIFEXITED does not accept as a normal exit either.
    int status = standin.wait(patience_ms);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    std::vector<Event> log = standin.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().word, "hangup");
    // The single tx belongs to VOLM; the command that hangs up gets no answer.
    EXPECT_TRUE(only(log, "tx").size() == 1);
}

TEST(Standin, LogsTheLineSettingsEachClientLeaves)
{
    Standin standin({"--line", "2400,8N2,ixon,ixoff,crtscts"});
    {
        Client client(standin.path());
        termios t{};
        ASSERT_EQ(tcgetattr(client.fd(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), speed_t(B2400));
        EXPECT_TRUE(t.c_cflag & CSTOPB);
        EXPECT_TRUE((t.c_iflag & IXON) && (t.c_iflag & IXOFF) && (t.c_cflag & CRTSCTS));
        client.send("POWR?   \r");
        EXPECT_EQ(client.answer(), "1\r");

        // Changes the settings just read from the line instead of building new ones, so raw mode
        // and everything else stay as they were.
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        t.c_cflag &= ~(CSTOPB | CRTSCTS);
        t.c_iflag &= ~(IXON | IXOFF);
        ASSERT_EQ(tcsetattr(client.fd(), TCSANOW, &t), 0);
        // Settings are logged with each request, so the same client's second request already shows
        // the new ones.
        client.send("POWR?   \r");
        EXPECT_EQ(client.answer(), "1\r");
    }
    // The first client's settings outlast its close because the program keeps its own slave
    // descriptor open, so the third entry equals the second.
    Client next(standin.path());  // a second run of the client, after the first closed the line
    next.send("POWR?   \r");
    EXPECT_EQ(next.answer(), "1\r");

    std::vector<std::string> lines;
    for (const Event& e : only(standin.log_with("tx", 3), "line")) lines.push_back(e.rest);
    EXPECT_EQ(lines, (std::vector<std::string>{"2400 8N2 ixon=1 ixoff=1 crtscts=1", std::string(default_line),
                                               std::string(default_line)}));
}

// Wine's server opens the port as a session leader without O_NOCTTY; if that made
// the terminal its controlling one, it would be sent SIGHUP when the set hangs up.
TEST(Standin, NoOtherSessionTakesTheTerminal)
{
    Standin standin;
    pid_t child = fork();
    if (child == 0) {
        // A freshly forked child leads no process group, so setsid succeeds and leaves it without
        // a controlling terminal, ready to acquire one.
        setsid();
        int fd = ::open(standin.path().c_str(), O_RDWR);
        // /dev/tty opens only for a process that has a controlling terminal, so success means the
        // slave opens and /dev/tty does not. _exit keeps the child from running the destructor of
        // standin, which would kill the program and delete its folder.
        _exit(fd >= 0 && ::open("/dev/tty", O_RDWR) < 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the terminal became the child's controlling one";
}

TEST(Standin, LinksTheTerminalAndStopsCleanlyOnSignals)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        char folder[] = "/tmp/standin-link-XXXXXX";
        ASSERT_TRUE(mkdtemp(folder));
        std::string link = folder + "/com1"s;
        // The link points nowhere, so the test passes only if the program replaces an existing
        // link.
        ASSERT_EQ(symlink("/nonexistent", link.c_str()), 0);  // a stale link from an earlier run
        {
            Standin standin({"--link", link});
            // readlink adds no terminating zero; the zeroed array and the size reduced by one make
            // sure that one follows.
            char target[256] = {};
            ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
            EXPECT_EQ(target, standin.path());
            // Stops the program while standin is in scope, so the exit status comes from the
            // tested signal and not from the destructor's SIGKILL.
            int status = standin.stop(signal);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        }
        std::system(("rm -rf '"s + folder + "'").c_str());
    }
}

} // namespace
