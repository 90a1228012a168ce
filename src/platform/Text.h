#pragma once
#include <string>
#include <string_view>

// Text is 8-bit Latin-1 inside the program; UTF-8 only at the platform boundary.
namespace plat {

std::string Latin1ToUtf8(std::string_view latin1);

// Code points above 255 and malformed sequences become the replacement character.
std::string Utf8ToLatin1(std::string_view utf8, char replacement = '?');

// The upper case of a Latin-1 letter (accented ones included: é gives É); other characters as they are.
constexpr char Latin1Upper(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7))
        return static_cast<char>(u - 0x20);
    return c;
}

// The value of one hexadecimal digit, either case; -1 for any other character.
constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace plat
