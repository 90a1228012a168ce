#pragma once
// Reading the town description: the "Building" and "People" entries under the root "Town".
#include <string>

class TiXmlDocument;
class TiXmlElement;

// The first child of the document's "Town" element with this tag whose "id" equals name byte for
// byte; null when the document, the root or such an entry is missing. Entries without an "id" are
// skipped.
TiXmlElement* FindTownEntry(TiXmlDocument* document, const char* tag, const std::string& name);

// The entry of the Town singleton's document (null before the Town exists).
TiXmlElement* FindTownEntry(const char* tag, const std::string& name);

// The text content of the first child element with this tag, "" when absent.
std::string TownChildText(const TiXmlElement* parent, const char* tag);
// The integer attribute of the first child with this tag; value unchanged when the child or the
// attribute is missing or the attribute is not a number. Null parent: value unchanged.
void TownChildInt(const TiXmlElement* parent, const char* tag, const char* attribute, int* value);
// The string attribute of the first child with this tag, "" when absent.
std::string TownChildAttribute(const TiXmlElement* parent, const char* tag, const char* attribute);
