/*
 * Answers typed lookups by name, falling back to the caller's default. Numbers and booleans go
 * through one template, while strings have their own path because they are stored wide and handed
 * out narrow.
 */
#include "files/PropertyTables.h"

#include "files/Utilities.h"

namespace Vrim {

namespace {
// Value is deduced from the default, so a getter must pass a default of the map's own value type
// to avoid a conversion.
template <typename Map, typename Value>
Value Lookup(const Map& map, const std::string& name, Value defaultValue) {
    auto it = map.find(name);
    return it == map.end() ? defaultValue : it->second;
}
}  // namespace

std::string PropertyTables::GetStringProperty(const std::string& name) const {
    return GetStringPropertyOr(name, std::string());
}

std::string PropertyTables::GetStringPropertyOr(const std::string& name, const std::string& defaultValue) const {
    auto it = mStringProperties.find(name);
    return it == mStringProperties.end() ? defaultValue : NarrowText(it->second);
}

bool PropertyTables::GetBoolProperty(const std::string& name, bool defaultValue) const {
    return Lookup(mBoolProperties, name, defaultValue);
}

int32_t PropertyTables::GetIntPropertyOr(const std::string& name, int32_t defaultValue) const {
    return Lookup(mIntProperties, name, defaultValue);
}

double PropertyTables::GetDoublePropertyOr(const std::string& name, double defaultValue) const {
    return Lookup(mDoubleProperties, name, defaultValue);
}

}  // namespace Vrim
