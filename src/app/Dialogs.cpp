// The registry of open dialogs, by id and in the order they were registered.
#include <algorithm>

#include "app/VrimAppBase.h"
#include "widgets/Dialog.h"

namespace Vrim {

// Keeps open dialogs in a map by id and in a list by order of registration, with at most one
// dialog for an id. Opening or registering first closes the holder of that id, then sizes the new
// dialog if needed, adds it to the widget manager and makes it the base modal if it is modal. The
// closing calls all end in CloseDialog, which undoes those steps and may hand the dialog to the
// deferred deletes.
Dialog* VrimAppBase::CreateDialogWidget(int id, bool modal, const std::string& title,
                                        const std::string& header, const std::string& footer,
                                        int buttonMode)
{
    return new Dialog(nullptr, nullptr, id, modal, title, header, footer, buttonMode);
}

Dialog* VrimAppBase::OpenDialog(int id, bool modal, const std::string& title,
                                const std::string& header, const std::string& footer,
                                int buttonMode)
{
    CloseDialogById(id);
    Dialog* dialog = CreateDialogWidget(id, modal, title, header, footer, buttonMode);
    RegisterDialog(id, dialog);
    return dialog;
}

Dialog* VrimAppBase::FindDialog(int id)
{
    auto it = mDialogMap.find(id);
    return it == mDialogMap.end() ? nullptr : it->second;
}

void VrimAppBase::RegisterDialogObject(Dialog* dialog)
{
    RegisterDialog(dialog->mId, dialog);
}

void VrimAppBase::RegisterDialog(int id, Dialog* dialog)
{
    CloseDialogById(id);
    // Zero width means the caller set no size. With a game area and application both 800 wide, the
    // dialog is 400 wide at x = 200, its top a fifth of the way down.
    if (dialog->mWidth == 0) {
        const int width = mGameArea.mWidth / 2;
        dialog->Resize((mWidth - width) / 2, mHeight / 5, width, dialog->GetPreferredHeight(width));
    }
    mDialogMap[id] = dialog;
    mDialogList.push_back(dialog);
    mWidgetManager->AddWidget(dialog);
    if (dialog->IsModal()) {
        mWidgetManager->PushBaseModalDefault(dialog);
        OnDialogAdded();
    }
}

void VrimAppBase::CloseDialogObject(Dialog* dialog)
{
    CloseDialogById(dialog->mId);
}

bool VrimAppBase::CloseDialogById(int id)
{
    return CloseDialog(id, true, true);
}

bool VrimAppBase::CloseDialog(int id, bool removeWidget, bool deleteWidget)
{
    auto it = mDialogMap.find(id);
    if (it == mDialogMap.end())
        return false;
    Dialog* dialog = it->second;
    // A dialog closed before it had a result ends with 0 instead of -1.
    if (dialog->mResult == -1)
        dialog->mResult = 0;
    mDialogList.remove(dialog);
    mDialogMap.erase(it);
    // Deleting implies removal, whatever removeWidget says, so the manager is not left with a
    // pointer to a deleted widget.
    if (removeWidget || deleteWidget)
        mWidgetManager->RemoveWidget(dialog);
    if (dialog->IsModal()) {
        OnDialogRemoved();
        mWidgetManager->PopBaseModal(dialog);
    }
    // Deferred because the close may come from the dialog's own handler, which is still running.
    // Without deleteWidget the dialog is not deleted here.
    if (deleteWidget)
        DeleteWidgetLater(dialog);
    return true;
}

int VrimAppBase::CountDialogs()
{
    return int(mDialogList.size());
}

} // namespace Vrim
