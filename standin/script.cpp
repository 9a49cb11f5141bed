/*
 * Collects command-line options into one record per command, for lookup when a request arrives.
 * take and find trim blanks from the command in the same way, so padding cannot make a lookup
 * miss. Options for one command add up in its record, but --answer and --flood fill the same
 * field, so the later one wins.
 */
#include "script.h"

#include "escape.h"

#include <charconv>
#include <stdexcept>

namespace {

std::string_view trimmed(std::string_view s)
{
    std::size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

int whole_number(std::string_view text)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit, so "12x" fails the end check; a value too large for
    // int sets error.
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || text.empty())
        throw std::runtime_error("not a number: \"" + std::string(text) + "\"");
    return value;
}

// N digits '0'..'9' over and over, then a CR.
std::string flood(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += char('0' + i % 10);
    return text + '\r';
}

} // namespace

bool Scripts::take(std::string_view option, std::string_view argument)
{
    if (option == "--silent" || option == "--hangup") {
        std::string_view command = trimmed(argument);
        if (command.empty()) throw std::runtime_error(std::string(option) + " needs a command");
        Script& script = scripts_[std::string(command)];
        (option == "--silent" ? script.silent : script.hangup) = true;
        return true;
    }
    if (option != "--answer" && option != "--delay" && option != "--split" && option != "--flood") return false;

    std::size_t equals = argument.find('=');
    // Without a '=', equals is npos and substr takes the whole argument, so this is well defined
    // before the check below.
    std::string_view command = trimmed(argument.substr(0, equals));
    if (equals == std::string_view::npos || command.empty())
        throw std::runtime_error(std::string(option) + " needs CMD=VALUE, got \"" + std::string(argument) + "\"");
    // Only the first '=' separates: the value may hold more of them, and its blanks are kept.
    std::string_view value = argument.substr(equals + 1);
    Script& script = scripts_[std::string(command)];
    if (option == "--answer") script.answer = unescaped(value);
    else if (option == "--delay") script.delay_ms = whole_number(value);
    else if (option == "--split") script.split_ms = whole_number(value);
    else script.answer = flood(whole_number(value));
    return true;
}

const Script* Scripts::find(std::string_view command) const
{
    auto it = scripts_.find(trimmed(command));
    return it == scripts_.end() ? nullptr : &it->second;
}
