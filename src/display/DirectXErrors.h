#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace Vrim {

// The published name of a DirectX result, or its value as "%x" text when the table has none.
std::string GetDirectXErrorName(int32_t result);

// The name table in ascending order of value, for listing and checks.
size_t DirectXErrorNameCount();
std::pair<uint32_t, const char*> DirectXErrorNameAt(size_t index);

} // namespace Vrim
