#pragma once
// The built program as a player meets it on an X server: started as the play command starts it,
// watched through screenshots of its window and driven with real input from the XTEST extension.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace xsession {

// A picture in 0xAARRGGBB words, rows top to bottom.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool Empty() const { return pixels.empty(); }
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Where a picture of the game's data shows in a screenshot, and how well.
struct Found {
    int x = 0, y = 0;
    double score = 0.0; // the share of the picture's opaque pixels seen in the screenshot
};

// The share of `part`'s opaque pixels (every `step`th row and column) that the screenshot shows
// at (x, y), each channel within `tolerance`, its channels scaled by `light` (below 1 where the
// screen is shaded).
double MatchAt(const Picture& shot, const Picture& part, int x, int y, int step = 3, double light = 1.0,
               int tolerance = 12);
// The best place for `part` within `radius` pixels of (x, y).
Found FindNear(const Picture& shot, const Picture& part, int x, int y, int radius, double light = 1.0);
// The share of pixels that differ in either picture of the same size (1 when the sizes differ).
double ChangedShare(const Picture& a, const Picture& b, int x, int y, int width, int height);

// The picture of one image file of the game's data in main.pak ("images/ui/menu_title.png").
Picture LoadDataPicture(const std::string& path);
bool SavePicture(const std::string& path, const Picture& picture);

// A deadline for waiting on the program; its guard is generous because CI machines are loaded.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds span) : mEnd(std::chrono::steady_clock::now() + span) {}
    bool Passed() const { return std::chrono::steady_clock::now() >= mEnd; }

private:
    std::chrono::steady_clock::time_point mEnd;
};

// One connection to the X server, the test's own.
class XServer {
public:
    explicit XServer(const std::string& name);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Open() const { return mDisplay != nullptr; }
    bool HasXTest() const { return mXTest; }
    int ScreenWidth() const;
    int ScreenHeight() const;

    // The viewable top-level window of the process, 0 when there is none now.
    Window WindowOf(pid_t pid);
    // Origin on the screen and size; false when the window went away.
    bool Geometry(Window w, int& x, int& y, int& width, int& height);
    // The window's pixels; empty when it went away or is not wholly on the screen.
    Picture Grab(Window w);
    Window Focus();

    // Real input: the pointer to a point of the window, a left click there, keys.
    void MoveTo(Window w, int x, int y);
    void Click(Window w, int x, int y);
    void TypeText(const std::string& lowerCaseText);
    void AltEnter();
    void PressReturn();
    // As another client that takes the keyboard.
    void FocusRoot();
    // As a window manager asks a window to close.
    void AskToClose(Window w);

private:
    void Key(KeySym keysym, bool down);

    Display* mDisplay = nullptr;
    bool mXTest = false;
    Atom mPid = 0, mProtocols = 0, mDelete = 0;
};

// The program started in its run folder with a private environment (data, settings and lock
// folders in `home`), its output going to a log file there.
class Program {
public:
    Program() = default;
    ~Program(); // ends it when it still runs
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Start(const std::string& runFolder, const std::string& executable, const std::string& home,
               const std::string& display);
    pid_t Pid() const { return mPid; }
    // False once it has ended (its status is kept).
    bool Running();
    // Waits for the end; true with the wait status when it ended in time.
    bool WaitForExit(std::chrono::milliseconds span, int& status);
    void Kill();
    std::string Log() const;

private:
    pid_t mPid = -1;
    bool mEnded = false; // and reaped, with its status
    int mStatus = 0;
    std::string mLogPath;
};

} // namespace xsession
