#pragma once
// Calls recorded as text, one a line, such as "SetVolume(3,40)".
#include <string>
#include <vector>

// The recorded calls that begin with the prefix, in their order.
inline std::vector<std::string> Named(const std::vector<std::string>& calls, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.rfind(prefix, 0) == 0)
            out.push_back(c);
    return out;
}
