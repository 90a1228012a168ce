#include "kelvarra/GameApp.h"

#include <cstdio>
#include <cstdlib>

#include "files/PakInterface.h"
#include "field/panels/TopPanel.h"
#include "kelvarra/GameBindings.h"
#include "resources/ResourceManager.h"
#include "game/FrameClock.h"
#include "game/GameRandom.h"
#include "game/MusicManager.h"
#include "game/ScreenFactories.h"
#include "game/UserProfile.h"
#include "game/particles/GlobalParticles.h"
#include "game/screens/GameStateManager.h"
#include "game/screens/MenuScreen.h"
#include "game/screens/TitleScreen.h"
#include "game/ui/Cursors.h"
#include "game/ui/SmallWindows.h"
#include "game/ui/UiShell.h"
#include "platform/Debug.h"
#include "platform/Paths.h"
#include "town/Town.h"
#include "widgets/WidgetManager.h"

GameApp* gGameApp = nullptr;

namespace {

constexpr int kCursorArrow = 0;
constexpr int kCursorNone = 11;

// The groups of the loading thread, in load order; "Sounds" follows when sound is on.
const char* const kLoadingGroups[] = {"Common", "Fonts", "Buildings", "TownAnimation",
                                      "Field", "Blocks", "BonusPanel"};

// For the manifests and groups whose failure does not stop the game: the reason, which the next
// load would otherwise clear unseen.
void LogResourceFailure(const Vrim::ResourceManager& resources)
{
    plat::DebugOutputF("Resource load failed: %s\r\n", resources.GetFailureText().c_str());
}

}  // namespace

GameApp::GameApp()
{
    gGameApp = this;
    mProductName = "Kelvarra";
    mProductVersion = "1.10";
    mTitle = mProductName + " v. " + mProductVersion;
    mRegKey = "Quorel Studio\\Kelvarra";
    mCompanyName = "Quorel Studio";
    mWidth = 800;
    mHeight = 600;
    mColorDepth = 32;
    mIsWindowed = false;
    mTry3DOnce = true;
}

GameApp::~GameApp()
{
    AwaitLoadingThread(); // the loading work builds the screens deleted below
    if (mTitleScreen) {
        mWidgetManager->RemoveWidget(mTitleScreen);
        delete mTitleScreen;
        mTitleScreen = nullptr;
    }
    if (mStateManager) {
        mStateManager->OnStackEmpty();
        delete mStateManager;
        mStateManager = nullptr;
    }
    TopPanel::DeleteInstance();
    delete Town::PeekInstance();
    UserProfile::DeleteInstance();  // writes the profile's slot file

    if (CustomCursor* cursor = CustomCursor::PeekInstance())
        mWidgetManager->RemoveWidget(cursor);
    CursorPointer::DeleteInstance();
    CustomCursor::DeleteInstance();
    GlobalParticles::DeleteInstance();
    MusicManager::DeleteInstance();

    mWidgetManager->RemoveAllWidgets(true, false);
    if (mResourceManager)
        mResourceManager->UnloadGroup("");
    if (gGameApp == this)
        gGameApp = nullptr;
}

void GameApp::Init()
{
    if (!HandleChangeDirectory(mProgramFolder))
        plat::SetWorkingFolder(mProgramFolder);
    LoadSettingsFile("config.xml");
    mMusicVolume = GetDoublePropertyOr("default_music_volume", mMusicVolume);
    mNoSoundNeeded = true;
    mCmdLineParsed = true;

    CustomVrimAppBase::Init();
    if (mShutdown)
        return;
    if (gPakInterface)
        (void)gPakInterface->MountPakFile("other.pak");  // optional: it overrides main.pak's entries

    mCustomCursors = false;
    SetCursorKind(mIsWindowedNow ? kCursorArrow : kCursorNone);

    char translation[64];
    std::snprintf(translation, sizeof translation, "properties\\trans_%02d.xml",
                  int(GetIntPropertyOr("language_id", 0)));
    // A file that fails has been shown to the player; the game goes on with the texts it has.
    (void)LoadPropertiesFile(FileExistsReplayable(translation) ? std::string(translation)
                                                               : std::string("properties\\trans.xml"),
                             true, false);
    (void)LoadPropertiesFile(GetStringPropertyOr("language_file", "properties\\language.xml"), true, false);
    (void)LoadPropertiesFile("properties\\game_sets.xml", true, false);

    // After the property files, so that a pair on the command line overrides them.
    ProcessCommandLine();

    if (GetBoolProperty("sound", true)) {
        mNoSoundNeeded = false;
        RecreateSound();
    }
    if (GetBoolProperty("force3d", false))
        SwitchDisplay3D(true, true);

    BindGameShell();

    LoadDefaultResourceManifest();
    if (!mResourceManager->LoadGroup("General")) {
        mLoadingFailed = true;
        ReportResourceError(true);
        return;
    }
    // The loading screen's resources are not required; a failure is only logged.
    if (!mResourceManager->LoadManifest("properties\\loading.xml"))
        LogResourceFailure(*mResourceManager);
    if (!mResourceManager->LoadGroup("Loading"))
        LogResourceFailure(*mResourceManager);

    mWidgetManager->AddWidget(CustomCursor::GetInstance());

    for (const std::string& manifest :
         {std::string("properties\\field.xml"), GetStringPropertyOr("fonts_file", "properties\\fonts.xml"),
          std::string("properties\\blocks.xml"), std::string("properties\\buildings.xml"),
          std::string("properties\\town_animation.xml"), std::string("properties\\bonus_panel.xml"),
          std::string("properties\\sounds.xml")})
        (void)mResourceManager->LoadManifest(manifest);
    // The first failure stays recorded (and makes every later manifest false) until a group load.
    if (mResourceManager->HasFailed())
        LogResourceFailure(*mResourceManager);

    // The screens that the loading thread builds draw from the generator: from the application's
    // seed (a demo's recorded one), not from whatever an earlier game in this process left.
    SeedRandom(mRandomSeed);

    // Read here, on the main thread, rather than on first use by the loading thread's screens:
    // its remembered slot is a registry read that a demo records in order with the input.
    UserProfile::GetInstance();

    mTitleScreen = new TitleScreen(this);
    mWidgetManager->AddWidget(mTitleScreen);
    mStateManager = new GameStateManager();

    int32_t total = 0;
    for (const char* group : kLoadingGroups)
        total += mResourceManager->CountGroupResources(group);
    if (!mNoSoundNeeded)
        total += mResourceManager->CountGroupResources("Sounds");
    mLoadingStepsTotal = total;
}

bool GameApp::LoadResourceGroup(const std::string& group)
{
    mResourceManager->BeginGroupLoad(group);
    while (RunLoadingStep([this] { return mResourceManager->LoadNextPending(); })) {
        if (mShutdown)
            return false;
        mLoadingStepsDone += 1;
    }
    if (mResourceManager->HasFailed()) {
        ReportResourceError(false);
        mLoadingFailed = true;
        return false;
    }
    return true;
}

void GameApp::LoadingThreadWork()
{
    for (const char* group : kLoadingGroups)
        if (!LoadResourceGroup(group))
            return;
    if (!mNoSoundNeeded && !LoadResourceGroup("Sounds"))
        return;

    RunLoadingStep([] { GlobalParticles::GetInstance(); });
    RunLoadingStep([this] { CreateMenuScreenState(mStateManager, "MenuScreen"); });
    RunLoadingStep([this] { BuildGameScreenState(mStateManager, "GameScreen"); });
    RunLoadingStep([this] { BuildTownScreenState(mStateManager, "TownScreen"); });
    RunLoadingStep([this] { BuildTownUpgradeScreenState(mStateManager, "TownUpgradeScreen"); });
}

void GameApp::OnLoadingFinished()
{
    if (mLoadingFailed)
        return;
    // Seeded here, on the main thread at the hand-over, from the game time that loading took:
    // seeded on the loading thread, the state would depend on that thread's pace and race with
    // the main thread's draws.
    SeedRandom(0);
    SetCursorKind(kCursorNone);
    if (mTitleScreen)
        mTitleScreen->SetLoadingDone();
}

void GameApp::EnterMainMenu()
{
    mResourceManager->UnloadGroup("Loading");
    mTitleScreen = nullptr;
    CustomCursor::GetInstance()->SetCursor(CursorPointer::GetInstance());
    if (mStateManager)
        mStateManager->ChangeState(mStateManager->FindState("MenuScreen"));
}

void GameApp::ShowNotSaved(const std::string& message)
{
    const bool windowsRun = !mShutdown && mStateManager != nullptr && mTitleScreen == nullptr &&
                            UiWidgetManager() != nullptr && plat::CurrentThreadId() == mMainThreadId;
    if (windowsRun)
        ShowInformWindow(message);
    else
        CustomVrimAppBase::ShowNotSaved(message);
}

void GameApp::HandleCommandLineOption(const std::string& name, const std::string& value)
{
    plat::DebugOutputF("theParamName = \"%s\", theParamValue = \"%s\"", name.c_str(), value.c_str());
    if (name != "set_start_level")
        return;
    const size_t at = value.find("level");
    if (at == std::string::npos)
        return;
    const std::string digits = value.substr(at + 5, 3);
    int level = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            break;
        level = level * 10 + (c - '0');
    }
    SetIntProperty("set_start_level", level);
    if (GetIntPropertyOr("set_total_levels", 0) < level)
        SetIntProperty("set_total_levels", level);
}
