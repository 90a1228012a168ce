#pragma once
// What the display and its 3D test take of the application that owns them; the application
// implements it.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace Vrim {

class ImageRegistry;

class DisplayHost {
public:
    virtual ~DisplayHost() = default;

    // The lock of every image, entered recursively; it outlives the display.
    virtual std::recursive_mutex& GetImageLock() = 0;
    // The registry that the display's own images join.
    virtual ImageRegistry* GetImageRegistry() = 0;

    // The game's size and colour depth.
    virtual int32_t GetGameWidth() = 0;
    virtual int32_t GetGameHeight() = 0;
    virtual int32_t GetGameColorDepth() = 0;

    // Presentation: whether full screen may flip pages, a system popup is over the full screen,
    // the window is minimised, a windowed frame waits for the vertical blank, and the frame
    // timing follows the vertical sync.
    virtual bool IsPageFlippingAllowed() = 0;
    virtual bool IsSystemPopupShown() = 0;
    virtual bool IsMinimized() = 0;
    virtual bool WaitsForVSyncInWindow() = 0;
    virtual bool HasVSyncTiming() = 0;
    // The display cannot wait for the vertical blank.
    virtual void NoteVSyncBroken() = 0;

    // The video memory the 3D test asks for: the least, and what it recommends.
    virtual int32_t GetMinVidMemory3D() = 0;
    virtual int32_t GetRecommendedVidMemory3D() = 0;

    // The settings store under the application's key, where the 3D test keeps its results;
    // without a key there is none.
    virtual bool HasRegistryKey() = 0;
    // size: the buffer's size in, the value's size out; false when the value does not fit.
    virtual bool GetRegistryValue(const std::string& name, uint32_t& type, void* data, size_t& size) = 0;
    virtual bool PutRegistryValue(const std::string& name, uint32_t type, const void* data, size_t size) = 0;
    virtual bool PutRegistryInt(const std::string& name, int32_t value) = 0;
    virtual bool PutRegistryString(const std::string& name, const std::string& text) = 0;

    // A demo being played gives the 3D test's results back as they were recorded.
    virtual bool IsPlayingDemo() = 0;
    // Around the 3D test's own work, which a playback skips: while on, what it reads and writes
    // through the host stays out of the demo.
    virtual void KeepOutOfDemo(bool on) = 0;
    virtual void PassStringThroughDemo(std::string& text) = 0;
    virtual void PassBoolThroughDemo(bool& value) = 0;
};

// The application's host, where the 3D device's static checks keep their errors; null when no
// application exists.
extern DisplayHost* gDisplayHost;

} // namespace Vrim
