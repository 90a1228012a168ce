#pragma once
// The three pages of the help window: the rules, the resources and bonus tools, the credits.
// Each page draws translated by the window to (80, 130) of its top-left corner.
#include "game/ui/OptionsWindows.h"

class BaseHelpPage : public HelpWindowPage {
public:
    void Draw(Vrim::Graphics* g) override = 0;
};

class HelpPage1 : public BaseHelpPage {
public:
    void Draw(Vrim::Graphics* g) override;
};

class HelpPage2 : public BaseHelpPage {
public:
    void Draw(Vrim::Graphics* g) override;
};

class HelpPage3 : public BaseHelpPage {
public:
    void Draw(Vrim::Graphics* g) override;
};

// Page 0, 1 or 2; null for any other index.
HelpWindowPage* CreateHelpPage(int index);
// Makes the help window build these pages.
void BindHelpPages();
