#pragma once
#include <memory>

#include "platform/ddraw/DirectDraw.h"
#include "platform/present/Presenter.h"

namespace Vrim {

// Carries every change of the primary surface to the window's presenter. Changes and the
// presenter's replacement happen under the display lock.
class PresenterLink : public plat::PrimaryObserver {
public:
    PresenterLink();
    ~PresenterLink() override;

    // The presenter of the window, made anew when the window is another one. Presenting thread.
    plat::Presenter* For(plat::Window& window);
    plat::Presenter* Current() const { return mPresenter.get(); }

    // Changes between Begin and End reach the presenter as one (the cursor's restore and redraw
    // are never shown half done).
    void BeginBatch() { ++mBatch; }
    void EndBatch();

    void PrimaryChanged(plat::DirectDrawSurface& primary, const plat::DDRect& area) override;

private:
    std::unique_ptr<plat::Presenter> mPresenter;
    int mBatch = 0;
    plat::DirectDrawSurface* mBatchSurface = nullptr;
    plat::DDRect mBatchArea;
};

} // namespace Vrim
