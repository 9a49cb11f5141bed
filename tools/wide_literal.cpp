// Turns a UTF-8 text file into one wide string literal for a resource script,
// every UTF-16 code unit written as \xNNNN: windres reads UTF-8 inside L"..."
// byte by byte, so the characters have to reach it as escapes.
// Usage: wide_literal IN.txt OUT.rci   (one final line feed of IN is dropped)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<char32_t> DecodeUtf8(const std::string& bytes)
{
    std::vector<char32_t> text;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char lead = bytes[i];
        const int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2
                        : (lead >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + extra >= bytes.size()) {
            throw std::runtime_error("not UTF-8 at byte " + std::to_string(i));
        }
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = bytes[i + k];
            if ((next & 0xC0) != 0x80) {
                throw std::runtime_error("not UTF-8 at byte " + std::to_string(i + k));
            }
            code = (code << 6) | (next & 0x3F);
        }
        text.push_back(code);
        i += extra + 1;
    }
    return text;
}

std::string WideLiteral(const std::vector<char32_t>& text)
{
    std::string literal = "L\"";
    char unit[12];
    auto put = [&](unsigned value) {
        std::snprintf(unit, sizeof unit, "\\x%04x", value);
        literal += unit;
    };
    for (char32_t code : text) {
        if (code >= 0x10000) {
            code -= 0x10000;
            put(0xD800 + (code >> 10));
            put(0xDC00 + (code & 0x3FF));
        } else {
            put(code);
        }
    }
    return literal + "\"\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: wide_literal IN.txt OUT.rci\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            throw std::runtime_error(std::string("cannot read ") + argv[1]);
        }
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!bytes.empty() && bytes.back() == '\n') {
            bytes.pop_back();
        }
        std::ofstream out(argv[2], std::ios::binary);
        out << WideLiteral(DecodeUtf8(bytes));
        if (!out) {
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
        }
    } catch (const std::exception& failure) {
        std::cerr << "wide_literal: " << failure.what() << '\n';
        return 1;
    }
    return 0;
}
