#ifndef KANRIX_DEVICE_PORT_PATH_H
#define KANRIX_DEVICE_PORT_PATH_H

#include <cstddef>

/// Room for a device path, terminating zero included (MAX_PATH).
constexpr std::size_t kDevicePathSize = 260;

/// Writes the device path of the serial port `portName` into `path`: COM3
/// becomes \\.\COM3, and \\.\COM3 stays as it is. Returns false, writing
/// nothing useful, for any other name, for one too long for the path, and
/// for one that would reach past the port into a file path.
bool MakeDevicePath(const char* portName, char (&path)[kDevicePathSize]);

#endif
