/*
 * Turns the XML text of a buffer into entries of the property tables by walking a stream of start,
 * text and end items. ParseBuffer owns the XML parser for the length of one call and starts
 * ReadRoot, which passes each section to ReadProperties; that one reads values through
 * ReadElementText and ReadStringList. The helpers share the parser's position, so each must
 * consume its element up to the end item before returning true.
 */
#include "files/PropertiesParser.h"

#include "files/Utilities.h"

namespace Vrim {

namespace {
std::string IdOf(const XmlItem& item) {
    auto it = item.mAttributes.find("id");
    return it == item.mAttributes.end() ? std::string() : it->second;
}
}  // namespace

// The result rests on mFailed, not on what ReadRoot returns. mFailed is not cleared here, so a
// failure stays recorded for the life of the object.
bool PropertiesParser::ParseBuffer(const Buffer& buffer) {
    mXmlParser = std::make_unique<XMLParser>();
    const uint8_t* bytes = buffer.GetBytes();
    // Bits beyond the last whole byte are dropped.
    size_t length = static_cast<size_t>(buffer.GetDataBits() / 8);
    mXmlParser->SetSourceText(bytes ? std::string(reinterpret_cast<const char*>(bytes), length) : std::string());
    ReadRoot();
    if (mXmlParser->HasFailed())
        RecordFailure(mXmlParser->GetErrorMessage());
    // Released only now, because RecordFailure asks the parser for its line and source name.
    mXmlParser.reset();
    return !mFailed;
}

// Keeps the first failure only, so a follow-up error cannot hide the cause. The constant false
// lets callers report and leave in one statement.
bool PropertiesParser::RecordFailure(const std::string& text) {
    if (!mFailed) {
        mFailed = true;
        mErrorText = text;
        if (mXmlParser->GetCurrentLineNum() > 0)
            mErrorText += FormatText(" on Line %d", mXmlParser->GetCurrentLineNum());
        if (!mXmlParser->GetSourceName().empty())
            mErrorText += FormatText(" in File '%s'", mXmlParser->GetSourceName().c_str());
    }
    return false;
}

// More than one "Properties" section is accepted, and their values go into the same tables.
bool PropertiesParser::ReadRoot() {
    XmlItem item;
    while (mXmlParser->ReadItem(&item)) {
        if (item.mType == XmlItemStart) {
            if (item.mValue != "Properties")
                return RecordFailure("Invalid Section '" + item.mValue + "'");
            if (!ReadProperties())
                return false;
        } else if (item.mType == XmlItemText) {
            return RecordFailure("Element Not Expected '" + item.mValue + "'");
        }
    }
    return true;
}

// Reads up to the section's end item. An element without an id is stored under the empty name.
bool PropertiesParser::ReadProperties() {
    XmlItem item;
    while (mXmlParser->ReadItem(&item)) {
        if (item.mType == XmlItemEnd)
            return true;
        if (item.mType == XmlItemText)
            return RecordFailure("Element Not Expected '" + item.mValue + "'");
        if (item.mType != XmlItemStart)
            continue;

        // A reference into item: it stays valid below because the helpers read into an XmlItem of
        // their own.
        const std::string& kind = item.mValue;
        const std::string id = IdOf(item);
        if (kind == "StringArray") {
            std::vector<std::string> list;
            if (!ReadStringList(&list))
                return false;
            mTables.mStringListProperties.emplace(id, std::move(list));  // the first list of an id stays
            continue;
        }
        if (kind != "String" && kind != "Boolean" && kind != "Integer" && kind != "Double")
            return RecordFailure("Invalid Section '" + kind + "'");

        std::string text;
        if (!ReadElementText(&text))
            return false;
        if (kind == "String") {
            mTables.SetStringProperty(id, WidenText(text));
        } else if (kind == "Boolean") {
            // Case does not matter, so "Yes" is true, but an empty element is an error, as it is
            // for Integer and Double.
            std::string upper = UpperCase(text);
            if (upper == "1" || upper == "YES" || upper == "ON" || upper == "TRUE")
                mTables.SetBoolProperty(id, true);
            else if (upper == "0" || upper == "NO" || upper == "OFF" || upper == "FALSE")
                mTables.SetBoolProperty(id, false);
            else
                return RecordFailure("Invalid Boolean Value: '" + upper + "'");
        } else if (kind == "Integer") {
            int32_t value;
            if (!ParseInteger(text, value))
                return RecordFailure("Invalid Integer Value: '" + text + "'");
            mTables.SetIntProperty(id, value);
        } else {
            double value;
            if (!ParseDouble(text, value))
                return RecordFailure("Invalid Double Value: '" + text + "'");
            mTables.SetDoubleProperty(id, value);
        }
    }
    // The items ran out before the end item; the message, if there is one, comes from the parser's
    // own error in ParseBuffer.
    return false;
}

// An element without text gives an empty string; of several text items the last one wins.
bool PropertiesParser::ReadElementText(std::string* text) {
    text->clear();
    XmlItem item;
    while (mXmlParser->ReadItem(&item)) {
        if (item.mType == XmlItemEnd)
            return true;
        if (item.mType == XmlItemText)
            *text = item.mValue;
        else if (item.mType == XmlItemStart)
            return RecordFailure("Unexpected Section: '" + item.mValue + "'");
    }
    return false;
}

// The list keeps file order, and attributes of its "String" elements are not looked at. On failure
// the caller drops the partly filled list.
bool PropertiesParser::ReadStringList(std::vector<std::string>* list) {
    XmlItem item;
    while (mXmlParser->ReadItem(&item)) {
        if (item.mType == XmlItemEnd)
            return true;
        if (item.mType == XmlItemText)
            return RecordFailure("Element Not Expected '" + item.mValue + "'");
        if (item.mType != XmlItemStart)
            continue;
        if (item.mValue != "String")
            return RecordFailure("Invalid Section '" + item.mValue + "'");
        std::string text;
        if (!ReadElementText(&text))
            return false;
        list->push_back(text);
    }
    return false;
}

}  // namespace Vrim
