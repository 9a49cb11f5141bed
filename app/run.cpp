/*
 * Turns the argument list into one session with the port and the outcome into an exit code. Run
 * settles the cases that need no port, then builds the AQUOS object and hands it to Drive, which
 * sets up the line before the first pair goes out. Exceptions caught in either end in
 * ReportFailure.
 */
#include "app/run.h"

#include <exception>

#include "device/aquos.h"
#include "os/os.h"
#include "resources/resource_ids.h"
#include "texts/texts.h"

namespace {

enum ExitCode {
    kSuccess = 0,
    kTooFewArguments = 1,
    kNotConnected = 2,
    kFailed = 3,
    kUnexpected = 4,
};

constexpr int kUsageBufferSize = 1024;
constexpr int kFirstCommand = 2;
constexpr std::uint32_t kPauseBetweenPairsMs = 200;

void Show(const char* text, unsigned icon)
{
    os::ShowBox(text, texts::kCaption, os::kBoxForeground | icon);
}

// Called from a handler: shows the failure being handled.
int ReportFailure()
{
    // The bare throw raises the current exception again so that its type picks the branch; with
    // none in flight it would end in std::terminate.
    try {
        throw;
    } catch (const std::exception& failure) {
        Show(failure.what(), os::kBoxWarning);
        return kFailed;
    } catch (...) {
        Show(texts::kUnknownError, os::kBoxError);
        return kUnexpected;
    }
}

// The box is shown while the port is still open and the lock still held.
int Drive(AQUOS& aquos, int argc, char** argv)
{
    if (aquos.Port() == nullptr) {
        Show(texts::kNotConnected, os::kBoxWarning);
        return kNotConnected;
    }
    try {
        aquos.SetupPort();
        for (int i = kFirstCommand; i < argc; i += 2) {
            if (i > kFirstCommand) {
                os::Sleep(kPauseBetweenPairsMs);
            }
            // With argc 5, i = 2 sends argv[2] with argv[3], then i = 4 sends argv[4] with null,
            // since index 5 is past the arguments.
            aquos.SendCommand(argv[i], i + 1 < argc ? argv[i + 1] : nullptr);
        }
        return kSuccess;
    } catch (...) {
        return ReportFailure();
    }
}

}  // namespace

int Run(void* instance, int argc, char** argv)
{
    if (argc == 1) {
        char usage[kUsageBufferSize] = {};
        os::LoadText(instance, IDS_USAGE, usage, kUsageBufferSize);
        Show(usage, os::kBoxInformation);
        return kSuccess;
    }
    if (argc < 3) {
        Show(texts::kTooFewArguments, os::kBoxWarning);
        return kTooFewArguments;
    }
    try {
        AQUOS aquos(argv[1]);
        return Drive(aquos, argc, argv);
    } catch (...) {
        // Only taking the lock can fail here, before anything is held.
        return ReportFailure();
    }
}
