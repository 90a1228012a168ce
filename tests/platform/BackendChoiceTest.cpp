// The choice of back ends, the services that follow it, and what their set-up reports: the reason
// of a failure to the caller and the log, what was obtained to the log. SDL's dummy drivers stand
// in for a system without an X server; a driver name SDL does not know forces a failure.
#include "platform/Backend.h"
#include "platform/BackendChoice.h"
#include "platform/Debug.h"
#include "platform/audio/AudioDevice.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/music/BassStandIn.h"
#include "platform/music/MusicLibrary.h"
#include "platform/present/HeadlessPresenter.h"
#include "platform/present/SdlPresenter.h"
#include "platform/sdl/SdlHandles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace plat;

namespace {

// Sets (or with null unsets) an environment variable until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : mName(name)
    {
        if (const char* old = std::getenv(name))
            mOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (mOld)
            setenv(mName.c_str(), mOld->c_str(), 1);
        else
            unsetenv(mName.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string mName;
    std::optional<std::string> mOld;
};

// The debug output while alive.
class LogCapture {
public:
    LogCapture()
    {
        SetDebugOutputSink([this](std::string_view text) { mText += text; });
    }
    ~LogCapture() { SetDebugOutputSink({}); }
    const std::string& Text() const { return mText; }

private:
    std::string mText;
};

std::string Describe(const BackendSet& s)
{
    return std::string("window ") + NameOf(s.window) + (s.headlessWithoutVideo ? " (else headless)" : "") +
           ", presenter " + NameOf(s.presenter) + ", audio " + NameOf(s.audio) + ", music " + NameOf(s.music);
}

}  // namespace

TEST(BackendChoice, EnvironmentAndRequestsPickTheSet)
{
    using K = BackendKind;
    using P = PresenterKind;
    using A = AudioBackend;
    struct Case {
        bool headless;
        BackendRequest request;
        BackendSet expected;
    } cases[] = {
        // A desktop: SDL for everything, headless when the video does not start.
        {false, {}, {K::Sdl, true, P::Sdl, A::Sdl, A::Sdl}},
        // KELVARRA_HEADLESS=1: nothing of the system.
        {true, {}, {K::Headless, false, P::Headless, A::Silent, A::Silent}},
        // A request by name wins over the environment, for that service only (the real-window
        // tests ask for SDL windows under a headless ctest).
        {true, {K::Sdl, A::Automatic, A::Automatic}, {K::Sdl, false, P::Sdl, A::Silent, A::Silent}},
        {false, {K::Headless, A::Automatic, A::Automatic}, {K::Headless, false, P::Headless, A::Sdl, A::Sdl}},
        {false, {K::Sdl, A::Automatic, A::Automatic}, {K::Sdl, false, P::Sdl, A::Sdl, A::Sdl}},
        {true, {K::Automatic, A::Sdl, A::Automatic}, {K::Headless, false, P::Headless, A::Sdl, A::Silent}},
        {false, {K::Automatic, A::Automatic, A::Silent}, {K::Sdl, true, P::Sdl, A::Sdl, A::Silent}},
        {false, {K::Automatic, A::Silent, A::Sdl}, {K::Sdl, true, P::Sdl, A::Silent, A::Sdl}},
    };
    for (const Case& c : cases) {
        BackendEnvironment environment;
        environment.headless = c.headless;
        const BackendSet got = ChooseBackends(environment, c.request);
        EXPECT_EQ(got, c.expected) << (c.headless ? "headless" : "desktop") << ", window asked "
                                   << NameOf(c.request.window) << ", audio asked " << NameOf(c.request.audio)
                                   << ", music asked " << NameOf(c.request.music) << ": got " << Describe(got)
                                   << ", expected " << Describe(c.expected);
    }
}

TEST(BackendChoice, OnlyTheValueOneAsksForHeadless)
{
    struct Case {
        const char* value;  // null: unset
        bool headless;
    } cases[] = {{"1", true}, {nullptr, false}, {"", false}, {"0", false}, {"true", false}, {"1 ", false}, {"10", false}};
    for (const Case& c : cases) {
        ScopedEnv env("KELVARRA_HEADLESS", c.value);
        EXPECT_EQ(BackendEnvironment::Current().headless, c.headless) << (c.value ? c.value : "(unset)");
    }
}

// Every service makes what the choice says, and nothing else decides.
TEST(BackendChoice, ServicesFollowTheChoice)
{
    ScopedEnv headless("KELVARRA_HEADLESS", "1");
    const BackendSet set = ChooseBackends();
    ASSERT_EQ(set.window, BackendKind::Headless);

    std::unique_ptr<Backend> backend = CreateBackend();
    ASSERT_TRUE(backend);
    EXPECT_TRUE(backend->IsHeadless());
    std::unique_ptr<Window> window = backend->CreateWindow(WindowDesc{});
    ASSERT_TRUE(window);
    std::unique_ptr<Presenter> presenter = CreatePresenter(*window);
    EXPECT_NE(dynamic_cast<HeadlessPresenter*>(presenter.get()), nullptr);

    std::unique_ptr<AudioDevice> device = AudioDevice::Create();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->IsSilent());
    EXPECT_EQ(device->OutputInfo().backend, AudioBackend::Silent);

    EXPECT_EQ(MusicAudioBackend(), AudioBackend::Silent);
    SetMusicAudioBackend(AudioBackend::Sdl);
    EXPECT_EQ(MusicAudioBackend(), AudioBackend::Sdl);
    SetMusicAudioBackend(AudioBackend::Automatic);
    EXPECT_EQ(MusicAudioBackend(), AudioBackend::Silent);
}

// A driver SDL does not have: each set-up fails, hands its caller SDL's reason, logs it, and
// leaves no subsystem started.
TEST(SetUpFailures, GiveTheirReason)
{
    ScopedEnv notHeadless("KELVARRA_HEADLESS", nullptr);
    ScopedEnv video("SDL_VIDEODRIVER", "nosuchvideo");
    ScopedEnv audio("SDL_AUDIODRIVER", "nosuchaudio");

    {
        std::string error;
        EXPECT_FALSE(CreateBackend(BackendKind::Sdl, error));
        EXPECT_NE(error.find("nosuchvideo"), std::string::npos) << error;
        LogCapture log;
        EXPECT_FALSE(CreateBackend(BackendKind::Sdl));
        EXPECT_NE(log.Text().find("nosuchvideo"), std::string::npos) << log.Text();
    }
    {
        // Automatic falls back to the headless back end, and says why.
        LogCapture log;
        std::string error;
        std::unique_ptr<Backend> backend = CreateBackend(BackendKind::Automatic, error);
        ASSERT_TRUE(backend);
        EXPECT_TRUE(backend->IsHeadless());
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_NE(log.Text().find("No video"), std::string::npos) << log.Text();
        EXPECT_NE(log.Text().find("nosuchvideo"), std::string::npos) << log.Text();
    }
    {
        std::string error;
        EXPECT_FALSE(AudioDevice::Create(AudioBackend::Sdl, error));
        EXPECT_NE(error.find("nosuchaudio"), std::string::npos) << error;
        LogCapture log;
        EXPECT_FALSE(AudioDevice::Create(AudioBackend::Sdl));
        EXPECT_NE(log.Text().find("nosuchaudio"), std::string::npos) << log.Text();
    }
    {
        // The music library's start fails with its device error, the reason logged.
        SetMusicAudioBackend(AudioBackend::Sdl);
        MusicLibrary* library = LoadMusicLibrary("bass.dll");
        ASSERT_NE(library, nullptr);
        auto init = reinterpret_cast<bass::InitFn>(MusicLibraryEntry(library, "BASS_Init"));
        auto errorCode = reinterpret_cast<bass::ErrorGetCodeFn>(MusicLibraryEntry(library, "BASS_ErrorGetCode"));
        ASSERT_TRUE(init && errorCode);
        LogCapture log;
        EXPECT_FALSE(init(-1, 44100, 0, nullptr, nullptr));
        EXPECT_EQ(errorCode(), bass::kErrorDevice);
        EXPECT_NE(log.Text().find("nosuchaudio"), std::string::npos) << log.Text();
        FreeMusicLibrary(library);
        SetMusicAudioBackend(AudioBackend::Automatic);
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);

    // A refused window: the reason reaches the caller and the log.
    HeadlessBackend backend;
    backend.FailWindowCreation(true);
    std::string error;
    EXPECT_FALSE(backend.CreateWindow(WindowDesc{}, error));
    EXPECT_FALSE(error.empty());
    LogCapture log;
    EXPECT_FALSE(backend.CreateWindow(WindowDesc{}));
    EXPECT_NE(log.Text().find(error), std::string::npos) << log.Text();
}

// SDL's dummy drivers work without a display or a sound card.
TEST(SetUpLogs, SayWhatWasObtained)
{
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    {
        LogCapture log;
        std::string error;
        std::unique_ptr<AudioDevice> device = AudioDevice::Create(AudioBackend::Sdl, error);
        ASSERT_TRUE(device) << error;
        const AudioOutputInfo& info = device->OutputInfo();
        EXPECT_EQ(info.backend, AudioBackend::Sdl);
        EXPECT_FALSE(device->IsSilent());
        EXPECT_EQ(info.driver, "dummy");
        EXPECT_EQ(info.rate, kOutputRate);
        EXPECT_EQ(info.channels, kOutputChannels);
        EXPECT_EQ(info.bits, 16);
        EXPECT_GT(info.bufferFrames, 0u);
        for (const char* part : {"driver dummy", "44100 Hz", "2 channels", "16 bits", "frames a block"})
            EXPECT_NE(log.Text().find(part), std::string::npos) << part << " in: " << log.Text();
    }
    {
        LogCapture log;
        std::string error;
        std::unique_ptr<Backend> backend = CreateBackend(BackendKind::Sdl, error);
        ASSERT_TRUE(backend) << error;
        WindowDesc desc;
        desc.width = 320;
        desc.height = 240;
        std::unique_ptr<Window> window = backend->CreateWindow(desc, error);
        ASSERT_TRUE(window) << error;
        std::unique_ptr<Presenter> presenter = CreatePresenter(*window);
        for (const char* part : {"video driver dummy", "Window: 320 x 240, windowed", "pixel format SDL_PIXELFORMAT_",
                                 "Presenter: sdl, renderer"})
            EXPECT_NE(log.Text().find(part), std::string::npos) << part << " in: " << log.Text();
        EXPECT_NE(dynamic_cast<SdlPresenter*>(presenter.get()), nullptr);
        presenter.reset();
        window.reset();
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

// Started subsystems are counted: each handle stops its own start once, a moved-from handle none.
TEST(SdlSubsystem, StopsEachStartOnce)
{
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    std::string error;
    SdlSubsystem a = SdlSubsystem::Start(SDL_INIT_AUDIO, error);
    SdlSubsystem b = SdlSubsystem::Start(SDL_INIT_AUDIO, error);
    ASSERT_TRUE(a && b) << error;
    b = std::move(a);  // b's own start stops; a's moves over
    EXPECT_FALSE(a);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    {
        SdlSubsystem c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    a.Reset();
    b.Reset();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);

    ScopedEnv unknown("SDL_AUDIODRIVER", "nosuchaudio");
    error.clear();
    SdlSubsystem failed = SdlSubsystem::Start(SDL_INIT_AUDIO, error);
    EXPECT_FALSE(failed);
    EXPECT_NE(error.find("nosuchaudio"), std::string::npos) << error;
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}
