// The commands the set understands and the state they change.
#pragma once

#include <map>
#include <string>
#include <string_view>

class Vocabulary {
public:
    Vocabulary();

    // The set's answer to one request, given the four command bytes and the
    // four parameter bytes as they came: "OK\r", "ERR\r", or for the query
    // parameter "?   " the current value, e.g. "20\r".
    std::string answer(std::string_view command, std::string_view parameter);

private:
    std::map<std::string, int, std::less<>> values_;
};
