/*
 * Drives a program from outside as a player would: starts it as a child process, finds its window
 * on the X server, feeds it pointer and key events through XTEST, and measures screenshots against
 * reference images. The process id ties the halves together, since the window is looked up by the
 * id of the started child. Screenshots and images from main.pak share one 32-bit pixel layout with
 * alpha on top, so the matching code can compare them directly. Window positions are asked for
 * afresh at each move or grab, because the program may replace or move its window.
 */
#include "program/XSession.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "files/PakInterface.h"
#include "graphics/ImageLib.h"

// POSIX leaves it to the program to declare this; no header is bound to.
extern char** environ;

namespace xsession {

namespace {

// Returned as int so that two channels can be subtracted without wrapping below zero.
int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

// Alpha is not compared. The tolerance is inclusive and applies to each channel alone: at 12,
// channels 100 and 112 are near, 100 and 113 are not.
bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16}) {
        const int d = Channel(a, shift) - Channel(b, shift);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

// Windows of the program come and go (a change of screen mode makes a new one): requests on a
// window that has just gone fail quietly.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

} // namespace

// Gives the share, 0 to 1, of the sampled fully opaque pixels of `part` that the shot shows with
// `part`'s corner at x, y. Only every `step`-th pixel in both directions is sampled, so `step`
// must be at least 1 or the loops would not advance.
double MatchAt(const Picture& shot, const Picture& part, int x, int y, int step, double light, int tolerance)
{
    // Dims the expected pixel instead of brightening the shot. With light 175/255 a channel of 200
    // becomes 137. Light must not exceed 1, as a channel above 255 would spill into its neighbour.
    auto lit = [light](uint32_t p) {
        if (light == 1.0)
            return p;
        uint32_t out = p & 0xFF000000u;
        for (int shift : {0, 8, 16})
            out |= uint32_t(double(Channel(p, shift)) * light + 0.5) << shift;
        return out;
    };
    long opaque = 0, seen = 0;
    for (int py = 0; py < part.height; py += step) {
        const int sy = y + py;
        for (int px = 0; px < part.width; px += step) {
            const uint32_t p = part.At(px, py);
            // Translucent pixels blend with whatever lies behind them, so their colour on screen
            // cannot be predicted.
            if ((p >> 24) != 0xFF)
                continue;
            ++opaque;
            const int sx = x + px;
            // An opaque pixel that falls outside the shot still counts as expected but not as
            // seen, so a piece hanging over the edge scores lower.
            if (sx >= 0 && sy >= 0 && sx < shot.width && sy < shot.height && Near(shot.At(sx, sy), lit(p), tolerance))
                ++seen;
        }
    }
    // A part with no opaque sample scores 0 rather than dividing by zero.
    return opaque ? double(seen) / double(opaque) : 0.0;
}

// Both passes score places with MatchAt. The fine pass reaches 2 pixels past the coarse winner, so
// a place up to radius + 2 away can be returned, even with radius 0. On equal scores the first
// place scanned wins, going row by row from the upper left.
Found FindNear(const Picture& shot, const Picture& part, int x, int y, int radius, double light)
{
    Found best{x, y, -1.0};
    if (shot.Empty() || part.Empty())
        return {x, y, 0.0};
    // A coarse pass over the area, then the neighbourhood of its best place at full detail.
    for (int dy = -radius; dy <= radius; dy += 2) {
        for (int dx = -radius; dx <= radius; dx += 2) {
            const double s = MatchAt(shot, part, x + dx, y + dy, 6, light);
            if (s > best.score)
                best = {x + dx, y + dy, s};
        }
    }
    const Found coarse = best;
    // The coarse score came from a sparser sample and cannot be compared with the fine ones.
    // Starting below 0 also makes the first fine place count even when it scores 0.
    best.score = -1.0;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const double s = MatchAt(shot, part, coarse.x + dx, coarse.y + dy, 3, light);
            if (s > best.score)
                best = {coarse.x + dx, coarse.y + dy, s};
        }
    }
    return best;
}

// Pictures of different sizes, or empty ones, count as wholly changed. The area is clipped to the
// picture, and an area entirely outside gives 0. For a 120 by 24 area, a share above 0.05 means
// more than 144 of its 2880 pixels differ by over 12 in some channel.
double ChangedShare(const Picture& a, const Picture& b, int x, int y, int width, int height)
{
    if (a.width != b.width || a.height != b.height || a.Empty())
        return 1.0;
    long changed = 0, all = 0;
    for (int py = std::max(0, y); py < std::min(a.height, y + height); ++py) {
        for (int px = std::max(0, x); px < std::min(a.width, x + width); ++px) {
            ++all;
            if (!Near(a.At(px, py), b.At(px, py), 12))
                ++changed;
        }
    }
    return all ? double(changed) / double(all) : 0.0;
}

Picture LoadDataPicture(const std::string& path)
{
    // Mounted on the first call only, and the outcome is kept for the process: after a failed
    // mount every later call returns an empty picture too.
    static const bool mounted =
        gPakInterface->MountPakFile(std::string(KELVARRA_RUN_DIR) + "/main.pak");
    Picture picture;
    if (!mounted)
        return picture;
    std::unique_ptr<Vrim::ImageLib::Image> image(Vrim::ImageLib::LoadPng(path));
    if (!image || !image->mPixels)
        return picture;
    picture.width = image->mWidth;
    picture.height = image->mHeight;
    // The pixels are copied, as the decoded image is freed on return.
    picture.pixels.assign(image->mPixels, image->mPixels + size_t(image->mWidth) * size_t(image->mHeight));
    return picture;
}

bool SavePicture(const std::string& path, const Picture& picture)
{
    Vrim::ImageLib::Image image(picture.width, picture.height);
    if (!image.mPixels)
        return false;
    // Alpha is forced to opaque so the saved file shows the colours as they are. The picture must
    // hold no more than width times height pixels, the size of the image's buffer.
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        image.mPixels[i] = picture.pixels[i] | 0xFF000000u;
    return Vrim::ImageLib::SavePng(path, &image);
}

// --- the X server -----------------------------------------------------------------------------

XServer::XServer(const std::string& name)
{
    // The handler is one for the whole process. Xlib's default one would end the test on the first
    // request to a vanished window.
    XSetErrorHandler(IgnoreErrors);
    // A connection is refused now and then while another X server starting on the machine tries
    // the display's socket: again, for a while.
    const Deadline guard(std::chrono::seconds(20));
    while (!(mDisplay = XOpenDisplay(name.c_str())) && !guard.Passed())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The atoms below need a connection; without one the display stays null.
    if (!mDisplay)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    mXTest = XTestQueryExtension(mDisplay, &event, &error, &major, &minor);
    // False makes the server create an atom it does not know yet, so these are usable even before
    // another client has named them.
    mPid = XInternAtom(mDisplay, "_NET_WM_PID", False);
    mProtocols = XInternAtom(mDisplay, "WM_PROTOCOLS", False);
    mDelete = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
}

XServer::~XServer()
{
    if (mDisplay)
        XCloseDisplay(mDisplay);
}

int XServer::ScreenWidth() const { return DisplayWidth(mDisplay, DefaultScreen(mDisplay)); }
int XServer::ScreenHeight() const { return DisplayHeight(mDisplay, DefaultScreen(mDisplay)); }

// Looks only at the root's direct children and returns the first viewable one whose _NET_WM_PID is
// `pid`, or 0 when there is none. A window not yet mapped is passed over, so callers ask again
// until it appears.
Window XServer::WindowOf(pid_t pid)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(mDisplay, DefaultRootWindow(mDisplay), &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(mDisplay, children[i], mPid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) == Success &&
            data) {
            // Xlib hands back format 32 items as longs, even where a long has 64 bits, hence the
            // cast to unsigned long.
            const bool ours = format == 32 && items == 1 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid;
            XFree(data);
            XWindowAttributes attributes;
            if (ours && XGetWindowAttributes(mDisplay, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
        }
    }
    if (children)
        XFree(children);
    return found;
}

// The attributes give a position relative to the parent, so the window's origin is translated to
// root coordinates instead. The outputs are to be used only when this returns true; a window of 0
// or one that has gone gives false.
bool XServer::Geometry(Window w, int& x, int& y, int& width, int& height)
{
    XWindowAttributes attributes;
    Window child = 0;
    if (!w || !XGetWindowAttributes(mDisplay, w, &attributes) ||
        !XTranslateCoordinates(mDisplay, w, DefaultRootWindow(mDisplay), 0, 0, &x, &y, &child))
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

Picture XServer::Grab(Window w)
{
    Picture picture;
    int x = 0, y = 0, width = 0, height = 0;
    // XGetImage fails for a window that reaches beyond the screen, so such a window gives an empty
    // picture, as does one that has gone.
    if (!Geometry(w, x, y, width, height) || x < 0 || y < 0 || x + width > ScreenWidth() ||
        y + height > ScreenHeight())
        return picture;
    XImage* image = XGetImage(mDisplay, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(size_t(width) * size_t(height));
    // The channels by the visual's masks, whatever the server's depth.
    auto channel = [](unsigned long pixel, unsigned long mask) -> uint32_t {
        // A mask of zero has no lowest set bit, and the search for it below would not end.
        if (!mask)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        const unsigned long max = mask >> shift;
        // Stretches the channel to 0..255 whatever its width: with the five-bit mask 0xF800 the
        // shift is 11 and the maximum 31, so 31 becomes 255 and 16 becomes 131.
        return uint32_t(((pixel & mask) >> shift) * 255 / max);
    };
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            const unsigned long p = XGetPixel(image, px, py);
            picture.pixels[size_t(py) * size_t(width) + size_t(px)] =
                0xFF000000u | channel(p, image->red_mask) << 16 | channel(p, image->green_mask) << 8 |
                channel(p, image->blue_mask);
        }
    }
    XDestroyImage(image);
    return picture;
}

// The result may also be None or PointerRoot, which are not windows, so compare it with a known
// window before using it.
Window XServer::Focus()
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(mDisplay, &focus, &revert);
    return focus;
}

void XServer::MoveTo(Window w, int x, int y)
{
    int wx = 0, wy = 0, width = 0, height = 0;
    if (!Geometry(w, wx, wy, width, height))
        return;
    // XTEST takes screen coordinates: with the window at 240, 60 the point 65, 566 in it becomes
    // 305, 626.
    XTestFakeMotionEvent(mDisplay, DefaultScreen(mDisplay), wx + x, wy + y, CurrentTime);
    XSync(mDisplay, False);
}

// A button event carries no position of its own and lands where the pointer is, so the move must
// come first.
void XServer::Click(Window w, int x, int y)
{
    MoveTo(w, x, y);
    Pause();
    XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
    XSync(mDisplay, False);
    Pause();
    XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
    XSync(mDisplay, False);
}

void XServer::Key(KeySym keysym, bool down)
{
    // XTEST presses physical keys, so the symbol is mapped to a keycode. No Shift is added, and
    // the event goes to whichever window has the keyboard.
    XTestFakeKeyEvent(mDisplay, XKeysymToKeycode(mDisplay, keysym), down, CurrentTime);
    XSync(mDisplay, False);
}

void XServer::TypeText(const std::string& lowerCaseText)
{
    for (char c : lowerCaseText) {
        // Letters and digits are their own keysym names; a space or punctuation mark is not, and
        // would give no key.
        const KeySym keysym = XStringToKeysym(std::string(1, c).c_str());
        Key(keysym, true);
        Pause();
        Key(keysym, false);
        Pause();
    }
}

// Alt goes down first and up last, so that Return is both pressed and released while it is held.
void XServer::AltEnter()
{
    Key(XK_Alt_L, true);
    Key(XK_Return, true);
    Pause();
    Key(XK_Return, false);
    Key(XK_Alt_L, false);
}

void XServer::PressReturn()
{
    Key(XK_Return, true);
    Pause();
    Key(XK_Return, false);
}

// Takes the keyboard away from the program's window; button events still follow the pointer, so
// Click goes on working.
void XServer::FocusRoot()
{
    XSetInputFocus(mDisplay, DefaultRootWindow(mDisplay), RevertToParent, CurrentTime);
    XSync(mDisplay, False);
}

// Sends the WM_DELETE_WINDOW message a window manager would send. It is only a request: the client
// decides what to do, and WaitForExit tells whether it ended.
void XServer::AskToClose(Window w)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = mProtocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(mDelete);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(mDisplay, w, False, NoEventMask, &event);
    XSync(mDisplay, False);
}

// --- the program --------------------------------------------------------------------------------

Program::~Program() { Kill(); }

// True means only that the fork worked. A failed chdir or execve shows later as exit status 127.
// Kill a running program before starting again, as the new process id replaces the old one.
bool Program::Start(const std::string& runFolder, const std::string& executable, const std::string& home,
                    const std::string& display)
{
    mLogPath = home + "/program.log";
    // Everything the child needs is made before the fork.
    const std::string runtime = home + "/runtime";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // The test's own switch to the headless back end is not the player's.
        if (name != "KELVARRA_HEADLESS" && name != "DISPLAY" && name != "HOME" && name.rfind("XDG_", 0) != 0 &&
            name != "ASAN_OPTIONS")
            env.push_back(entry);
    }
    // In a sanitizer build the X and desktop-bus libraries the program loads leave blocks the leak
    // check reports at exit, some in modules already unloaded; the program's own code has its leak
    // checks in the other tests.
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    env.push_back("DISPLAY=" + display);
    env.push_back("HOME=" + home);
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    env.push_back("XDG_DATA_HOME=" + home + "/data");
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    env.push_back("XDG_CACHE_HOME=" + home + "/cache");
    // These pointers lead into the strings of `env`, which must not be changed or grown from here
    // on.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = executable;
    char* argv[] = {program.data(), nullptr};

    mPid = fork();
    if (mPid < 0)
        return false;
    if (mPid == 0) {
        // Truncated at each start, so Log after a restart holds nothing of the earlier run.
        const int log = open(mLogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
            close(log);
        }
        // The folder is changed first because a relative executable such as ./kelvarra is resolved
        // against it.
        if (chdir(runFolder.c_str()) == 0)
            execve(program.c_str(), argv, envp.data());
        // Leaves without running the exit handlers or flushing the stdio buffers copied from the
        // test process.
        _exit(127);
    }
    return true;
}

// Also collects the ended child. Its wait status can be read only once, so it is stored here for
// WaitForExit and the id is dropped.
bool Program::Running()
{
    if (mPid <= 0)
        return false;
    int status = 0;
    const pid_t done = waitpid(mPid, &status, WNOHANG);
    if (done == 0)
        return true;
    if (done == mPid) {
        mEnded = true;
        mStatus = status;
    }
    mPid = -1;
    return false;
}

// Polls Running until the child ends. On a timeout it returns false, leaves `status` as it was and
// the child alive.
bool Program::WaitForExit(std::chrono::milliseconds span, int& status)
{
    const Deadline deadline(span);
    while (Running()) {
        if (deadline.Passed())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    status = mStatus;
    return mEnded;
}

void Program::Kill()
{
    // The guard matters beyond saving work: kill with -1 would signal every process the user may
    // signal.
    if (mPid <= 0)
        return;
    kill(mPid, SIGKILL);
    // Waits for the killed child so that no zombie stays behind; its status is not kept.
    waitpid(mPid, nullptr, 0);
    mPid = -1;
}

// Reads the file afresh, so it can be called while the program still writes; a file that cannot be
// opened gives an empty string.
std::string Program::Log() const
{
    std::ifstream in(mLogPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace xsession
