#include "vocabulary.h"

#include <optional>

namespace {

int set_to(int, int parameter)
{
    return parameter;
}

// MUTE 0 flips between on (1) and off (2); a query reads back 1 or 2.
int mute(int now, int parameter)
{
    return parameter != 0 ? parameter : now == 1 ? 2 : 1;
}

struct Command {
    std::string_view name;
    int lowest;   // lowest parameter accepted
    int highest;  // highest parameter accepted
    int initial;  // value when the set is switched on
    int (*apply)(int now, int parameter);
};

constexpr Command commands[] = {
    // name  lowest highest initial apply
    {"POWR", 0,     1,      1,      set_to},  // 0 standby, 1 on
    {"VOLM", 0,     60,     20,     set_to},  // volume
    {"IAVD", 1,     8,      1,      set_to},  // input
    {"MUTE", 0,     2,      2,      mute},    // 0 toggle, 1 on, 2 off
};

constexpr std::string_view query = "?   ";

// Digits from the first byte on, then blanks only ("35  "); anything else is no number.
std::optional<int> number(std::string_view parameter)
{
    std::size_t digits = 0;
    int value = 0;
    for (; digits < parameter.size() && parameter[digits] >= '0' && parameter[digits] <= '9'; ++digits)
        value = value * 10 + (parameter[digits] - '0');
    if (digits == 0 || parameter.find_first_not_of(' ', digits) != std::string_view::npos) return std::nullopt;
    return value;
}

} // namespace

Vocabulary::Vocabulary()
{
    for (const Command& c : commands) values_.emplace(c.name, c.initial);
}

std::string Vocabulary::answer(std::string_view command, std::string_view parameter)
{
    for (const Command& c : commands) {
        if (c.name != command) continue;
        int& value = values_.find(c.name)->second;
        if (parameter == query) return std::to_string(value) + '\r';
        std::optional<int> n = number(parameter);
        if (!n || *n < c.lowest || *n > c.highest) return "ERR\r";
        value = c.apply(value, *n);
        return "OK\r";
    }
    return "ERR\r";
}
