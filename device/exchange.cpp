// One exchange with the set: the request frame, the wait for the answer and
// its judgement.
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/aquos.h"
#include "texts/texts.h"

namespace {

// Request: command field, parameter field, carriage return.
constexpr std::size_t kFieldWidth = 4;
constexpr std::size_t kParameterOffset = kFieldWidth;
constexpr std::size_t kRequestSize = 2 * kFieldWidth + 1;

// The receive queue is polled after sleeps of 50, 100, ... 500 ms.
constexpr std::uint32_t kPollStepMs = 50;
constexpr std::uint32_t kPollLimitMs = 500;

bool IsBlankParameter(const char* parameter, std::size_t length)
{
    return length == 0 || (length == 1 && parameter[0] == '-');
}

}  // namespace

void AQUOS::SendCommand(const char* command, const char* parameter)
{
    if (command == nullptr) {
        throw std::runtime_error(texts::kNoCommand);
    }
    const std::size_t commandLength = std::strlen(command);
    if (commandLength > kFieldWidth) {
        throw std::runtime_error(std::string(texts::kCommandTooLong) + command);
    }

    char request[kRequestSize + 1];
    std::memset(request, ' ', kRequestSize - 1);
    request[kRequestSize - 1] = '\r';
    request[kRequestSize] = '\0';
    std::memcpy(request, command, commandLength);
    // Only the command is in the buffer yet: the parameter keeps its case.
    os::UpperCase(request);

    if (parameter != nullptr) {
        const std::size_t parameterLength = std::strlen(parameter);
        if (parameterLength > kFieldWidth) {
            throw std::runtime_error(std::string(texts::kParameterTooLong) + parameter);
        }
        if (!IsBlankParameter(parameter, parameterLength)) {
            std::memcpy(request + kParameterOffset, parameter, parameterLength);
        }
    }

    // Whatever is left of an earlier answer must not pass for this one.
    os::PurgePort(port_);
    std::uint32_t sent = 0;
    while (sent < kRequestSize) {
        std::uint32_t written = 0;
        // A write that makes no progress would otherwise be repeated forever.
        if (!os::WritePort(port_, request + sent, kRequestSize - sent, &written) || written == 0) {
            throw std::runtime_error(texts::kSendFailed);
        }
        sent += written;
    }
    os::FlushPort(port_);
    ReceiveResponse();
}

std::uint32_t AQUOS::WaitForInput()
{
    std::uint32_t waiting = 0;
    for (std::uint32_t delay = 0; delay < kPollLimitMs;) {
        if (!os::GetInputCount(port_, &waiting)) {
            throw std::runtime_error(texts::kStatusFailed);
        }
        // The sleep follows every count, so that more of an answer that has
        // begun to arrive is there by the time it is read.
        delay += kPollStepMs;
        os::Sleep(delay);
        if (waiting != 0) {
            break;
        }
    }
    return waiting;
}

void AQUOS::ReceiveResponse()
{
    const std::uint32_t count = WaitForInput();
    if (count == 0) {
        return;
    }
    // Only the bytes counted are read; the rest go with the next purge.
    std::vector<char> answer(count + std::size_t{1}, '\0');
    std::uint32_t received = 0;
    while (received < count) {
        std::uint32_t got = 0;
        if (!os::ReadPort(port_, answer.data() + received, count - received, &got)) {
            throw std::runtime_error(texts::kReceiveFailed);
        }
        if (got == 0) {
            break;
        }
        received += got;
    }

    // The answer is a text; a zero byte ends it.
    const char* text = answer.data();
    if (os::HasLetter(text, 'O') || os::HasLetter(text, 'K')) {
        return;
    }
    if (os::HasLetter(text, 'E') || os::HasLetter(text, 'R')) {
        throw std::runtime_error(texts::kCommandFailed);
    }
    os::ShowBox(text, texts::kAnswerCaption, os::kBoxForeground);
}
