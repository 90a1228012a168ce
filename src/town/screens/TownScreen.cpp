/*
 * Runs the town view as a screen state: each tick, partial tick and draw goes to the shared Town
 * first and then to the hint logic, so the hint window is painted over the town. Pointer events
 * are passed on to the hint logic as well. A left press starts a transition whose callback,
 * PopSelf, takes the screen off the state manager.
 */
#include "town/screens/TownScreen.h"

#include "app/VrimAppBase.h"
#include "game/Callback.h"
#include "game/ui/Labels.h"
#include "town/Town.h"
#include "town/screens/HintWindowLogic.h"
#include "widgets/WidgetManager.h"

namespace {

Vrim::WidgetManager* AppWidgets()
{
    return Vrim::gVrimApp ? Vrim::gVrimApp->mWidgetManager.get() : nullptr;
}

}  // namespace

TownScreen::TownScreen()
{
    mLabel = new LabelClickToContinue();
    mLabel->SetShown(false, false);
    AddWidget(mLabel);
    // The widget manager is fetched once, here. Without an app it is null, and the hint logic then
    // ignores both resting and right presses.
    mHintLogic = new HintWindowLogic(AppWidgets());
}

TownScreen::~TownScreen()
{
    // Taken out of the widget tree before it is deleted, so the tree keeps no pointer to a dead
    // label.
    RemoveWidget(mLabel);
    delete mLabel;
    delete mHintLogic;
}

void TownScreen::OnEnter()
{
    if (Vrim::WidgetManager* widgets = AppWidgets())
        widgets->SetFocus(this);
    mLabel->SetShown(true, true);
}

void TownScreen::OnLeave()
{
    BaseScreen::OnLeave();
    mLabel->SetShown(false, true);
}

void TownScreen::Update()
{
    BaseScreen::Update();
    Town::GetInstance()->Update();
    mHintLogic->Update();
}

void TownScreen::UpdatePartial(float ticks)
{
    Town::GetInstance()->UpdatePartial(ticks);
    mHintLogic->UpdatePartial(ticks);
}

void TownScreen::Draw(Vrim::Graphics* g)
{
    Town::GetInstance()->Draw(g);
    mHintLogic->Draw(g);
}

void TownScreen::MouseDown(int x, int y, int clickCode)
{
    BaseScreen::MouseDown(x, y, clickCode);
    Vrim::WidgetManager* widgets = AppWidgets();
    if (widgets && widgets->IsLeftButtonDown())
        StartTransition(MakeCallback(this, &TownScreen::PopSelf));
    mHintLogic->MouseDown(x, y);
}

void TownScreen::MouseUpAt(int x, int y)
{
    mHintLogic->MouseUp(x, y);
}

void TownScreen::MouseMove(int x, int y)
{
    BaseScreen::MouseMove(x, y);
    mHintLogic->MouseMove(x, y);
}

void TownScreen::PopSelf()
{
    if (mStateManager)
        mStateManager->PopState();
}

void CreateTownScreenState(GameStateManager* manager, const std::string& name)
{
    auto* screen = new TownScreen();
    // PopSelf does nothing without this pointer.
    screen->mStateManager = manager;
    manager->RegisterState(name, screen);
}
