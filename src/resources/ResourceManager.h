/*
 * Declares a manager that files resource records by id in three tables, one each for images,
 * sounds and fonts, with a further map that lists record pointers by group. Records share the base
 * BaseRes, so their data can be released through one virtual call whatever the kind. Reading works
 * on XML items and loading works on records, so a record can exist before its data does. What the
 * manager needs from the application comes through ResourceHost: images, the sound manager and the
 * image lock.
 */
#pragma once
// Resource manifests: groups of images, sounds and fonts, loaded and freed a group at a time and
// looked up by id.
#include <cstdint>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "graphics/ImageAnimation.h"
#include "graphics/SharedImage.h"

namespace Vrim {

class DDImage;
class Font;
class MemoryImage;
class SoundManager;
class XMLParser;
struct XmlItem;
namespace ImageLib {
class Image;
}

// What the resource manager needs of the application, which implements it.
class ResourceHost {
public:
    virtual ~ResourceHost() = default;
    virtual bool IsDisplay3D() = 0;
    // The lock of every image, entered recursively: the application's walks over all its images (a
    // screen-mode change re-applying their storage options) hold it, so an image is set up under it.
    virtual std::recursive_mutex& GetImageLock() = 0;
    // The default colour equals the initial ImageRes::mAlphaColor, so a record left alone and a
    // call that omits the argument ask for the same thing.
    [[nodiscard]] virtual SharedImageHandle AcquireSharedImage(const std::string& path, const std::string& variant, bool* isNew,
                                                 uint32_t alphaOnlyColor = 0xFFFFFF) = 0;
    // A new image that the caller owns; null on failure.
    [[nodiscard]] virtual DDImage* LoadDeviceImage(const std::string& path, bool updateAlpha, uint32_t alphaOnlyColor = 0xFFFFFF) = 0;
    // Null while there is none.
    virtual SoundManager* GetResourceSoundManager() = 0;
};

// Keeps its own copy of the text. The pointer from what() is good only as long as the exception
// object lives.
class ResourceManagerException : public std::exception {
public:
    explicit ResourceManagerException(std::string text) : mText(std::move(text)) {}
    const char* what() const noexcept override { return mText.c_str(); }

    std::string mText;
};

class ResourceManager {
public:
    enum ResKind : int32_t { ResKind_Image = 0, ResKind_Sound = 1, ResKind_Font = 2 };

    // The virtual destructor lets a table delete a record through a BaseRes pointer. ReleaseData
    // is separate from it: the data goes while the record stays, still holding the id and path
    // needed to load it again.
    struct BaseRes {
        virtual ~BaseRes() = default;
        virtual void ReleaseData() {}

        // ImageRes and SoundRes set this in their constructors. A bare BaseRes counts as an image,
        // so a new record type has to set its own kind.
        int32_t mKind = ResKind_Image;
        std::string mId;
        std::string mGroup;
        std::string mPath;
        std::map<std::string, std::string> mAttributes;
        bool mFromProgram = false;
    };

    struct ImageRes : BaseRes {
        ImageRes() { mKind = ResKind_Image; }
        void ReleaseData() override { mImage.Release(); }

        SharedImageHandle mImage;
        std::string mAlphaImagePath;
        std::string mAlphaGridPath;
        std::string mVariant;
        // Starts true, unlike the flags after it, so a record has to be opted out of this one and
        // into the others.
        bool mPalettize = true;
        bool mA4R4G4B4 = false;
        bool mA8R8G8B8 = false;
        bool mDDSurface = false;
        bool mNoBits = false;
        bool mMinSubdivide = false;
        int32_t mRows = 1;
        int32_t mCols = 1;
        int32_t mCels = 1;
        uint32_t mAlphaColor = 0xFFFFFF;
        ImageAnimation mAnimation;
    };

    struct SoundRes : BaseRes {
        SoundRes() { mKind = ResKind_Sound; }
        void ReleaseData() override;

        // ReleaseData takes no arguments, so a sound record carries its own way back to the
        // manager. Not owned, and null until it is set.
        ResourceManager* mManager = nullptr;
        // -1 means no sound; DSoundManager numbers its sounds from 0 and returns -1 when a load
        // fails.
        int32_t mSoundId = -1;
        double mVolume = -1.0;
        int32_t mPan = 0;
    };

    struct FontRes : BaseRes {
        // Font and DDImage are only forward declared here, and unique_ptr needs the complete type
        // to delete its object, so the constructor and destructor must stay out of line.
        FontRes();
        ~FontRes() override;
        void ReleaseData() override;

        std::unique_ptr<Font> mFont;
        std::unique_ptr<DDImage> mImage;  // an image font's picture, which the font draws from
        std::string mImagePath;
        std::string mTags;
        bool mSysFont = false;
        bool mBold = false;
        bool mItalic = false;
        bool mUnderline = false;
        bool mShadow = false;
        int32_t mPointSize = 0;
    };

    // Owns its records.
    using ResMap = std::map<std::string, BaseRes*>;

    explicit ResourceManager(ResourceHost* app);
    // The tables own their records through raw pointers, so a copied manager would delete the same
    // records a second time.
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    virtual bool ReadResourceCommon(XmlItem& item, BaseRes* res, ResMap& table);
    virtual bool ReadSoundEntry(XmlItem& item);
    virtual bool ReadImageEntry(XmlItem& item);
    virtual bool ReadFontEntry(XmlItem& item);
    virtual bool ReadDefaultsEntry(XmlItem& item);
    virtual bool ReadGroupEntries();
    virtual void UnloadGroup(const std::string& group);
    virtual void UnloadGroupInTable(ResMap& table, const std::string& group);
    virtual bool LoadImageEntry(ImageRes* res);
    virtual bool LoadFontEntry(FontRes* res);
    virtual bool LoadSoundEntry(SoundRes* res);
    virtual ~ResourceManager();
    virtual bool LoadNextPending();
    virtual void OnEntryLoaded(BaseRes* /*res*/) {}
    virtual void BeginGroupLoad(const std::string& group);
    [[nodiscard]] virtual bool LoadGroup(const std::string& group);
    virtual SharedImageHandle RequireImage(const std::string& id);
    virtual int32_t RequireSoundId(const std::string& id);
    virtual Font* RequireFont(const std::string& id);

    [[nodiscard]] bool LoadManifest(const std::string& fileName);
    SharedImageHandle FindImage(const std::string& id);
    int32_t FindSoundId(const std::string& id);
    Font* FindFont(const std::string& id);
    int32_t CountGroupResources(const std::string& group);
    bool HasFailed() const { return mFailed; }
    // Returns a copy, so a later failure does not alter a text the caller already holds.
    std::string GetFailureText() const { return mFailureText; }
    bool IsGroupLoaded(const std::string& group) const { return mLoadedGroups.count(group) != 0; }

    bool RecordFailure(const std::string& text);
    bool ReadManifestGroups();
    // Under the image lock; the companions are read before it is taken.
    bool ApplyAlphaImage(ImageRes* res, MemoryImage* image, const ImageLib::Image& alpha);
    bool ApplyAlphaGrid(ImageRes* res, MemoryImage* image, const ImageLib::Image& grid);

    std::set<std::string> mLoadedGroups;
    ResMap mImages;
    ResMap mSounds;
    ResMap mFonts;
    // XMLParser is incomplete in this header, which is another reason to keep the manager's
    // destructor out of line.
    std::unique_ptr<XMLParser> mReader;
    std::string mFailureText;
    bool mFailed = false;
    // Not owned. It has no default value, so the constructor must set it.
    ResourceHost* mApp;
    std::string mCurrentGroup;
    std::string mDefaultPath;
    std::string mDefaultIdPrefix;
    bool mAllowProgramGaps = false;
    bool mAllowRedefinition = false;
    bool mLastWasDuplicate = false;
    // These pointers do not own anything; the ResMap tables do. A record deleted from its table
    // must leave its list here too, or the list keeps a dead pointer.
    std::map<std::string, std::list<BaseRes*>> mGroups;
    // The list being stepped through, with the place in it below. The position has no meaning
    // while this is null. A pointer into mGroups stays good when other groups are added, because
    // std::map does not move its elements, but not once its own group is erased.
    const std::list<BaseRes*>* mStepList = nullptr;
    std::list<BaseRes*>::const_iterator mStepPos;

private:
    bool ReadImageAttributes(const XmlItem& item, ImageRes* res);
    bool ReadSoundAttributes(const XmlItem& item, SoundRes* res);
    bool ReadFontAttributes(const XmlItem& item, FontRes* res);
    // One routine can serve the three kinds: readOwn takes a pointer to one of the attribute
    // readers above, and Res is deduced from it.
    template <class Res>
    bool ReadEntry(XmlItem& item, ResMap& table, bool (ResourceManager::*readOwn)(const XmlItem&, Res*));
};

} // namespace Vrim
