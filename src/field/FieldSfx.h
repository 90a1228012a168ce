#pragma once
// The field's sounds, played at once or after a delay counted in update ticks of 0.01 s.
#include <string>
#include <vector>

class FieldSfx {
public:
    FieldSfx() = default;
    virtual ~FieldSfx() = default;

    void PlaySound(const std::string& id);
    void PlaySoundDelayed(const std::string& id, float delay);
    void UpdateSounds();
    size_t PendingSoundCount() const { return mDelayed.size(); }

private:
    struct DelayedSound {
        std::string id;
        float delay;
    };
    std::vector<DelayedSound> mDelayed;
};
