#include "device/port_path.h"

#include <cstring>

#include "os/os.h"

namespace {

constexpr char kComPrefix[] = "COM";
constexpr char kDeviceComPrefix[] = "\\\\.\\COM";
constexpr char kDevicePrefix[] = "\\\\.\\";

}  // namespace

bool MakeDevicePath(const char* portName, char (&path)[kDevicePathSize])
{
    const char* number;
    const char* prefix;
    if (os::HasPrefix(portName, kComPrefix, sizeof kComPrefix - 1)) {
        // Prefixed with \\.\ so that ports above COM9 open too.
        number = portName + sizeof kComPrefix - 1;
        prefix = kDevicePrefix;
    } else if (os::HasPrefix(portName, kDeviceComPrefix, sizeof kDeviceComPrefix - 1)) {
        number = portName + sizeof kDeviceComPrefix - 1;
        prefix = "";
    } else {
        return false;
    }
    // A separator after the name would turn the device into a file path.
    if (std::strpbrk(number, "\\/") != nullptr) {
        return false;
    }
    if (std::strlen(prefix) + std::strlen(portName) >= kDevicePathSize) {
        return false;
    }
    std::strcpy(path, prefix);
    std::strcat(path, portName);
    return true;
}
