#include "platform/Backend.h"

#include <cstdlib>
#include <cstring>

#include "platform/Debug.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/sdl/SdlBackend.h"

namespace plat {

namespace {
std::unique_ptr<Backend> gBackend;
}  // namespace

bool HeadlessRequested()
{
    const char* value = std::getenv("KELVARRA_HEADLESS");
    return value && std::strcmp(value, "1") == 0;
}

std::unique_ptr<Backend> CreateBackend(BackendKind kind)
{
    if (kind == BackendKind::Headless || (kind == BackendKind::Automatic && HeadlessRequested()))
        return std::make_unique<HeadlessBackend>();
    std::string error;
    if (auto sdl = SdlBackend::Create(error))
        return sdl;
    if (kind == BackendKind::Sdl)
        return nullptr;
    DebugOutputF("No video (%s): running without a window\n", error.c_str());
    return std::make_unique<HeadlessBackend>();
}

Backend& GetBackend()
{
    if (!gBackend)
        gBackend = CreateBackend();
    return *gBackend;
}

void SetBackend(std::unique_ptr<Backend> backend) { gBackend = std::move(backend); }

MessageBoxButtons ButtonsOf(uint32_t flags)
{
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, IDCANCEL, 0}, 2};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, IDRETRY, IDIGNORE}, 3};
    case MB_YESNOCANCEL: return {{IDYES, IDNO, IDCANCEL}, 3};
    case MB_YESNO: return {{IDYES, IDNO, 0}, 2};
    case MB_RETRYCANCEL: return {{IDRETRY, IDCANCEL, 0}, 2};
    default: return {{IDOK, 0, 0}, 1};
    }
}

}  // namespace plat
