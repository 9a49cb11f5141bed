// Scripted misbehaviour, so tests can see how a client copes with a set that
// is slow, silent, chatty or goes away.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// How to answer one command instead of the set's own way.
struct Script {
    std::optional<std::string> answer;  // sent instead of the set's answer
    int delay_ms = 0;                   // before the first byte of the answer
    std::optional<int> split_ms;        // pause after the first half of the answer
    bool silent = false;                // no answer at all
    bool hangup = false;                // close the line instead of answering
};

class Scripts {
public:
    // Takes one of --answer CMD=TEXT, --delay CMD=MS, --silent CMD,
    // --split CMD=MS, --flood CMD=N, --hangup CMD.
    // Returns false for any other option; throws std::runtime_error on a bad argument.
    bool take(std::string_view option, std::string_view argument);

    // The script for a command as it appears in a request, blanks and all; null if none.
    const Script* find(std::string_view command) const;

private:
    std::map<std::string, Script, std::less<>> scripts_;
};
