#pragma once
// The game's application object: start-up, the loading thread, the hand-over from the title
// screen to the menu, the command line and the order of destruction.
#include <atomic>
#include <string>

#include "game/CustomVrimAppBase.h"

class GameStateManager;
class TitleScreen;

class GameApp : public Vrim::CustomVrimAppBase {
public:
    GameApp();
    ~GameApp() override;

    void Init() override;
    void LoadingThreadWork() override;
    void OnLoadingFinished() override;
    void HandleCommandLineOption(const std::string& name, const std::string& value) override;
    // In the game's own message window while the menu and the screens run; else a message box.
    void ShowNotSaved(const std::string& message) override;

    // Loads the group one resource at a time, counting each as a loading step; false when the
    // application is shutting down or the group failed (reported, loading marked failed).
    bool LoadResourceGroup(const std::string& group);
    // The title screen has left (it removed itself and queued its own deletion).
    void EnterMainMenu();

    TitleScreen* mTitleScreen = nullptr;  // owned while the start-up shows it
    GameStateManager* mStateManager = nullptr;
    std::atomic<bool> mLoadingFailed{false};
};

// The application while a GameApp exists.
extern GameApp* gGameApp;
