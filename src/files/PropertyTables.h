/*
 * Keeps a separate map for each value type, so one name can hold a string and an integer at once
 * and a getter sees only its own type. The maps are public, and code may fill them without the
 * setters.
 */
#pragma once
// The application's typed settings and texts by name; a later write replaces an earlier value.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Vrim {

class PropertyTables {
public:
    // Getters insert nothing; a missing name gives the default.
    std::string GetStringProperty(const std::string& name) const;
    std::string GetStringPropertyOr(const std::string& name, const std::string& defaultValue) const;
    bool GetBoolProperty(const std::string& name, bool defaultValue) const;
    int32_t GetIntProperty(const std::string& name) const { return GetIntPropertyOr(name, 0); }
    int32_t GetIntPropertyOr(const std::string& name, int32_t defaultValue) const;
    double GetDoubleProperty(const std::string& name) const { return GetDoublePropertyOr(name, 0.0); }
    double GetDoublePropertyOr(const std::string& name, double defaultValue) const;

    // Stored wide but read back through NarrowText, so characters above 0xFF come out as '?'.
    void SetStringProperty(const std::string& name, const std::wstring& value) { mStringProperties[name] = value; }
    void SetBoolProperty(const std::string& name, bool value) { mBoolProperties[name] = value; }
    void SetIntProperty(const std::string& name, int32_t value) { mIntProperties[name] = value; }
    void SetDoubleProperty(const std::string& name, double value) { mDoubleProperties[name] = value; }

    std::map<std::string, std::wstring> mStringProperties;
    std::map<std::string, bool> mBoolProperties;
    std::map<std::string, int32_t> mIntProperties;
    std::map<std::string, double> mDoubleProperties;
    // Has no getter or setter here: PropertiesParser inserts into it directly, and there the first
    // list of a name wins.
    std::map<std::string, std::vector<std::string>> mStringListProperties;
};

}  // namespace Vrim
