/*
 * Plays sounds through the field's services, either at once or after UpdateSounds has counted
 * their delay down.
 */
#include "field/FieldSfx.h"

#include "field/FieldShell.h"

void FieldSfx::PlaySound(const std::string& id) { FieldPlaySound(id); }

void FieldSfx::PlaySoundDelayed(const std::string& id, float delay)
{
    if (delay <= 0.0f) {
        PlaySound(id);
        return;
    }
    mDelayed.push_back(DelayedSound{id, delay});
}

void FieldSfx::UpdateSounds()
{
    // Collected first: a played sound may request another.
    std::vector<std::string> due;
    // The index stays put after an erase because the next entry slides into it. A delay of 0.025
    // plays on the third call.
    for (size_t i = 0; i < mDelayed.size();) {
        mDelayed[i].delay -= 0.01f;
        if (mDelayed[i].delay <= 0.0f) {
            due.push_back(mDelayed[i].id);
            mDelayed.erase(mDelayed.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (const std::string& id : due)
        PlaySound(id);
}
