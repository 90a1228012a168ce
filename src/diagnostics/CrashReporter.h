#pragma once

// What the crash reporter needs of the application, kept narrow until the reporter itself exists.

namespace Vrim {

class VrimAppBase;

class CrashReporter {
public:
    static void SetApp(VrimAppBase* app) { sApp = app; }
    static VrimAppBase* GetApp() { return sApp; }

private:
    static inline VrimAppBase* sApp = nullptr;
};

} // namespace Vrim
