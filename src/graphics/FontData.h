#pragma once

#include "graphics/Color.h"
#include "graphics/DescParser.h"
#include "graphics/Rect.h"
#include "graphics/SharedImage.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace Vrim {

class FontData;
class Image;
class ImageRegistry;

// One character of a layer.
struct FontCharRecord {
    Rect mImageRect;
    int32_t mOffsetX = 0;
    int32_t mOffsetY = 0;
    int8_t mKerning[256] = {};   // added to the advance when the indexed character follows
    int32_t mWidth = 0;          // advance
    int32_t mOrder = 0;          // added to the layer's base order
};

// One layer of a descriptor: a body, an outline, a shadow ...
struct FontLayer {
    explicit FontLayer(FontData* owner) : mOwner(owner) {}
    // Shares the image entry; never takes over an unshared image's ownership.
    FontLayer(const FontLayer& other) = default;
    FontLayer& operator=(const FontLayer& other) = default;

    FontData* mOwner;
    std::vector<std::string> mRequiredTags;   // upper-cased
    std::vector<std::string> mExcludedTags;   // upper-cased
    FontCharRecord mChars[256];
    Color mColorMult{255, 255, 255, 255};
    Color mColorAdd{0, 0, 0, 0};
    SharedImageHandle mImage;
    int32_t mDrawMode = -1;   // -1 keeps the context's mode
    int32_t mOffsetX = 0;
    int32_t mOffsetY = 0;
    int32_t mSpacing = 0;
    int32_t mMinPointSize = -1;
    int32_t mMaxPointSize = -1;
    int32_t mPointSize = 0;   // 0: drawn at any size unscaled
    int32_t mAscent = 0;
    int32_t mAscentPadding = 0;
    int32_t mHeight = 0;      // 0: mDefaultHeight
    int32_t mDefaultHeight = 0;
    int32_t mLineSpacingOffset = 0;
    int32_t mBaseOrder = 0;
};

// The parsed description of an image font, shared by the ImageFonts made
// from it. The count is atomic: fonts are created and cloned on the loading
// thread while the main thread clones and deletes others of the same data.
class FontData : public DescParser {
public:
    FontData();
    ~FontData() override;

    bool ReportError(const std::string& text) override;
    bool ExecuteCommand(ListDataElement& command) override;

    // True unless already loaded; the outcome is in mLoaded.
    bool LoadDescriptorFile(ImageRegistry* app, const std::string& path);
    [[nodiscard]] bool LoadFromImageAndWidths(Image* image, const std::string& path);
    bool FindLayer(const DataElement& name, FontLayer** out);

    void AddRef() { mRefCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the data when the last reference goes.
    void Release();

    bool mLoaded = false;
    std::atomic<int32_t> mRefCount{0};
    ImageRegistry* mApp = nullptr;
    int32_t mDefaultPointSize = 0;
    uint8_t mCharMap[256];
    std::list<FontLayer> mLayers;                  // creation order
    std::map<std::string, FontLayer*> mLayerMap;   // upper-cased names
    std::string mSourcePath;
    std::string mErrorPrefix;

private:
    using Handler = bool (FontData::*)(ListDataElement& command);
    struct CommandEntry {
        const char* name;
        Handler handler;
    };
    static const CommandEntry kCommands[];

    // Argument readers; each reports its own failure.
    bool ReadLayer(const DataElement& element, FontLayer** out);
    bool ReadInt(const DataElement& element, int* out);
    bool ReadColor(const DataElement& element, Color* out);
    FontLayer* CreateLayerNamed(const std::string& key, const FontLayer* source);
    bool LoadLayerImage(FontLayer& layer, const std::string& file);
    // Through the application's shared images, or loaded for this layer alone
    // when there is no application.
    bool AcquireLayerImage(FontLayer& layer, const std::string& path, bool* isNew);
    void ShowError(const std::string& message);

    bool CmdDefine(ListDataElement& c);
    bool CmdCreateHorzSpanRectList(ListDataElement& c);
    bool CmdSetDefaultPointSize(ListDataElement& c);
    bool CmdSetCharMap(ListDataElement& c);
    bool CmdCreateLayer(ListDataElement& c);
    bool CmdCreateLayerFrom(ListDataElement& c);
    bool CmdLayerRequireTags(ListDataElement& c);
    bool CmdLayerExcludeTags(ListDataElement& c);
    bool CmdLayerPointRange(ListDataElement& c);
    bool CmdLayerSetPointSize(ListDataElement& c);
    bool CmdLayerSetHeight(ListDataElement& c);
    bool CmdLayerSetImage(ListDataElement& c);
    bool CmdLayerSetDrawMode(ListDataElement& c);
    bool CmdLayerSetColorMult(ListDataElement& c);
    bool CmdLayerSetColorAdd(ListDataElement& c);
    bool CmdLayerSetAscent(ListDataElement& c);
    bool CmdLayerSetAscentPadding(ListDataElement& c);
    bool CmdLayerSetLineSpacingOffset(ListDataElement& c);
    bool CmdLayerSetOffset(ListDataElement& c);
    // One integer per listed character, stored in the given field of the layer's records.
    bool SetPerCharValues(ListDataElement& c, int32_t FontCharRecord::*field);
    bool CmdLayerSetCharWidths(ListDataElement& c);
    bool CmdLayerSetSpacing(ListDataElement& c);
    bool CmdLayerSetImageMap(ListDataElement& c);
    bool CmdLayerSetCharOffsets(ListDataElement& c);
    bool CmdLayerSetKerningPairs(ListDataElement& c);
    bool CmdLayerSetBaseOrder(ListDataElement& c);
    bool CmdLayerSetCharOrders(ListDataElement& c);

    // A layer and one int: the shape of most Layer commands.
    bool SetLayerInt(ListDataElement& c, int32_t FontLayer::*field);
    // A layer, a chars list and a paired list; apply runs per entry and says
    // whether the entry was valid.
    template <typename T, typename Apply>
    bool ForEachChar(const std::vector<std::string>& chars, const std::vector<T>& values, Apply apply);
};

} // namespace Vrim
