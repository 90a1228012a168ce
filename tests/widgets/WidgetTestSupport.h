/*
 * Gives the widget tests a widget that writes the calls it receives into a log as text, and a
 * short way to place one. The log belongs to the test and may be shared by several widgets, so
 * order and coordinates can be compared as plain strings. Update, KeyDown and the focus calls also
 * run the base class; the other handlers replace it.
 */
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "graphics/Font.h"
#include "support/TestFonts.h"
#include "widgets/Listeners.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

// Records every call a widget receives, as text.
class RecordingWidget : public Vrim::Widget {
public:
    // The log is borrowed, not owned, and has to outlive the widget's last call; with null nothing
    // is recorded.
    explicit RecordingWidget(std::string name, std::vector<std::string>* log = nullptr)
        : mName(std::move(name)), mLog(log)
    {
    }
    void Record(const std::string& event)
    {
        if (mLog != nullptr)
            mLog->push_back(mName + ":" + event);
    }
    void Update() override
    {
        Widget::Update();
        Record("update");
        // Runs last, after the entry is logged, so a test can remove or move widgets in the middle
        // of the manager's update walk.
        if (mOnUpdate)
            mOnUpdate();
    }
    void Draw(Vrim::Graphics*) override { Record("draw"); }
    void DrawDeferred(Vrim::Graphics*) override { Record("deferred"); }
    void MouseEnter() override { Record("enter"); }
    void MouseLeave() override { Record("leave"); }
    void MouseMove(int x, int y) override { Record("move " + Pos(x, y)); }
    void MouseDrag(int x, int y) override { Record("drag " + Pos(x, y)); }
    void MouseButtonDown(int x, int y, int button, int count) override
    {
        Record("down " + Pos(x, y) + " b" + std::to_string(button) + " c" + std::to_string(count));
    }
    void MouseButtonUp(int x, int y, int button, int) override
    {
        Record("up " + Pos(x, y) + " b" + std::to_string(button));
    }
    void KeyDown(int key) override
    {
        // Logged before the base class acts, so entries caused by its handling come later in the
        // log.
        Record("keydown " + std::to_string(key));
        Widget::KeyDown(key);
    }
    void KeyUp(int key) override { Record("keyup " + std::to_string(key)); }
    void KeyChar(char ch) override { Record(std::string("char ") + ch); }
    void GotFocus() override
    {
        Widget::GotFocus();
        Record("gotfocus");
    }
    void LostFocus() override
    {
        Widget::LostFocus();
        Record("lostfocus");
    }

    static std::string Pos(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

    std::string mName;
    std::vector<std::string>* mLog;
    std::function<void()> mOnUpdate;
};

inline void Place(Vrim::Widget& w, int x, int y, int width, int height)
{
    w.Resize(x, y, width, height);
}
