#pragma once
// The game-independent application layer: the frame clock's tick accumulator, the settings file
// and its rectangle map.
#include <map>
#include <string>

#include "app/VrimAppBase.h"
#include "graphics/Rect.h"

namespace Vrim {

class CustomVrimAppBase : public VrimAppBase {
public:
    CustomVrimAppBase();
    ~CustomVrimAppBase() override;

    void Init() override;
    void PerformFractionalUpdate(float fraction) override;
    // A silent music interface when sound is off, otherwise the framework's choice.
    [[nodiscard]] std::unique_ptr<Vrim::MusicInterface> ChooseMusicInterface(WindowHandle window) override;
    void OnActivated() override;
    void OnDeactivated() override;
    // F3 frame rate (Shift: overlay mode), F8 video stats (Shift: 3D switch), F11 screenshot.
    bool HandleDebugKey(int key) override;
    // Sound manager and music interface made anew for the current sound-off setting.
    void RecreateSound();

    // False when the file cannot be read or is not well-formed XML; nothing is stored then.
    virtual bool LoadSettingsFile(const std::string& fileName);
    void SetRect(const std::string& name, int32_t x, int32_t y, int32_t width, int32_t height);

    std::map<std::string, Rect> mRects;
    double mTickAccumulator = 0.0;  // the sum of all fractional-update amounts, in ticks
};

// This layer's application pointer; null before construction and after destruction.
extern CustomVrimAppBase* gCustomVrimApp;

} // namespace Vrim
