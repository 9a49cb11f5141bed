/*
 * Turns raw bytes into readable text, as plain hex pairs or with C escapes, and turns escaped text
 * back into bytes. Both writers share append_hex for their digits, while unescaped reads digits
 * through hex_value and throws on malformed input. No state is kept between calls.
 */
#include "escape.h"

#include <stdexcept>

namespace {

const char digits[] = "0123456789abcdef";

void append_hex(std::string& out, unsigned char byte)
{
    // High half first: 0x4f gives index 4, then 15, hence "4f".
    out += digits[byte >> 4];
    out += digits[byte & 0xf];
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string hex(std::string_view bytes)
{
    std::string out;
    // Taking each byte as unsigned char keeps values from 0x80 up from becoming negative table
    // indexes.
    for (unsigned char byte : bytes) append_hex(out, byte);
    return out;
}

std::string escaped(std::string_view bytes)
{
    std::string out;
    for (unsigned char byte : bytes) {
        switch (byte) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
            if (byte >= 0x20 && byte < 0x7f) {
                out += static_cast<char>(byte);
            } else {
                out += "\\x";
                append_hex(out, byte);
            }
        }
    }
    return out;
}

std::string unescaped(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps onto the character after the backslash, which must exist before the switch reads
        // it.
        if (++i == text.size()) throw std::runtime_error("a lone \\ ends \"" + std::string(text) + "\"");
        switch (text[i]) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            // A digit past the end counts as -1, the same as a character that is no hex digit, so
            // one test covers both.
            int high = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
            int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
            if (high < 0 || low < 0) throw std::runtime_error("\\x needs two hex digits in \"" + std::string(text) + "\"");
            // For \x0d this is 0 * 16 + 13, a carriage return. i then rests on the last digit, and
            // the loop steps past it.
            out += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            throw std::runtime_error(std::string("unknown escape \\") + text[i] + " in \"" + std::string(text) + "\"");
        }
    }
    return out;
}
