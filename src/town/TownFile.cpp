/*
 * Finds entries in the town's XML and reads single values from their children. A lookup returns
 * null when something is missing, and the readers accept a null parent, so callers can chain them
 * without checks of their own.
 */
#include "town/TownFile.h"

#include <tinyxml.h>

#include "town/Town.h"

TiXmlElement* FindTownEntry(TiXmlDocument* document, const char* tag, const std::string& name)
{
    if (!document)
        return nullptr;
    TiXmlElement* root = document->FirstChildElement("Town");
    if (!root)
        return nullptr;
    for (TiXmlElement* entry = root->FirstChildElement(tag); entry; entry = entry->NextSiblingElement(tag)) {
        // A null pointer means the attribute is absent, so it has to be tested before the string
        // is compared.
        const std::string* id = entry->Attribute(std::string("id"));
        if (id && *id == name)
            return entry;
    }
    return nullptr;
}

TiXmlElement* FindTownEntry(const char* tag, const std::string& name)
{
    Town* town = Town::PeekInstance();
    return town ? FindTownEntry(town->GetDocument(), tag, name) : nullptr;
}

std::string TownChildText(const TiXmlElement* parent, const char* tag)
{
    const TiXmlElement* child = parent ? parent->FirstChildElement(tag) : nullptr;
    // GetText returns null for an empty element, and a std::string must not be built from null.
    const char* text = child ? child->GetText() : nullptr;
    return text ? std::string(text) : std::string();
}

void TownChildInt(const TiXmlElement* parent, const char* tag, const char* attribute, int* value)
{
    const TiXmlElement* child = parent ? parent->FirstChildElement(tag) : nullptr;
    // A failed query does not write to value, which is how a field such as TownMan::mLevelGold
    // keeps its -1.
    if (child)
        child->QueryIntAttribute(attribute, value);
}

std::string TownChildAttribute(const TiXmlElement* parent, const char* tag, const char* attribute)
{
    const TiXmlElement* child = parent ? parent->FirstChildElement(tag) : nullptr;
    const char* text = child ? child->Attribute(attribute) : nullptr;
    return text ? std::string(text) : std::string();
}
