#pragma once
// Reads a properties file (root "Properties") into the typed property tables.
#include <memory>
#include <string>

#include "files/Buffer.h"
#include "files/PropertyTables.h"
#include "files/XMLParser.h"

namespace Vrim {

class PropertiesParser {
public:
    explicit PropertiesParser(PropertyTables& tables) : mTables(tables) {}
    virtual ~PropertiesParser() = default;

    // Values stored before a failure stay stored.
    [[nodiscard]] bool ParseBuffer(const Buffer& buffer);
    std::string GetErrorText() const { return mErrorText; }

private:
    bool ReadRoot();
    bool ReadProperties();
    bool ReadElementText(std::string* text);
    bool ReadStringList(std::vector<std::string>* list);
    bool RecordFailure(const std::string& text);

    PropertyTables& mTables;
    std::unique_ptr<XMLParser> mXmlParser;
    std::string mErrorText;
    bool mFailed = false;
};

}  // namespace Vrim
