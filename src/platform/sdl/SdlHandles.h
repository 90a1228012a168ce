#pragma once
// Owning handles of SDL's resources: whatever path a set-up takes, each is released once, in the
// order its members are declared in reverse.
#include <SDL.h>

#include <memory>
#include <string>

namespace plat {

// One started SDL subsystem (SDL counts the starts). The last subsystem to go also quits SDL
// (what it keeps beside its subsystems, such as its desktop-bus link).
class SdlSubsystem {
public:
    SdlSubsystem() = default;
    // Starts the subsystems of flags; an empty handle, with SDL's reason in error, on failure.
    [[nodiscard]] static SdlSubsystem Start(Uint32 flags, std::string& error)
    {
        SdlSubsystem handle;
        if (SDL_InitSubSystem(flags) != 0)
            error = SDL_GetError();
        else
            handle.mFlags = flags;
        return handle;
    }
    SdlSubsystem(SdlSubsystem&& other) noexcept : mFlags(other.mFlags) { other.mFlags = 0; }
    SdlSubsystem& operator=(SdlSubsystem&& other) noexcept
    {
        if (this != &other) {
            Reset();
            mFlags = other.mFlags;
            other.mFlags = 0;
        }
        return *this;
    }
    SdlSubsystem(const SdlSubsystem&) = delete;
    SdlSubsystem& operator=(const SdlSubsystem&) = delete;
    ~SdlSubsystem() { Reset(); }

    explicit operator bool() const { return mFlags != 0; }

    void Reset()
    {
        if (mFlags == 0)
            return;
        SDL_QuitSubSystem(mFlags);
        mFlags = 0;
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
            SDL_Quit();
    }

private:
    Uint32 mFlags = 0;
};

struct SdlCursorDeleter {
    void operator()(SDL_Cursor* cursor) const { SDL_FreeCursor(cursor); }
};
// A cursor made by SDL_CreateCursor or SDL_CreateSystemCursor; freed before the video goes.
using SdlCursorHandle = std::unique_ptr<SDL_Cursor, SdlCursorDeleter>;

struct SdlRendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct SdlTextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};
// A window's renderer and its textures: they go before the window does. A window destroyed first
// leaves them unusable (freeing them would reach into the window): they are then let go unfreed.
using SdlRendererHandle = std::unique_ptr<SDL_Renderer, SdlRendererDeleter>;
using SdlTextureHandle = std::unique_ptr<SDL_Texture, SdlTextureDeleter>;

}  // namespace plat
