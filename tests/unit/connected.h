// A fixture with the fake OS and a connection whose port is open and set up,
// ready for one exchange after another.
#ifndef KANRIX_TESTS_UNIT_CONNECTED_H
#define KANRIX_TESTS_UNIT_CONNECTED_H

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "device/aquos.h"
#include "fake_os.h"

class Connected : public ::testing::Test {
protected:
    void SetUp() override
    {
        aquos = std::make_unique<AQUOS>("COM1");
        aquos->SetupPort();
        fake.calls.clear();
        fake.now = 0;
    }

    // Runs one exchange; returns the text thrown, or "" when none was.
    std::string Send(const char* command, const char* parameter)
    {
        try {
            aquos->SendCommand(command, parameter);
        } catch (const std::exception& failure) {
            return failure.what();
        }
        return "";
    }

    FakeOs fake;
    std::unique_ptr<AQUOS> aquos;
};

#endif
