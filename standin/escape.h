// Byte strings as the log shows them, and C escapes in option arguments.
#pragma once

#include <string>
#include <string_view>

// "OK\r" -> "4f4b0d"
std::string hex(std::string_view bytes);

// "OK\r" -> "OK\\r": printable ASCII as is, the rest as C escapes.
std::string escaped(std::string_view bytes);

// Undoes \r \n \t \\ and \xHH; throws std::runtime_error on any other escape.
std::string unescaped(std::string_view text);
