/*
 * Checks how image handles count references to a shared entry and when the image registry is asked
 * to clean up. The fixture swaps a fake registry into the global pointer, and the tests read its
 * cleanRequested flag before and after a count reaches zero. A handle can also carry an unshared
 * image, owned or borrowed, which GetImage prefers over the shared one.
 */
#include <gtest/gtest.h>

#include <memory>

#include "FakeImageRegistry.h"
#include "graphics/MemoryImage.h"
#include "graphics/SharedImage.h"

using namespace Vrim;

namespace {

// Counts its deletions.
struct CountedImage : Image {
    explicit CountedImage(int* deleted) : mDeleted(deleted) {}
    ~CountedImage() override { ++*mDeleted; }
    int* mDeleted;
};

class SharedImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSaved = gImageRegistry;
        gImageRegistry = &mApp;
    }
    // The global must not keep pointing at mApp, which dies with the fixture.
    void TearDown() override { gImageRegistry = mSaved; }

    FakeImageRegistry mApp;
    ImageRegistry* mSaved = nullptr;
};

} // namespace

TEST_F(SharedImageTest, LastReleaseAsksForCleanUp)
{
    SharedImageEntry entry;
    entry.mImage = std::make_unique<Image>();
    SharedImageHandle first(&entry);
    SharedImageHandle second(first);
    EXPECT_EQ(entry.mRefCount, 2);
    EXPECT_EQ(second.GetSharedImage(), entry.mImage.get());
    first.Release();
    EXPECT_EQ(entry.mRefCount, 1);
    // One handle still holds the entry, so going from 2 to 1 makes no request.
    EXPECT_FALSE(mApp.cleanRequested);
    EXPECT_EQ(first.GetImage(), nullptr);
    second.Release();
    EXPECT_EQ(entry.mRefCount, 0);
    EXPECT_TRUE(mApp.cleanRequested);
}

TEST_F(SharedImageTest, CopiesDoNotOwnUnsharedImages)
{
    int deleted = 0;
    {
        SharedImageHandle owner;
        owner.AssignOwnedImage(std::make_unique<CountedImage>(&deleted));
        EXPECT_TRUE(owner.OwnsUnshared());
        {
            SharedImageHandle copy(owner);
            EXPECT_FALSE(copy.OwnsUnshared());
            EXPECT_EQ(copy.GetImage(), owner.GetImage());
        }
        // The copy has been destroyed by now; had it taken ownership, the image would already be
        // counted as deleted.
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);
}

TEST_F(SharedImageTest, UnsharedImageWinsAndAssignments)
{
    Image ownImage;
    SharedImageEntry entry{std::make_unique<Image>(), 0};
    SharedImageEntry other{std::make_unique<Image>(), 0};
    Image* const sharedImage = entry.mImage.get();
    Image* const otherImage = other.mImage.get();
    SharedImageHandle h(&entry);
    h.mUnshared = &ownImage;
    EXPECT_EQ(h.GetImage(), &ownImage);
    EXPECT_EQ(h.GetSharedImage(), sharedImage);

    SharedImageHandle g;
    g.AssignHandle(h); // the entry only
    EXPECT_EQ(entry.mRefCount, 2);
    EXPECT_EQ(g.GetImage(), sharedImage);

    g.AssignEntry(&other);
    EXPECT_EQ(entry.mRefCount, 1);
    EXPECT_EQ(other.mRefCount, 1);

    // Assigning a handle its own entry keeps the reference and asks for no clean-up.
    g.AssignHandle(g);
    EXPECT_EQ(other.mRefCount, 1);
    EXPECT_EQ(g.GetSharedImage(), otherImage);
    EXPECT_FALSE(mApp.cleanRequested);

    // Taking an unshared image gives up the last reference to other, 1 to 0, and that raises the
    // request.
    g.AssignImage(&ownImage);
    EXPECT_EQ(other.mRefCount, 0);
    EXPECT_TRUE(mApp.cleanRequested);
    EXPECT_EQ(g.mShared, nullptr);
    EXPECT_EQ(g.GetImage(), &ownImage);
    h.mUnshared = nullptr;
}
