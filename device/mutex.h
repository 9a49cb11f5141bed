#ifndef KANRIX_DEVICE_MUTEX_H
#define KANRIX_DEVICE_MUTEX_H

#include "os/os.h"

/// Holds a named lock for as long as it lives.
class Mutex {
public:
    /// Creates or opens the lock `name` and waits, without limit, until this
    /// process owns it. If the lock cannot be created, holds nothing.
    explicit Mutex(const char* name);
    /// Releases and closes the lock.
    virtual ~Mutex();

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

private:
    os::Handle handle_;
};

#endif
