/*
 * Creates a pseudo-terminal, holds both ends open and translates line settings to and from
 * termios. The constructor writes the wanted settings to the slave through apply, and line reads
 * back whatever a client has left there since. Parsing, applying and reading back share the speeds
 * table, so a new entry works in all three. hang_up releases both ends, whether construction
 * fails, the owner asks or the object dies.
 */
#include "terminal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

struct Speed {
    unsigned bits;
    speed_t code;
};

constexpr Speed speeds[] = {
    {110, B110},     {300, B300},     {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},   {9600, B9600},   {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400},
};

constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};

// Reads errno, so it has to be called before anything else can change it.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

[[noreturn]] void bad_settings(std::string_view text)
{
    throw std::runtime_error("bad line settings \"" + std::string(text) +
                             "\", expected e.g. 2400,7E2,ixon,ixoff,crtscts");
}

void apply(const LineSettings& line, termios& t)
{
    // A speed missing from the table, such as the 0 that line can return, is applied as 9600.
    speed_t code = B9600;
    for (const Speed& s : speeds)
        if (s.bits == line.speed) code = s.code;
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);

    // Sizes and parities are bit patterns that get OR-ed in below, so bits left from the old
    // settings would mix with the new ones.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // The index needs a size of 5 to 8: 7 picks sizes[2], CS7.
    t.c_cflag |= sizes[line.size - 5];
    if (line.parity != 'N') t.c_cflag |= PARENB;
    // With CMSPAR set, PARODD no longer means odd but picks mark over space.
    if (line.parity == 'O' || line.parity == 'M') t.c_cflag |= PARODD;
    if (line.parity == 'M' || line.parity == 'S') t.c_cflag |= CMSPAR;
    if (line.stop == 2) t.c_cflag |= CSTOPB;
    if (line.crtscts) t.c_cflag |= CRTSCTS;

    t.c_iflag &= ~(IXON | IXOFF);
    if (line.ixon) t.c_iflag |= IXON;
    if (line.ixoff) t.c_iflag |= IXOFF;
}

} // namespace

LineSettings parse_line_settings(std::string_view text)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        std::size_t comma = text.find(',', start);
        // At the last field comma is npos; the count is then larger than what remains, and substr
        // stops at the end of the text.
        fields.push_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (fields.size() < 2) bad_settings(text);

    LineSettings line;
    line.speed = 0;
    // Compares text, not numbers, so "09600" or "9600 " leaves the speed at 0 and is refused
    // below.
    for (const Speed& s : speeds)
        if (fields[0] == std::to_string(s.bits)) line.speed = s.bits;

    std::string_view frame = fields[1];
    if (line.speed == 0 || frame.size() != 3 || frame[0] < '5' || frame[0] > '8' ||
        std::string_view("NEOMS").find(frame[1]) == std::string_view::npos || (frame[2] != '1' && frame[2] != '2'))
        bad_settings(text);
    line.size = frame[0] - '0';
    line.parity = frame[1];
    line.stop = frame[2] - '0';

    for (std::size_t i = 2; i < fields.size(); ++i) {
        if (fields[i] == "ixon") line.ixon = true;
        else if (fields[i] == "ixoff") line.ixoff = true;
        else if (fields[i] == "crtscts") line.crtscts = true;
        else bad_settings(text);
    }
    return line;
}

std::string describe(const LineSettings& line)
{
    return std::to_string(line.speed) + ' ' + std::to_string(line.size) + line.parity + std::to_string(line.stop) +
           " ixon=" + (line.ixon ? '1' : '0') + " ixoff=" + (line.ixoff ? '1' : '0') +
           " crtscts=" + (line.crtscts ? '1' : '0');
}

Terminal::Terminal(const LineSettings& line)
{
    // A constructor that throws gets no destructor call, so the descriptors opened so far must be
    // closed here.
    try {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0) fail("posix_openpt");
        if (grantpt(master_) < 0) fail("grantpt");
        if (unlockpt(master_) < 0) fail("unlockpt");
        const char* name = ptsname(master_);
        if (!name) fail("ptsname");
        // Copied because ptsname returns a static buffer that a later call may overwrite.
        slave_path_ = name;
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) fail("cannot open " + slave_path_);
        // Wine's server opens a serial port as a session leader without O_NOCTTY,
        // so it would take the terminal as its controlling terminal, be sent SIGHUP
        // when we hang up, and dump its state to the client's stderr. A terminal has
        // one controlling session at most: take it first, in a session of our own.
        // setsid fails for a process group leader (a shell job); then go on without.
        if (setsid() >= 0) ioctl(slave_, TIOCSCTTY, 0);

        termios t{};
        if (tcgetattr(slave_, &t) < 0) fail("tcgetattr");
        // Has to come before apply: cfmakeraw sets 8 data bits and clears parity and IXON, which
        // would undo the requested settings.
        cfmakeraw(&t);
        apply(line, t);
        if (tcsetattr(slave_, TCSANOW, &t) < 0) fail("tcsetattr");

        int flags = fcntl(master_, F_GETFL);
        if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) < 0) fail("fcntl");
        fcntl(master_, F_SETFD, FD_CLOEXEC);
    } catch (...) {
        hang_up();
        throw;
    }
}

Terminal::~Terminal()
{
    hang_up();
}

LineSettings Terminal::line() const
{
    termios t{};
    if (tcgetattr(slave_, &t) < 0) fail("tcgetattr");
    LineSettings line;
    line.speed = 0;
    for (const Speed& s : speeds)
        if (s.code == cfgetospeed(&t)) line.speed = s.bits;
    for (int size = 5; size <= 8; ++size)
        if ((t.c_cflag & CSIZE) == sizes[size - 5]) line.size = size;
    bool odd = t.c_cflag & PARODD;
    // PARODD and CMSPAR count only while PARENB is set. 7E2 has PARENB alone of the three, which
    // reads back as 'E'.
    if (!(t.c_cflag & PARENB)) line.parity = 'N';
    else if (t.c_cflag & CMSPAR) line.parity = odd ? 'M' : 'S';
    else line.parity = odd ? 'O' : 'E';
    line.stop = (t.c_cflag & CSTOPB) ? 2 : 1;
    line.ixon = t.c_iflag & IXON;
    line.ixoff = t.c_iflag & IXOFF;
    line.crtscts = t.c_cflag & CRTSCTS;
    return line;
}

void Terminal::hang_up()
{
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    // The -1 makes a second call do nothing, as when the destructor follows an explicit hang-up;
    // otherwise it could close a descriptor number reused elsewhere.
    slave_ = master_ = -1;
}
