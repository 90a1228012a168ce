/*
 * Creates and holds the process-wide back end and supplies the parts that do not depend on which
 * one is in use. CreateBackend follows the decision of ChooseBackends and falls back to headless
 * where that allows it; GetBackend makes the shared instance on first use, and SetBackend replaces
 * it.
 */
#include "platform/Backend.h"

#include "platform/Debug.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/sdl/SdlBackend.h"

namespace plat {

namespace {
std::unique_ptr<Backend> gBackend;
}  // namespace

std::unique_ptr<Window> Backend::CreateWindow(const WindowDesc& desc)
{
    std::string error;
    std::unique_ptr<Window> window = CreateWindow(desc, error);
    if (!window)
        DebugOutputF("Window creation failed (%s back end): %s\n", Name(), error.c_str());
    return window;
}

std::unique_ptr<Backend> CreateBackend(BackendKind kind, std::string& error)
{
    BackendRequest request;
    request.window = kind;
    const BackendSet set = ChooseBackends(request);
    // Headless returns before SDL is touched, and error stays as the caller passed it.
    if (set.window == BackendKind::Headless)
        return std::make_unique<HeadlessBackend>();
    if (auto sdl = SdlBackend::Create(error))
        return sdl;
    // Reached only after SDL failed. A request for SDL by name stops here, with the reason still
    // in error.
    if (!set.headlessWithoutVideo)
        return nullptr;
    DebugOutputF("No video (%s): running without a window\n", error.c_str());
    // The fallback counts as success, so the reason is logged and then removed.
    error.clear();
    return std::make_unique<HeadlessBackend>();
}

std::unique_ptr<Backend> CreateBackend(BackendKind kind)
{
    std::string error;
    std::unique_ptr<Backend> backend = CreateBackend(kind, error);
    if (!backend)
        DebugOutputF("No %s window back end: %s\n", NameOf(kind), error.c_str());
    return backend;
}

Backend& GetBackend()
{
    // The default request is Automatic, which ends in a headless back end at worst, so the
    // dereference below always has an object.
    if (!gBackend)
        gBackend = CreateBackend();
    return *gBackend;
}

// Destroys the previous back end, so references taken earlier from GetBackend no longer hold.
void SetBackend(std::unique_ptr<Backend> backend) { gBackend = std::move(backend); }

MessageBoxButtons ButtonsOf(uint32_t flags)
{
    // The mask drops the icon and other bits: MB_YESNO combined with an icon flag still gives
    // IDYES, IDNO and a count of 2. MB_OK and unlisted types get the single OK button.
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
