#pragma once
// The game's settings file: typed name and value pairs under the root "settings".
#include <map>
#include <string>

#include "files/PropertyTables.h"
#include "graphics/Rect.h"

class TiXmlDocument;

// Stores every entry of the document into the tables and the rectangle map, in document order;
// a later entry of the same type and name replaces the earlier one.
void ReadSettingsDocument(const TiXmlDocument& document, Vrim::PropertyTables& tables,
                          std::map<std::string, Vrim::Rect>& rects);

// The value words of the entries.
bool ParseSettingsBool(const std::string& text);
// Leading decimal digits with an optional sign; false when the text does not begin with a number.
// Values beyond the int range stop at its limits.
bool ParseSettingsInt(const std::string& text, int32_t& value);
bool ParseSettingsDouble(const std::string& text, double& value);
// Hexadecimal digits after an optional "0x"; 0 without any, the largest value past 32 bits.
uint32_t ParseSettingsHex(const std::string& text);
