// The debug box of video statistics: display mode, images, sounds, video and texture memory.
#include <algorithm>
#include <mutex>

#include "app/VrimAppBase.h"
#include "display/DDInterface.h"
#include "display/TextureGrid.h"
#include "files/Utilities.h"
#include "graphics/MemoryImage.h"
#include "platform/Messages.h"
#include "sound/SoundManager.h"

namespace Vrim {

namespace {

// What the 3D capability test made of this system.
const char* ThreeDVerdict(bool ran, bool failed, bool warned)
{
    // A test that did not run counts like one that failed, so warned only matters after a test
    // that ran and passed.
    if (!ran || failed)
        return "Unsupported";
    return warned ? "Supported" : "Recommended";
}

std::string Kilobytes(int64_t bytes)
{
    // Whole kilobytes, rounded down: 2047 bytes give 1. The cap comes before the narrowing to
    // int32_t, so a huge sum shows as INT32_MAX instead of wrapping.
    return GroupThousands(int32_t(std::min<int64_t>(bytes / 1024, INT32_MAX)));
}

struct FormatLine {
    TextureFormat format;
    const char* label;
    int count = 0;
    int64_t bytes = 0;
};

} // namespace

void VrimAppBase::ShowVideoStats()
{
    const bool is3D = mDDInterface && mDDInterface->mIs3D;
    // The display runs no 3D capability test yet: there is no outcome to show.
    std::string text = FormatText("3D-Mode is %s (3D is %s on this system)\r\n\r\n",
                                  is3D ? "On" : "Off", ThreeDVerdict(false, false, false));

    FormatLine lines[] = {
        {TextureFormat_A8R8G8B8, "A8R8G8B8"},
        {TextureFormat_A4R4G4B4, "A4R4G4B4"},
        {TextureFormat_R5G6B5, "R5G6B5"},
        {TextureFormat_Palette8, "Palette8"},
    };
    int64_t textureBytes = 0;
    size_t imageCount = 0;
    {
        // Held only for the walk: the set cannot change under the loop, and the lock is free again
        // before the message box waits for the player.
        std::lock_guard<std::recursive_mutex> lock(mImageLock);
        imageCount = mMemoryImages.size();
        for (MemoryImage* image : mMemoryImages) {
            const TextureGrid* grid = image->mTextureGrid;
            if (!grid)
                continue;
            // Added before the format is looked up, so a texture in a format outside the table
            // counts in the total but in none of the lines below it.
            textureBytes += grid->mTextureBytes;
            for (FormatLine& line : lines)
                if (grid->mFormat == line.format) {
                    ++line.count;
                    line.bytes += grid->mTextureBytes;
                }
        }
    }
    text += FormatText("Num Images: %d\r\n", int(imageCount));
    text += FormatText("Num Sounds: %d\r\n", mSoundManager ? mSoundManager->CountLoadedSounds() : 0);

    uint32_t total = 0;
    uint32_t free = 0;
    // Null without a display; total and free then stay 0.
    plat::DirectDraw* dd = mDDInterface ? (mDDInterface->mDD7 ? mDDInterface->mDD7 : mDDInterface->mDD)
                                        : nullptr;
    if (dd && plat::Failed(dd->GetAvailableVidMem(plat::DDSCAPS_VIDEOMEMORY, &total, &free)))
        total = free = 0;
    // Used memory is total minus free, widened first because the unsigned difference would wrap if
    // free were larger. With 8388608 bytes in total and 6291456 free, 2097152 are used, shown as
    // 2048 of 8192 KB.
    text += "Video Memory: " + Kilobytes(int64_t(total) - int64_t(free)) + "/" + Kilobytes(total) +
            " KB\r\n";
    text += "Texture Memory: " + Kilobytes(textureBytes) + " KB\r\n";
    for (const FormatLine& line : lines)
        text += FormatText("%s: %d - ", line.label, line.count) + Kilobytes(line.bytes) + " KB\r\n";

    ShowMessageBox(text, "Video Stats", plat::MB_OK);
}

} // namespace Vrim
