#pragma once
#include <string>
#include <string_view>

// Text is 8-bit Latin-1 inside the program; UTF-8 only at the platform boundary.
namespace plat {

std::string Latin1ToUtf8(std::string_view latin1);

// Code points above 255 and malformed sequences become the replacement character.
std::string Utf8ToLatin1(std::string_view utf8, char replacement = '?');

}  // namespace plat
