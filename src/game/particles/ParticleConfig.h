#pragma once
// Particle configurations: one small XML file per effect, read once and kept by name.
#include <cstdint>
#include <map>
#include <string>

#include "game/Singleton.h"

class TiXmlElement;

namespace Vrim {
class Image;
}

// Angles in radians, times in seconds, distances in pixels; a step is one emitter step.
struct ParticleConfig {
    Vrim::Image* mImage = nullptr;  // set when the configuration is fetched
    int32_t mEmission = 0;          // per second; the burst size of a one-burst emitter
    float mLifetime = 0.0f;         // -1 endless, -3 one burst
    float mParticleLifeMin = 0.0f;
    float mParticleLifeMax = 0.0f;
    float mDirection = 0.0f;  // 0 is up, clockwise on the screen
    float mSpread = 0.0f;
    bool mRelative = false;
    float mSpeedMin = 0.0f;
    float mSpeedMax = 0.0f;
    float mGravityMin = 0.0f;
    float mGravityMax = 0.0f;
    float mRadialAccMin = 0.0f;
    float mRadialAccMax = 0.0f;
    float mTanAccMin = 0.0f;
    float mTanAccMax = 0.0f;
    float mSizeStart = 0.0f;
    float mSizeEnd = 0.0f;
    float mSizeVar = 0.0f;
    float mSpinStart = 0.0f;
    float mSpinEnd = 0.0f;
    float mSpinVar = 0.0f;
    float mColorStart[4] = {1.0f, 0.0f, 0.0f, 0.0f};  // alpha, red, green, blue in 0..1
    float mColorEnd[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float mColorVar = 0.0f;
    float mAlphaVar = 0.0f;
    uint8_t mColorBlend = 0;  // 1: additive
    float mBornWidth = 0.0f;
    float mBornHeight = 0.0f;
    float mWaveSize = 0.0f;
    float mWaveSpeed = 0.0f;
    float mAlphaRepeat = 0.0f;
};

// The image lookup of the game's resources, bound by the game shell; unbound, no image is found.
struct ParticleShellServices {
    Vrim::Image* (*getImageById)(const std::string& id) = nullptr;
};
extern ParticleShellServices gParticleShell;

// "0x" optional, then hexadecimal AARRGGBB; false when no digit can be read.
bool ParseParticleColor(const char* text, float* argb);
// Every parameter of a "particles" root element; missing ones keep their defaults.
void ReadParticleConfig(const TiXmlElement& root, ParticleConfig& config, std::string& imageId);

class ParticleConfigManager : public Singleton<ParticleConfigManager> {
public:
    struct Entry {
        std::string mImageId;
        ParticleConfig mConfig;
    };

    ParticleConfigManager();

    // False, storing nothing, when the file cannot be opened or parsed or its root is not
    // "particles"; otherwise the entry of that name is (re)placed.
    bool Load(const std::string& path, const std::string& name);
    // A copy of the named configuration with its image looked up now.
    bool Find(const std::string& name, ParticleConfig& config) const;

    std::map<std::string, Entry> mEntries;
};

bool FindParticleConfig(const std::string& name, ParticleConfig& config);
