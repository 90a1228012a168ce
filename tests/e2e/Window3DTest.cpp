// A game window in the 3D display: the game starts in 3D, and at the first start the new-profile
// window grows in from 70 % about the screen centre while it fades in, stays at full size, and
// shrinks out again while it fades out once the name is given. Its size and fade are read from
// what the 3D device was asked to draw each frame: the quads textured with the window's picture.
#include <cmath>

#include "PlayedGame.h"
#include "display/DDInterface.h"
#include "display/TextureGrid.h"
#include "game/ui/WindowEffects.h"
#include "graphics/MemoryImage.h"
#include "platform/d3d/Direct3D.h"

namespace {

using namespace e2e;

// What one frame drew with the window's picture.
struct Drawn {
    long update = 0;
    float left = 0, top = 0, right = 0, bottom = 0;
    uint32_t alpha = 0; // the quads' largest diffuse alpha
    bool white = true;  // every quad drawn in the picture's own colours
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
};

enum class Phase { Before, Appearing, Shown, Disappearing };

TEST_F(PlayThrough, AWindowGrowsInAndShrinksOutInThreeD)
{
    NewProfileWindow* window = nullptr;
    int width = 0, height = 0;
    Phase phase = Phase::Before;
    std::vector<Drawn> appearing, shown, disappearing;

    // The frame's device calls since the last update, read and cleared after every update.
    auto sample = [&] {
        std::vector<plat::D3DCallRecord>& log = plat::D3DAdapter::Log();
        NewProfileWindow* open = NewProfileWindow::PeekInstance();
        auto* image = open ? dynamic_cast<Vrim::MemoryImage*>(open->mBackground) : nullptr;
        if (image && image->mTextureGrid) {
            std::set<const plat::DirectDrawSurface*> pieces;
            for (const Vrim::TexturePiece& piece : image->mTextureGrid->mPieces)
                pieces.insert(piece.mTexture);
            Drawn d{Game().mUpdates, 1e9f, 1e9f, -1e9f, -1e9f, 0};
            bool any = false;
            for (const plat::D3DCallRecord& call : log) {
                if (call.call != "DrawPrimitive" || !pieces.count(call.surface))
                    continue;
                for (const plat::D3DTLVertex& v : call.vertices) {
                    any = true;
                    d.left = std::min(d.left, v.sx);
                    d.top = std::min(d.top, v.sy);
                    d.right = std::max(d.right, v.sx);
                    d.bottom = std::max(d.bottom, v.sy);
                    d.alpha = std::max(d.alpha, v.color >> 24);
                    d.white = d.white && (v.color & 0xFFFFFFu) == 0xFFFFFFu;
                }
            }
            if (any) {
                if (phase == Phase::Appearing)
                    appearing.push_back(d);
                else if (phase == Phase::Shown)
                    shown.push_back(d);
                else if (phase == Phase::Disappearing)
                    disappearing.push_back(d);
            }
        }
        log.clear();
    };
    auto effect = [&](auto* kind) {
        for (Vrim::Widget* child : Game().mWidgetManager->mChildren)
            if (dynamic_cast<decltype(kind)>(child))
                return true;
        return false;
    };

    Steps steps;
    steps.Add("the title screen", [&] { return Game().mTitleScreen != nullptr; }, [&] {
        EXPECT_TRUE(Game().Is3DModeOn()) << "the game starts in 3D";
        ASSERT_NE(Game().mDDInterface, nullptr);
        EXPECT_TRUE(Game().mDDInterface->mIs3D);
        EXPECT_NE(Game().mDDInterface->mD3D, nullptr) << "drawn through the 3D device";
        plat::D3DAdapter::Log().clear();
        plat::D3DAdapter::SetLogging(true);
    });
    steps.Add("the new-profile window growing in", [&] {
        sample();
        window = NewProfileWindow::PeekInstance();
        if (window && window->mManager && effect(static_cast<EffectWindowAppearAlt*>(nullptr))) {
            width = window->mBackground ? window->mBackground->GetWidth() : 0;
            height = window->mBackground ? window->mBackground->GetHeight() : 0;
            return true;
        }
        return false;
    }, [&] { phase = Phase::Appearing; });
    int windowX = 0, windowY = 0;
    steps.Add("the window grown in", [&] {
        sample();
        return window->mVisible && !effect(static_cast<EffectWindowAppearAlt*>(nullptr));
    }, [&] {
        phase = Phase::Shown;
        windowX = window->mX;
        windowY = window->mY;
    });
    long shownAt = 0;
    steps.Add("a few frames at full size", [&] {
        sample();
        if (shownAt == 0)
            shownAt = Game().mUpdates;
        return Game().mUpdates > shownAt + 30;
    }, [&] { Game().Input().Text("bo"); });
    steps.Add("the name typed", [&] {
        sample();
        return window->mNameBox->mText == "BO";
    }, [&] {
        Game().ClickOn(window->mOkButton);
    });
    steps.Add("the window shrinking out", [&] {
        sample();
        if (!effect(static_cast<EffectWindowDisappearAlt*>(nullptr)))
            return false;
        phase = Phase::Disappearing;
        return true;
    }, [] {});
    steps.Add("the window gone", [&] {
        sample();
        return NewProfileWindow::PeekInstance() == nullptr &&
               !effect(static_cast<EffectWindowDisappearAlt*>(nullptr));
    }, [&] {
        window = nullptr;
        phase = Phase::Before;
        plat::D3DAdapter::SetLogging(false);
        plat::D3DAdapter::Log().clear();
        EXPECT_EQ(GetProfileName(), "BO");
    });
    Play(steps, 60000);
    plat::D3DAdapter::SetLogging(false);
    plat::D3DAdapter::Log().clear();

    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    // An effect lasts 0.2 s: several frames of each.
    ASSERT_GE(appearing.size(), 4u);
    ASSERT_GE(shown.size(), 2u);
    ASSERT_GE(disappearing.size(), 4u);

    auto scale = [&](const Drawn& d) { return d.Width() / float(width); };
    auto centred = [&](const Drawn& d, const char* phaseName, size_t i) {
        // About the screen centre, whatever the scale; width and height keep the picture's shape.
        EXPECT_NEAR((d.left + d.right) / 2, 400.0f, 1.0f) << phaseName << " frame " << i;
        EXPECT_NEAR((d.top + d.bottom) / 2, 300.0f, 1.0f) << phaseName << " frame " << i;
        EXPECT_NEAR(d.Height() / float(height), scale(d), 0.01f) << phaseName << " frame " << i;
        EXPECT_GE(scale(d), 0.7f - 0.005f) << phaseName << " frame " << i;
        EXPECT_LE(scale(d), 1.0f + 0.005f) << phaseName << " frame " << i;
    };

    // The fade is the alpha the picture's quads carry; the picture keeps its own colours
    // throughout (the screen shade drawn before it does not tint it).
    const float full = 255.0f;
    auto fade = [&](const Drawn& d) { return float(d.alpha) / full; };
    for (const std::vector<Drawn>* frames : {&appearing, &shown, &disappearing})
        for (size_t i = 0; i < frames->size(); ++i)
            EXPECT_TRUE((*frames)[i].white) << "frame " << i << " of update " << (*frames)[i].update;

    // Growing in: from near 70 % and transparent to full size and strength, never back.
    for (size_t i = 0; i < appearing.size(); ++i) {
        centred(appearing[i], "appearing", i);
        // The scale follows the fade: s = 0.7 + 0.3 x fade.
        EXPECT_NEAR(scale(appearing[i]), 0.7f + 0.3f * fade(appearing[i]), 0.02f) << "appearing frame " << i;
        if (i > 0) {
            EXPECT_GE(scale(appearing[i]), scale(appearing[i - 1])) << "appearing frame " << i;
            EXPECT_GE(appearing[i].alpha, appearing[i - 1].alpha) << "appearing frame " << i;
        }
    }
    EXPECT_LT(scale(appearing.front()), 0.8f);
    EXPECT_LT(fade(appearing.front()), 0.34f);
    EXPECT_NEAR(scale(appearing.back()), 1.0f, 0.005f);

    // Shown: the picture at its own size where the window stands, opaque.
    for (size_t i = 0; i < shown.size(); ++i) {
        centred(shown[i], "shown", i);
        EXPECT_NEAR(shown[i].Width(), float(width), 0.01f) << "shown frame " << i;
        EXPECT_NEAR(shown[i].left, float(windowX), 1.0f) << "shown frame " << i;
        EXPECT_NEAR(shown[i].top, float(windowY), 1.0f) << "shown frame " << i;
        EXPECT_EQ(shown[i].alpha, 255u) << "shown frame " << i;
    }

    // Shrinking out: from full size down to near 70 % and transparent, never back.
    for (size_t i = 0; i < disappearing.size(); ++i) {
        centred(disappearing[i], "disappearing", i);
        EXPECT_NEAR(scale(disappearing[i]), 0.7f + 0.3f * fade(disappearing[i]), 0.02f)
            << "disappearing frame " << i;
        if (i > 0) {
            EXPECT_LE(scale(disappearing[i]), scale(disappearing[i - 1])) << "disappearing frame " << i;
            EXPECT_LE(disappearing[i].alpha, disappearing[i - 1].alpha) << "disappearing frame " << i;
        }
    }
    EXPECT_GT(scale(disappearing.front()), 0.9f);
    EXPECT_LT(scale(disappearing.back()), 0.75f);
    EXPECT_LT(fade(disappearing.back()), 0.1f);
}

}  // namespace
