/*
 * Turns an XML manifest into records for images, sounds and fonts, loads their data group by
 * group, and hands out what is loaded by id. LoadManifest fills three tables keyed by id, which
 * own the records, and per group a list of pointers to the same records in manifest order.
 * BeginGroupLoad picks such a list and each LoadNextPending call loads one record from it;
 * LoadGroup runs both to the end. Failures meet in RecordFailure, whose flag stops further loading
 * until BeginGroupLoad clears it. The Find and Require methods see only records whose data is
 * present, so a group has to be loaded before its ids resolve.
 */
#include "resources/ResourceManager.h"

#include <cstdlib>
#include <cstring>

#include "display/DDImage.h"
#include "files/Utilities.h"
#include "files/XMLParser.h"
#include "graphics/FontData.h"
#include "graphics/ImageFont.h"
#include "graphics/ImageLib.h"
#include "graphics/ImageRegistry.h"
#include "graphics/MemoryImage.h"
#include "graphics/SysFont.h"
#include "sound/SoundManager.h"

namespace Vrim {

namespace {

// atoi's reading: optional blanks and sign, then leading digits; 0 when there are none.
int32_t ReadInt(const std::string& text)
{
    return int32_t(std::strtol(text.c_str(), nullptr, 10));
}

// Splits at commas and reads each piece with ReadInt, so the result has at least one value:
// "10,20" gives 10 and 20, "3,,5" gives 3, 0 and 5, and an empty text gives a single 0.
std::vector<int32_t> ReadIntList(const std::string& text)
{
    std::vector<int32_t> values;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        values.push_back(ReadInt(text.substr(start, comma == std::string::npos ? std::string::npos
                                                                               : comma - start)));
        if (comma == std::string::npos)
            return values;
        start = comma + 1;
    }
}

// Only the presence of the attribute counts, not its value: nopal="0" switches the option on just
// as nopal="" does.
bool Has(const XmlItem& item, const char* name)
{
    return item.mAttributes.count(name) != 0;
}

// The pointer leads into the item's own map, so use it before the same item is filled by another
// ReadItem. Null means the attribute is absent, which differs from present but empty.
const std::string* Get(const XmlItem& item, const char* name)
{
    auto it = item.mAttributes.find(name);
    return it == item.mAttributes.end() ? nullptr : &it->second;
}

// Takes off one slash of either kind at most: "images\" becomes "images", and "images//" becomes
// "images/".
std::string StripOneTrailingSlash(const std::string& text)
{
    if (!text.empty() && (text.back() == '\\' || text.back() == '/'))
        return text.substr(0, text.size() - 1);
    return text;
}

// Loaded state is not stored as a flag but read from the data itself, so ReleaseData makes a
// record count as unloaded merely by clearing its handle, id or pointer. The casts rely on mKind
// matching the record's real type, and any kind other than image or sound is taken as a font.
bool IsLoaded(const ResourceManager::BaseRes* res)
{
    switch (res->mKind) {
    case ResourceManager::ResKind_Image:
        return static_cast<const ResourceManager::ImageRes*>(res)->mImage.GetImage() != nullptr;
    case ResourceManager::ResKind_Sound:
        return static_cast<const ResourceManager::SoundRes*>(res)->mSoundId != -1;
    default:
        return static_cast<const ResourceManager::FontRes*>(res)->mFont != nullptr;
    }
}

// A record that exists but has no data yet gives null, the same as an unknown id. Res has to be
// the type the table holds, since the cast is unchecked.
template <class Res>
Res* FindLoaded(ResourceManager::ResMap& table, const std::string& id)
{
    auto it = table.find(id);
    if (it == table.end() || !IsLoaded(it->second))
        return nullptr;
    return static_cast<Res*>(it->second);
}

} // namespace

// An id of -1 marks a sound that is not loaded, which makes a second call harmless. The id is
// dropped even when no sound manager can be reached to free it.
void ResourceManager::SoundRes::ReleaseData()
{
    if (mSoundId == -1)
        return;
    if (SoundManager* sounds = mManager && mManager->mApp ? mManager->mApp->GetResourceSoundManager() : nullptr)
        sounds->FreeSound(mSoundId);
    mSoundId = -1;
}

ResourceManager::FontRes::FontRes()
{
    mKind = ResKind_Font;
}

// Goes through ReleaseData so that the font is destroyed before its picture, whatever order the
// members are declared in.
ResourceManager::FontRes::~FontRes()
{
    ReleaseData();
}

void ResourceManager::FontRes::ReleaseData()
{
    // The font before the picture it draws from.
    mFont.reset();
    mImage.reset();
}

ResourceManager::ResourceManager(ResourceHost* app) : mApp(app) {}

// The tables own the records, and the group lists only point at the same ones, so deletion happens
// here alone. Releasing a sound asks mApp for its sound manager, so the host has to outlive this
// object.
ResourceManager::~ResourceManager()
{
    for (ResMap* table : {&mImages, &mSounds, &mFonts}) {
        for (auto& [id, res] : *table) {
            res->ReleaseData();
            delete res;
        }
        table->clear();
    }
}

bool ResourceManager::RecordFailure(const std::string& text)
{
    if (mFailed)
        return false;
    mFailed = true;
    mFailureText = text;
    if (mReader) {
        if (mReader->GetCurrentLineNum() > 0)
            mFailureText += " on Line " + std::to_string(mReader->GetCurrentLineNum());
        if (!mReader->GetSourceName().empty())
            mFailureText += " in File '" + mReader->GetSourceName() + "'";
    }
    return false;
}

// Skips ahead to the first start tag, which has to be ResourceManifest, then leaves the rest to
// ReadManifestGroups. The result is false as soon as any failure is on record.
bool ResourceManager::LoadManifest(const std::string& fileName)
{
    mReader = std::make_unique<XMLParser>();
    if (!mReader->OpenSourceFile(fileName)) {
        RecordFailure("Resource file not found: " + fileName);
    } else {
        XmlItem item;
        bool found = false;
        while (mReader->ReadItem(&item)) {
            if (item.mType == XmlItemStart) {
                found = item.mValue == "ResourceManifest";
                break;
            }
        }
        if (mReader->HasFailed())
            RecordFailure(mReader->GetErrorMessage());
        else if (!found)
            RecordFailure("Expecting ResourceManifest tag");
        else
            ReadManifestGroups();
    }
    // Picks up a parse error met inside the groups, where the readers just return false. If a
    // failure is already recorded, this call changes nothing.
    if (mReader->HasFailed())
        RecordFailure(mReader->GetErrorMessage());
    // Without a reader, RecordFailure adds no line or file, so later load failures do not point
    // into the manifest.
    mReader.reset();
    return !mFailed;
}

// Expects nothing but Resources elements at this level. End items pass unnoticed, which covers the
// closing tag of the manifest itself, and the loop stops when the reader has no more items.
bool ResourceManager::ReadManifestGroups()
{
    XmlItem item;
    while (mReader->ReadItem(&item)) {
        if (item.mType == XmlItemStart) {
            if (item.mValue != "Resources")
                return RecordFailure("Invalid Section '" + item.mValue + "'");
            // The id becomes mCurrentGroup, which ReadResourceCommon stamps on each record of the
            // section. An empty id is refused like a missing one.
            const std::string* id = Get(item, "id");
            mCurrentGroup = id ? *id : std::string();
            if (mCurrentGroup.empty())
                return RecordFailure("No id specified.");
            if (!ReadGroupEntries())
                return false;
        } else if (item.mType == XmlItemText) {
            return RecordFailure("Element Not Expected '" + item.mValue + "'");
        }
    }
    return !mFailed;
}

// Reads up to the end tag of the group. Each child goes to the reader for its tag, and a false
// result from that reader ends the whole manifest.
bool ResourceManager::ReadGroupEntries()
{
    XmlItem item;
    while (mReader->ReadItem(&item)) {
        if (item.mType == XmlItemStart) {
            bool ok;
            if (item.mValue == "Image")
                ok = ReadImageEntry(item);
            else if (item.mValue == "Sound")
                ok = ReadSoundEntry(item);
            else if (item.mValue == "Font")
                ok = ReadFontEntry(item);
            else if (item.mValue == "SetDefaults")
                ok = ReadDefaultsEntry(item);
            else
                return RecordFailure("Invalid Section '" + item.mValue + "'");
            if (!ok)
                return false;
            // Entries carry attributes only, so the very next item has to be the element's end.
            // This also consumes that end item; otherwise the loop would take it for the end of
            // the group.
            if (!mReader->ReadItem(&item) || item.mType != XmlItemEnd)
                return RecordFailure("Unexpected element found.");
        } else if (item.mType == XmlItemText) {
            return RecordFailure("Element Not Expected '" + item.mValue + "'");
        } else if (item.mType == XmlItemEnd) {
            return true;
        }
    }
    // The input ended inside the group: the reader reports it.
    return false;
}

// The defaults apply to entries that follow, and stay in force across later groups until another
// SetDefaults replaces them. An attribute left out keeps its current default.
bool ResourceManager::ReadDefaultsEntry(XmlItem& item)
{
    // Stripping and then adding a slash gives one separator whether or not the manifest wrote it:
    // "images" and "images/" both become "images/", so a path of "logo" turns into "images/logo".
    if (const std::string* path = Get(item, "path"))
        mDefaultPath = StripOneTrailingSlash(*path) + "/";
    if (const std::string* prefix = Get(item, "idprefix"))
        mDefaultIdPrefix = StripOneTrailingSlash(*prefix);
    return true;
}

// Fills in what all three kinds share and enters the record in its table and group list. On false
// the record is in neither, so the caller still owns it; mLastWasDuplicate tells a taken id from a
// missing path.
bool ResourceManager::ReadResourceCommon(XmlItem& item, BaseRes* res, ResMap& table)
{
    mLastWasDuplicate = false;
    const std::string* pathAttribute = Get(item, "path");
    const std::string path = pathAttribute ? *pathAttribute : std::string();
    if (path.empty())
        return RecordFailure("No path specified.");

    res->mAttributes = item.mAttributes;
    // A path starting with '!' is an instruction such as "!program", "!sys:" or "!ref:" and not a
    // file, so it gets no default directory.
    res->mPath = path[0] == '!' ? path : mDefaultPath + path;
    res->mFromProgram = path == "!program";
    const std::string* id = Get(item, "id");
    // Without an id attribute the id is derived from the file name. The prefix is put in front in
    // both cases.
    res->mId = mDefaultIdPrefix + (id ? *id : FileNameOfPath(path, true));
    res->mGroup = mCurrentGroup;

    // Inserts only when the id is free, so an earlier record is never overwritten and its pointer
    // in the group list stays valid.
    auto [it, inserted] = table.try_emplace(res->mId, res);
    if (inserted) {
        mGroups[mCurrentGroup].push_back(res);
        return true;
    }
    mLastWasDuplicate = true;
    return RecordFailure("Resource already defined.");
}

// Shared path for the three kinds: build a record, register it, then let readOwn read the
// attributes of that kind. Once registered, the record belongs to the table, so a failure in
// readOwn must not delete it here.
template <class Res>
bool ResourceManager::ReadEntry(XmlItem& item, ResMap& table,
                                bool (ResourceManager::*readOwn)(const XmlItem&, Res*))
{
    auto* res = new Res();
    if (!ReadResourceCommon(item, res, table)) {
        // Only a duplicate id can be forgiven, and only with mAllowRedefinition set. In the other
        // cases the new record was not registered, so it has to be deleted here.
        if (!mLastWasDuplicate || !mAllowRedefinition) {
            delete res;
            return false;
        }
        // The earlier record takes the element over.
        Res* earlier = static_cast<Res*>(table[res->mId]);
        earlier->mPath = res->mPath;
        earlier->mAttributes = res->mAttributes;
        delete res;
        // The duplicate was recorded as a failure on the way here; it is withdrawn because
        // redefinition is permitted.
        mFailed = false;
        mFailureText.clear();
        res = earlier;
    }
    return (this->*readOwn)(item, res);
}

bool ResourceManager::ReadSoundEntry(XmlItem& item)
{
    return ReadEntry<SoundRes>(item, mSounds, &ResourceManager::ReadSoundAttributes);
}

bool ResourceManager::ReadImageEntry(XmlItem& item)
{
    return ReadEntry<ImageRes>(item, mImages, &ResourceManager::ReadImageAttributes);
}

bool ResourceManager::ReadFontEntry(XmlItem& item)
{
    return ReadEntry<FontRes>(item, mFonts, &ResourceManager::ReadFontAttributes);
}

bool ResourceManager::ReadSoundAttributes(const XmlItem& item, SoundRes* res)
{
    res->mManager = this;
    if (const std::string* volume = Get(item, "volume")) {
        double value = std::strtod(volume->c_str(), nullptr);
        if (value >= 0.0)
            res->mVolume = value;
    }
    if (const std::string* pan = Get(item, "pan")) {
        int32_t value = ReadInt(*pan);
        if (value != 0)
            res->mPan = value;
    }
    return true;
}

// Turns attributes into options on the record without touching any image; LoadImageEntry applies
// them later. Companion paths get the default directory now, because a later SetDefaults may
// change it.
bool ResourceManager::ReadImageAttributes(const XmlItem& item, ImageRes* res)
{
    if (Has(item, "nopal"))
        res->mPalettize = false;
    if (Has(item, "a4r4g4b4"))
        res->mA4R4G4B4 = true;
    if (Has(item, "a8r8g8b8"))
        res->mA8R8G8B8 = true;
    if (Has(item, "ddsurface"))
        res->mDDSurface = true;
    if (Has(item, "nobits"))
        res->mNoBits = true;
    // The display mode is asked for once, while the manifest is read, so nobits3d and nobits2d
    // follow the mode of that moment. Without a host the display counts as 2D.
    const bool is3D = mApp && mApp->IsDisplay3D();
    if (Has(item, "nobits3d") && is3D)
        res->mNoBits = true;
    if (Has(item, "nobits2d") && !is3D)
        res->mNoBits = true;
    if (Has(item, "minsubdivide"))
        res->mMinSubdivide = true;
    if (const std::string* alpha = Get(item, "alphaimage"))
        res->mAlphaImagePath = mDefaultPath + *alpha;
    // Read as hexadecimal, with or without a 0x in front: "FF00FF" gives 0xFF00FF.
    if (const std::string* color = Get(item, "alphacolor"))
        res->mAlphaColor = uint32_t(std::strtoul(color->c_str(), nullptr, 16));
    if (const std::string* variant = Get(item, "variant"))
        res->mVariant = *variant;
    if (const std::string* grid = Get(item, "alphagrid"))
        res->mAlphaGridPath = mDefaultPath + *grid;
    // The cel arithmetic divides by both.
    for (auto [name, field] : {std::pair{"rows", &res->mRows}, std::pair{"cols", &res->mCols}}) {
        if (const std::string* value = Get(item, name)) {
            *field = ReadInt(*value);
            if (*field < 1)
                return RecordFailure(std::string("Invalid ") + name + " value.");
        }
    }
    const std::string* total = Get(item, "total");
    // Without a total each cell of the grid counts as a cel: 2 rows and 5 cols give 10.
    res->mCels = total ? ReadInt(*total) : res->mRows * res->mCols;

    const std::string* anim = Get(item, "anim");
    if (!anim)
        return true;
    const std::string type = LowerCase(*anim);
    ImageAnimation& animation = res->mAnimation;
    if (type == "none")
        animation.mType = ImageAnimationType::None;
    else if (type == "once")
        animation.mType = ImageAnimationType::Once;
    else if (type == "pingpong")
        animation.mType = ImageAnimationType::PingPong;
    else if (type == "loop")
        animation.mType = ImageAnimationType::Loop;
    else
        return RecordFailure("Invalid animation type.");
    // A type of none needs no timing, so the delay and frame attributes are ignored.
    if (animation.mType == ImageAnimationType::None)
        return true;

    int32_t beginDelay = 0;
    int32_t endDelay = 0;
    if (const std::string* value = Get(item, "framedelay"))
        animation.mFrameDelay = ReadInt(*value);
    if (const std::string* value = Get(item, "begindelay"))
        beginDelay = ReadInt(*value);
    if (const std::string* value = Get(item, "enddelay"))
        endDelay = ReadInt(*value);
    if (const std::string* value = Get(item, "perframedelay"))
        animation.mPerFrameDelays = ReadIntList(*value);
    if (const std::string* value = Get(item, "framemap"))
        animation.mFrameMap = ReadIntList(*value);
    // The begin and end delays are handed over as arguments and are 0 when not given. The cel
    // count has to be settled before this call, as it is above.
    animation.ComputeFrameMap(res->mCels, beginDelay, endDelay);
    return true;
}

// Handles the system font form of the path and then the attributes open to all fonts. The image
// path is taken as written, without the default directory.
bool ResourceManager::ReadFontAttributes(const XmlItem& item, FontRes* res)
{
    static const char kSysPrefix[] = "!sys:";
    // The prefix is still at the front because ReadResourceCommon leaves '!' paths alone.
    // "!sys:Sans" sets mSysFont and leaves "Sans" as the path.
    if (res->mPath.compare(0, std::strlen(kSysPrefix), kSysPrefix) == 0) {
        res->mSysFont = true;
        res->mPath = res->mPath.substr(std::strlen(kSysPrefix));
        const std::string* size = Get(item, "size");
        // A missing size reads as 0 and so falls under the same check as one below 1.
        res->mPointSize = size ? ReadInt(*size) : 0;
        if (res->mPointSize < 1)
            return RecordFailure("SysFont needs point size");
        res->mBold = Has(item, "bold");
        res->mItalic = Has(item, "italic");
        res->mUnderline = Has(item, "underline");
        res->mShadow = Has(item, "shadow");
    }
    if (const std::string* image = Get(item, "image"))
        res->mImagePath = *image;
    if (const std::string* tags = Get(item, "tags"))
        res->mTags = *tags;
    return true;
}

// Starts a stepwise load and clears any earlier failure, which would otherwise stop
// LoadNextPending at once. An unknown group gets an empty list here, so loading it ends
// immediately without a failure.
void ResourceManager::BeginGroupLoad(const std::string& group)
{
    mFailed = false;
    mFailureText.clear();
    mCurrentGroup = group;
    mStepList = &mGroups[group];
    mStepPos = mStepList->begin();
}

// Loads at most one record per call, so a caller can do other work between calls. True means one
// was loaded; false means either the end of the list or a failure, and mFailed tells which.
bool ResourceManager::LoadNextPending()
{
    if (mFailed || !mStepList)
        return false;
    while (mStepPos != mStepList->end()) {
        // The position moves on before the load, so a record that fails is not tried again by the
        // next call.
        BaseRes* res = *mStepPos++;
        // Records supplied by the program have no file to read, and loaded ones are left as they
        // are, so loading a group twice only fills what is missing.
        if (res->mFromProgram || IsLoaded(res))
            continue;
        switch (res->mKind) {
        case ResKind_Image:
            return LoadImageEntry(static_cast<ImageRes*>(res));
        case ResKind_Sound:
            return LoadSoundEntry(static_cast<SoundRes*>(res));
        default:
            return LoadFontEntry(static_cast<FontRes*>(res));
        }
    }
    return false;
}

// Stops at the first failure. Records loaded before it keep their data, but the group is entered
// in mLoadedGroups only when the whole list went through.
bool ResourceManager::LoadGroup(const std::string& group)
{
    mFailed = false;
    mFailureText.clear();
    BeginGroupLoad(group);
    while (LoadNextPending()) {
    }
    if (mFailed)
        return false;
    mLoadedGroups.insert(group);
    return true;
}

// A named group counts only records that LoadNextPending could load, leaving out those from the
// program. An empty name counts every record in the three tables, program ones included.
int32_t ResourceManager::CountGroupResources(const std::string& group)
{
    if (group.empty())
        return int32_t(mImages.size() + mSounds.size() + mFonts.size());
    auto it = mGroups.find(group);
    if (it == mGroups.end())
        return 0;
    int32_t count = 0;
    for (const BaseRes* res : it->second)
        count += res->mFromProgram ? 0 : 1;
    return count;
}

// Frees data but keeps the records, so the group can be loaded again without rereading the
// manifest.
void ResourceManager::UnloadGroup(const std::string& group)
{
    UnloadGroupInTable(mImages, group);
    UnloadGroupInTable(mSounds, group);
    UnloadGroupInTable(mFonts, group);
    mLoadedGroups.erase(group);
}

// An empty group name matches every record. Releasing one that was never loaded does no harm.
void ResourceManager::UnloadGroupInTable(ResMap& table, const std::string& group)
{
    for (auto& [id, res] : table)
        if (group.empty() || res->mGroup == group)
            res->ReleaseData();
}

namespace {

// The failure text of a load, with what the loader found and refused when it found a file.
std::string LoadFailureText(const char* what, const std::string& path, const std::string& found)
{
    std::string text = std::string("Failed to load ") + what + ": " + path;
    if (!found.empty())
        text += " (" + found + ")";
    return text;
}

} // namespace

// Gets the shared image, reads its alpha companions if it is new, and then applies the record's
// options under the image lock. The record receives its handle only after the alpha steps succeed,
// so a failure leaves it unloaded.
bool ResourceManager::LoadImageEntry(ImageRes* res)
{
    bool isNew = false;
    // Clears what an earlier load left behind, so the reason quoted below belongs to this image.
    ImageLib::ClearLoadFailure();
    SharedImageHandle handle = mApp->AcquireSharedImage(res->mPath, res->mVariant, &isNew,
                                                        res->mAlphaColor);
    MemoryImage* image = AsMemoryImage(handle.GetImage());
    if (!image) {
        // An image that failed before is kept as failed and not read again: read it once more
        // for the reason.
        if (!isNew)
            delete ImageLib::LoadImageFile(res->mPath, true, res->mAlphaColor);
        return RecordFailure(LoadFailureText("image", res->mPath, ImageLib::GetLoadFailure()));
    }

    // A new image's alpha companions, read before the lock is taken.
    std::unique_ptr<ImageLib::Image> alpha;
    std::unique_ptr<ImageLib::Image> grid;
    // An empty path means no companion was asked for and counts as success. Otherwise the picture
    // is filled or the failure recorded.
    auto readCompanion = [this](const std::string& path, std::unique_ptr<ImageLib::Image>& picture) {
        if (path.empty())
            return true;
        picture.reset(ImageLib::LoadImageFile(path, true));
        return picture || RecordFailure(LoadFailureText("image", path, ImageLib::GetLoadFailure()));
    };
    // An image that is already shared is not new, and its companions are neither read nor applied
    // a second time.
    if (isNew && (!readCompanion(res->mAlphaImagePath, alpha) || !readCompanion(res->mAlphaGridPath, grid))) {
        handle.Release();
        return false;
    }

    {
        // The image is registered already: a screen-mode change on the main thread walks every
        // image and re-applies its storage options, reading what is set here.
        std::lock_guard<std::recursive_mutex> lock(mApp->GetImageLock());
        if ((alpha && !ApplyAlphaImage(res, image, *alpha)) || (grid && !ApplyAlphaGrid(res, image, *grid))) {
            handle.Release();
            return false;
        }

        // The alpha values may just have changed, and the test of mHasTranslucency below depends
        // on them.
        image->UpdateAlphaFlags();
        res->mImage = handle;
        image->mWantDiscard = res->mNoBits;
        DDImage* device = dynamic_cast<DDImage*>(image);
        if (res->mDDSurface) {
            image->UpdateAlphaFlags();
            // Only an image without translucency goes to a surface. Its pixels are then marked for
            // discarding even if nobits was not given.
            if (!image->mHasTranslucency) {
                if (device)
                    device->mWantSurface = true;
                image->mWantDiscard = true;
            }
        }
        // An image that already has a surface is only marked for a palette; any other is converted
        // at once.
        if (res->mPalettize) {
            if (!device || !device->mSurface)
                image->ConvertToPalette();
            else
                image->mWantPalette = true;
        }
        if (res->mA4R4G4B4)
            image->mFlags |= ImageFlag_UseA4R4G4B4;
        if (res->mA8R8G8B8)
            image->mFlags |= ImageFlag_UseA8R8G8B8;
        if (res->mMinSubdivide)
            image->mFlags |= ImageFlag_MinSubdivide;

        if (res->mAnimation.mType != ImageAnimationType::None) {
            // The image owns its animation, so the previous one is deleted and a copy put in
            // place, leaving the record's own for later loads.
            delete image->mAnimation;
            image->mAnimation = new ImageAnimation(res->mAnimation);
        }
        image->mRows = res->mRows;
        image->mCols = res->mCols;
        image->mCellCount = res->mCels;

        // Comes last because the steps above may still need the pixels.
        if (image->mWantDiscard)
            image->DiscardPixels();
    }
    // Called after the lock is released, when the record already counts as loaded.
    OnEntryLoaded(res);
    return true;
}

// Takes the lowest byte of each companion pixel as the alpha of the matching image pixel and keeps
// the colour. Pixel 0xFF102030 with companion 0xFF808080 becomes 0x80102030. Both pictures must
// have the same size, which is checked before anything is written.
bool ResourceManager::ApplyAlphaImage(ImageRes* res, MemoryImage* image, const ImageLib::Image& alpha)
{
    if (alpha.mWidth != image->mWidth || alpha.mHeight != image->mHeight)
        return RecordFailure(FormatText("AlphaImage size mismatch between %s and %s",
                                        res->mPath.c_str(), res->mAlphaImagePath.c_str()));
    uint32_t* bits = image->GetPixels();
    if (bits) {
        const size_t count = size_t(image->mWidth) * size_t(image->mHeight);
        for (size_t i = 0; i < count; ++i)
            bits[i] = (bits[i] & 0x00FFFFFF) | (alpha.mPixels[i] & 0xFF) << 24;
    }
    image->MarkPixelsChanged();
    return true;
}

// Applies one cel-sized mask to every cel. An image of 100 by 40 with 5 cols and 2 rows needs a
// grid of 20 by 20. When the division leaves a remainder, the pixels past the last full cel keep
// their alpha.
bool ResourceManager::ApplyAlphaGrid(ImageRes* res, MemoryImage* image, const ImageLib::Image& grid)
{
    const int celWidth = image->mWidth / res->mCols;
    const int celHeight = image->mHeight / res->mRows;
    if (grid.mWidth != celWidth || grid.mHeight != celHeight)
        return RecordFailure(FormatText("GridAlphaImage size mismatch between %s and %s",
                                        res->mPath.c_str(), res->mAlphaGridPath.c_str()));
    uint32_t* bits = image->GetPixels();
    if (bits) {
        for (int row = 0; row < res->mRows; ++row)
            for (int col = 0; col < res->mCols; ++col)
                for (int y = 0; y < celHeight; ++y) {
                    // With those sizes, row 1, col 2 and y 3 start at (20 + 3) * 100 + 40 = 2340
                    // in the image and at 3 * 20 = 60 in the mask.
                    uint32_t* line = bits + size_t(row * celHeight + y) * size_t(image->mWidth) +
                                     size_t(col * celWidth);
                    const uint32_t* source = grid.mPixels + size_t(y) * size_t(celWidth);
                    for (int x = 0; x < celWidth; ++x)
                        line[x] = (line[x] & 0x00FFFFFF) | (source[x] & 0xFF) << 24;
                }
    }
    image->MarkPixelsChanged();
    return true;
}

// Loads into a free id and stores that id in the record only after success, so a failed sound
// still reads as -1. A missing sound manager is reported as having no free id.
bool ResourceManager::LoadSoundEntry(SoundRes* res)
{
    SoundManager* sounds = mApp ? mApp->GetResourceSoundManager() : nullptr;
    const int id = sounds ? sounds->FindFreeSoundId() : -1;
    if (id < 0)
        return RecordFailure("Out of free sound ids");
    if (!sounds->LoadSoundAt(id, res->mPath))
        return RecordFailure(LoadFailureText("sound", res->mPath, sounds->GetLoadFailure()));
    if (res->mVolume >= 0.0)
        sounds->SetSoundDefaultVolume(id, res->mVolume);
    if (res->mPan != 0)
        sounds->SetSoundDefaultPan(id, res->mPan);
    res->mManager = this;
    res->mSoundId = id;
    OnEntryLoaded(res);
    return true;
}

// Chooses among four sources in this order: a system font, a font drawn from a given picture, a
// copy of another font, and a font described by the file at the path. The record is changed only
// at the end, so a failure keeps whatever it held.
bool ResourceManager::LoadFontEntry(FontRes* res)
{
    std::unique_ptr<Font> font;
    std::unique_ptr<DDImage> image;
    ImageFont* imageFont = nullptr;
    if (res->mSysFont) {
        // On Windows 9x the font is created without bold and told to simulate it; elsewhere the
        // real bold face is requested.
        const bool simulateBold = res->mBold && IsWindows9x();
        auto sysFont = std::make_unique<SysFont>(res->mPath, res->mPointSize, res->mBold && !simulateBold,
                                                 res->mItalic, res->mUnderline);
        sysFont->mSimulateBold = simulateBold;
        sysFont->mDrawShadow = res->mShadow;
        font = std::move(sysFont);
    } else if (!res->mImagePath.empty()) {
        image.reset(mApp->LoadDeviceImage(res->mImagePath, true));
        if (!image)
            return RecordFailure(LoadFailureText("image", res->mImagePath, ImageLib::GetLoadFailure()));
        font = std::make_unique<ImageFont>(image.get(), res->mPath);
        imageFont = static_cast<ImageFont*>(font.get());
    } else if (res->mPath.compare(0, 5, "!ref:") == 0) {
        const std::string id = res->mPath.substr(5);
        // Looks among loaded fonts only, so the one referred to has to be loaded earlier.
        // "!ref:big" looks up "big", which must be the full id with its prefix.
        Font* other = FindFont(id);
        if (!other)
            return RecordFailure("Ref font not found: " + id);
        // A clone, because each record owns and destroys its own font.
        font.reset(other->Clone());
        // Null when the copied font is not an ImageFont; the checks and tags below are then
        // skipped.
        imageFont = dynamic_cast<ImageFont*>(font.get());
    } else {
        // The application is also the fonts' image registry.
        font = std::make_unique<ImageFont>(dynamic_cast<ImageRegistry*>(mApp), res->mPath);
        imageFont = static_cast<ImageFont*>(font.get());
    }

    if (imageFont) {
        if (!imageFont->mFontData || !imageFont->mFontData->mLoaded)
            return RecordFailure("Failed to load font: " + res->mPath);
        const std::string& tags = res->mTags;
        size_t start = 0;
        // Commas and blanks both separate, and empty pieces are dropped: "a, b" adds "a", skips
        // the gap between comma and space, then adds "b".
        while (start < tags.size()) {
            size_t end = tags.find_first_of(", \r\n\t", start);
            if (end == std::string::npos)
                end = tags.size();
            if (end > start)
                imageFont->AddTag(tags.substr(start, end - start));
            start = end + 1;
        }
        imageFont->PrepareIfNeeded();
    }
    // The earlier font goes before the picture it drew from.
    res->mFont = std::move(font);
    if (image)
        res->mImage = std::move(image);
    OnEntryLoaded(res);
    return true;
}

// Gives an empty handle when the id is unknown or its image is not loaded, and records no failure.
SharedImageHandle ResourceManager::FindImage(const std::string& id)
{
    ImageRes* res = FindLoaded<ImageRes>(mImages, id);
    return res ? res->mImage : SharedImageHandle();
}

int32_t ResourceManager::FindSoundId(const std::string& id)
{
    SoundRes* res = FindLoaded<SoundRes>(mSounds, id);
    return res ? res->mSoundId : -1;
}

// The record keeps ownership, so the pointer is good only until the font's group is unloaded or
// the manager is destroyed.
Font* ResourceManager::FindFont(const std::string& id)
{
    FontRes* res = FindLoaded<FontRes>(mFonts, id);
    return res ? res->mFont.get() : nullptr;
}

namespace {

// Tells whether a miss is tolerated: gaps must be allowed and the id must belong to a record the
// program is to supply. An id the manifest does not know is never a gap.
bool IsProgramGap(const ResourceManager::ResMap& table, const std::string& id, bool allowGaps)
{
    if (!allowGaps)
        return false;
    auto it = table.find(id);
    return it != table.end() && it->second->mFromProgram;
}

} // namespace

// Like FindImage, but a miss throws unless it is a tolerated gap, in which case the caller gets an
// empty handle and has to check for it.
SharedImageHandle ResourceManager::RequireImage(const std::string& id)
{
    if (ImageRes* res = FindLoaded<ImageRes>(mImages, id))
        return res->mImage;
    if (IsProgramGap(mImages, id, mAllowProgramGaps))
        return SharedImageHandle();
    // This also sets mFailed, so a caller that catches the exception has to go through
    // BeginGroupLoad before LoadNextPending will load again.
    RecordFailure("Image resource not found: " + id);
    throw ResourceManagerException(mFailureText);
}

// A tolerated gap comes back as -1, the same value FindSoundId gives for a miss.
int32_t ResourceManager::RequireSoundId(const std::string& id)
{
    if (SoundRes* res = FindLoaded<SoundRes>(mSounds, id))
        return res->mSoundId;
    if (IsProgramGap(mSounds, id, mAllowProgramGaps))
        return -1;
    RecordFailure("Sound resource not found: " + id);
    throw ResourceManagerException(mFailureText);
}

// May return null despite its name, when the font is a tolerated gap.
Font* ResourceManager::RequireFont(const std::string& id)
{
    if (FontRes* res = FindLoaded<FontRes>(mFonts, id))
        return res->mFont.get();
    if (IsProgramGap(mFonts, id, mAllowProgramGaps))
        return nullptr;
    RecordFailure("Font resource not found: " + id);
    throw ResourceManagerException(mFailureText);
}

} // namespace Vrim
