/*
 * Reads the children of a settings element into typed property tables and a map of rectangles,
 * with the tag choosing the parser. The number parsers skip leading white space, read as far as
 * the number goes and ignore what follows. An int or float that does not parse is skipped, so the
 * property keeps what it had, while a bad or missing rectangle attribute counts as 0.
 */
#include "game/SettingsFile.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include <tinyxml.h>

#include "files/Utilities.h"
#include "platform/Text.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipSpaces(const char* p)
{
    while (IsSpace(*p))
        ++p;
    return p;
}


int32_t IntAttribute(const TiXmlElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    int32_t value = 0;
    if (!text || !ParseSettingsInt(text, value))
        return 0;
    return value;
}

}  // namespace

// The match is exact, without trimming or case folding; an empty text is false.
bool ParseSettingsBool(const std::string& text)
{
    if (text == "true" || text == "TRUE")
        return true;
    if (text == "false" || text == "FALSE" || text == "0")
        return false;
    return !text.empty();  // "1" and every other word are true
}

bool ParseSettingsInt(const std::string& text, int32_t& value)
{
    const char* p = SkipSpaces(text.c_str());
    bool negative = false;
    // The sign is consumed here, so a second one fails the digit test below.
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!IsDigit(*p))
        return false;
    int64_t magnitude = 0;
    // The negative limit is one larger, 2147483648, which is why the magnitude is held in 64 bits.
    const int64_t limit = negative ? -int64_t(std::numeric_limits<int32_t>::min())
                                   : int64_t(std::numeric_limits<int32_t>::max());
    for (; IsDigit(*p); ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        // Clamping after each digit saturates long input and keeps the next multiplication from
        // overflowing: 99999999999 gives 2147483647.
        if (magnitude > limit)
            magnitude = limit;
    }
    value = int32_t(negative ? -magnitude : magnitude);
    return true;
}

bool ParseSettingsDouble(const std::string& text, double& value)
{
    const char* p = SkipSpaces(text.c_str());
    // std::from_chars does not accept a leading plus, so it is skipped, but only before a digit or
    // a point; "+-5" is still rejected.
    if (*p == '+' && (IsDigit(p[1]) || p[1] == '.'))
        ++p;
    const char* digits = *p == '-' ? p + 1 : p;
    // Demanding a digit first keeps out "inf" and "nan", which std::from_chars would accept.
    if (!IsDigit(*digits) && !(*digits == '.' && IsDigit(digits[1])))
        return false;
    const char* end = text.c_str() + text.size();
    double parsed = 0.0;
    const auto result = std::from_chars(p, end, parsed, std::chars_format::general);
    // An out-of-range number such as 1e999 also ends here, with value untouched.
    if (result.ec != std::errc())
        return false;
    value = parsed;
    return true;
}

uint32_t ParseSettingsHex(const std::string& text)
{
    const char* p = SkipSpaces(text.c_str());
    // The prefix is skipped only when a hex digit follows; a bare "0x" is read as the digit 0.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && plat::HexDigitValue(p[2]) >= 0)
        p += 2;
    uint64_t value = 0;
    for (int digit; (digit = plat::HexDigitValue(*p)) >= 0; ++p) {
        value = value * 16 + uint64_t(digit);
        // Saturates at 32 bits, so any number of digits stays within the 64-bit value.
        if (value > 0xFFFFFFFFu)
            value = 0xFFFFFFFFu;
    }
    return uint32_t(value);
}

void ReadSettingsDocument(const TiXmlDocument& document, Vrim::PropertyTables& tables,
                          std::map<std::string, Vrim::Rect>& rects)
{
    const TiXmlElement* root = document.FirstChildElement("settings");
    if (!root)
        return;
    for (const TiXmlElement* entry = root->FirstChildElement(); entry;
         entry = entry->NextSiblingElement()) {
        const std::string tag = entry->ValueStr();
        const char* name = entry->Attribute("name");
        if (!name)
            continue;
        if (tag == "rect" || tag == "position") {
            // Assignment through the map's index lets a later entry with the same name replace an
            // earlier one.
            rects[name] = Vrim::Rect(IntAttribute(*entry, "x"), IntAttribute(*entry, "y"),
                                     IntAttribute(*entry, "width"), IntAttribute(*entry, "height"));
            continue;
        }
        const char* text = entry->Attribute("val");
        if (!text)
            continue;
        if (tag == "int") {
            int32_t value = 0;
            if (ParseSettingsInt(text, value))
                tables.SetIntProperty(name, value);
        } else if (tag == "float") {
            double value = 0.0;
            if (ParseSettingsDouble(text, value))
                tables.SetDoubleProperty(name, value);
        } else if (tag == "string") {
            tables.SetStringProperty(name, WidenText(text));
        } else if (tag == "bool") {
            tables.SetBoolProperty(name, ParseSettingsBool(text));
        } else if (tag == "hex") {
            // The 32 bits are kept as a signed value: FFFFFFFF is stored as -1.
            tables.SetIntProperty(name, int32_t(ParseSettingsHex(text)));
        }
    }
}
