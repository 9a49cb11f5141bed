#include "device/mutex.h"

Mutex::Mutex(const char* name) : handle_(os::CreateLock(name))
{
    // Without a lock the run goes on unserialised rather than not at all.
    if (handle_ != nullptr) {
        os::WaitForLock(handle_);
    }
}

Mutex::~Mutex()
{
    if (handle_ != nullptr) {
        os::ReleaseLock(handle_);
        os::CloseLock(handle_);
    }
}
