#pragma once
// The game's windows: one background picture shown modally over the screen, in a nested loop of
// the main loop, optionally growing in and shrinking out.
#include <cstdint>
#include <memory>
#include <string>

#include "widgets/Dialog.h"

struct LightRayList;

class BaseWindow : public Vrim::Dialog {
public:
    static constexpr int32_t kNoResult = Vrim::Dialog::kNoResult;

    BaseWindow(Vrim::Image* background, int id, bool modal, const std::string& header,
               const std::string& body, const std::string& footer);
    ~BaseWindow() override;

    void AddGlint(int x, int y);
    // The dialog result, or -1 when the window is already shown.
    int ShowModal();
    // ShowModal for a window made for this one showing: it is freed however the showing ends,
    // also when there is no widget manager to show it in (then -1).
    int ShowModalOnce();
    void SetCloseEffect(int8_t type) { mDisappearType = type; }
    // Draws the window's tree through g for an effect, also while it is out of the tree.
    void DrawForEffect(Vrim::Graphics* g);
    // Effect callbacks.
    void OnAppearDone();
    void CommitResult();

    virtual void PlayShowSound();
    virtual void PlayHideSound();

    void Update() override;
    void UpdatePartial(float fraction) override;
    void Draw(Vrim::Graphics* g) override;
    void MouseButtonDown(int /*x*/, int /*y*/, int /*button*/, int /*clickCount*/) override {}
    void MouseDrag(int /*x*/, int /*y*/) override {}
    bool ContainsLocalPoint(int /*x*/, int /*y*/) override { return true; }
    int AwaitResult(bool removeWhenDone) override;

    LightRayList* mGlints; // owned
    Vrim::Image* mBackground;
    int8_t mAppearType = 0;    // 0 none, 1 grow in
    int8_t mDisappearType = 0; // 0 none, 2 shrink out
    int32_t mCommittedResult = kNoResult;
    bool mClosing = false;

protected:
    // Black at alpha 80 over three screens each way, darkening everything behind the window.
    void DrawScreenShade(Vrim::Graphics* g);

private:
    // Outlives the window, so that a wait can tell whether the loop deleted it.
    struct Watch {
        bool mAlive = true;
        int32_t mResult = kNoResult;
    };
    std::shared_ptr<Watch> mWindowWatch = std::make_shared<Watch>();
};

class BaseHintWindow : public BaseWindow {
public:
    using BaseWindow::BaseWindow;

    void PlayShowSound() override;
    void PlayHideSound() override;
};

// Shows the window modally; in 3D display mode with the given appear and disappear effects.
// Returns the window's result, -1 when it is already shown.
int OpenWindow(BaseWindow* window, int8_t appearType, int8_t disappearType);
