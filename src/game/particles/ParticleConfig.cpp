/*
 * Turns small XML files into particle configurations and hands out copies by name. Loading starts
 * from the defaults, overwrites what the file gives in readable form, and stores the image's id
 * rather than the image. Fetching copies the entry and resolves that id through a function
 * pointer, which therefore has to be bound before the fetch, not before the load.
 */
#include "game/particles/ParticleConfig.h"

#include <tinyxml.h>

#include "files/TinyXmlLoader.h"
#include "platform/Text.h"

ParticleShellServices gParticleShell;

namespace {


const TiXmlElement* Parameter(const TiXmlElement& root, const char* name) { return root.FirstChildElement(name); }

// The number goes through a local, so a missing element, a missing attribute or text that is not a
// number leaves the caller's value as it was.
void ReadFloat(const TiXmlElement& root, const char* name, float& value)
{
    const TiXmlElement* element = Parameter(root, name);
    double read = 0.0;
    if (element && element->QueryDoubleAttribute("value", &read) == TIXML_SUCCESS)
        value = float(read);
}

void ReadInt(const TiXmlElement& root, const char* name, int32_t& value)
{
    const TiXmlElement* element = Parameter(root, name);
    int read = 0;
    if (element && element->QueryIntAttribute("value", &read) == TIXML_SUCCESS)
        value = read;
}

void ReadColor(const TiXmlElement& root, const char* name, float* argb)
{
    const TiXmlElement* element = Parameter(root, name);
    const char* text = element ? element->Attribute("value") : nullptr;
    if (text)
        ParseParticleColor(text, argb);
}

}  // namespace

// The digits fill a 32-bit number from the right, and its four bytes become alpha, red, green and
// blue. "0xFF804000" gives 1, 0.502, 0.251 and 0, while the six digits "FF8000" leave the top byte
// 0 and so give alpha 0. Reading ends at the first other character; on failure argb is untouched.
bool ParseParticleColor(const char* text, float* argb)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n')
        ++p;
    // The prefix is skipped only when a digit follows. Otherwise its 0 is read as the number, so
    // "0x" alone gives four zeros and true.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && plat::HexDigitValue(p[2]) >= 0)
        p += 2;
    if (plat::HexDigitValue(*p) < 0)
        return false;
    uint32_t value = 0;
    for (; plat::HexDigitValue(*p) >= 0; ++p)
        value = (value << 4) | uint32_t(plat::HexDigitValue(*p));  // beyond eight digits the last eight count
    argb[0] = float((value >> 24) & 0xFF) / 255.0f;
    argb[1] = float((value >> 16) & 0xFF) / 255.0f;
    argb[2] = float((value >> 8) & 0xFF) / 255.0f;
    argb[3] = float(value & 0xFF) / 255.0f;
    return true;
}

void ReadParticleConfig(const TiXmlElement& root, ParticleConfig& c, std::string& imageId)
{
    if (const TiXmlElement* image = Parameter(root, "image_id")) {
        if (const char* text = image->Attribute("value"))
            imageId = text;
    }
    ReadInt(root, "emission", c.mEmission);
    ReadFloat(root, "lifetime", c.mLifetime);
    ReadFloat(root, "particle_life_min", c.mParticleLifeMin);
    ReadFloat(root, "particle_life_max", c.mParticleLifeMax);
    ReadFloat(root, "direction", c.mDirection);
    // ReadInt needs an int32_t, so the flag passes through one that starts from the current
    // setting and keeps it when the parameter is missing.
    int32_t relative = c.mRelative ? 1 : 0;
    ReadInt(root, "relative", relative);
    c.mRelative = relative != 0;
    ReadFloat(root, "spread", c.mSpread);
    ReadFloat(root, "speed_min", c.mSpeedMin);
    ReadFloat(root, "speed_max", c.mSpeedMax);
    ReadFloat(root, "gravity_min", c.mGravityMin);
    ReadFloat(root, "gravity_max", c.mGravityMax);
    ReadFloat(root, "radial_acc_min", c.mRadialAccMin);
    ReadFloat(root, "radial_acc_max", c.mRadialAccMax);
    ReadFloat(root, "tan_acc_min", c.mTanAccMin);
    ReadFloat(root, "tan_acc_max", c.mTanAccMax);
    ReadFloat(root, "wave_size", c.mWaveSize);
    ReadFloat(root, "wave_speed", c.mWaveSpeed);
    ReadFloat(root, "size_start", c.mSizeStart);
    ReadFloat(root, "size_end", c.mSizeEnd);
    ReadFloat(root, "size_var", c.mSizeVar);
    ReadFloat(root, "spin_start", c.mSpinStart);
    ReadFloat(root, "spin_end", c.mSpinEnd);
    ReadFloat(root, "spin_var", c.mSpinVar);
    ReadColor(root, "color_start", c.mColorStart);
    ReadColor(root, "color_end", c.mColorEnd);
    ReadFloat(root, "color_var", c.mColorVar);
    ReadFloat(root, "alpha_var", c.mAlphaVar);
    ReadFloat(root, "alpha_repeat", c.mAlphaRepeat);
    int32_t blend = c.mColorBlend;
    ReadInt(root, "color_blend", blend);
    c.mColorBlend = uint8_t(blend);
    ReadFloat(root, "born_width", c.mBornWidth);
    ReadFloat(root, "born_height", c.mBornHeight);
}

ParticleConfigManager::ParticleConfigManager() { RegisterInstance(this); }

bool ParticleConfigManager::Load(const std::string& path, const std::string& name)
{
    TiXmlDocument document;
    if (!LoadXmlDocument(document, path))
        return false;
    const TiXmlElement* root = document.RootElement();
    if (!root || root->ValueStr() != "particles")
        return false;
    // Starting from a fresh entry, a second load under the same name keeps nothing of the first.
    Entry entry;
    ReadParticleConfig(*root, entry.mConfig, entry.mImageId);
    mEntries[name] = entry;
    return true;
}

bool ParticleConfigManager::Find(const std::string& name, ParticleConfig& config) const
{
    auto found = mEntries.find(name);
    if (found == mEntries.end())
        return false;
    config = found->second.mConfig;
    // Only the caller's copy receives the image; the stored configuration keeps its null.
    config.mImage = gParticleShell.getImageById ? gParticleShell.getImageById(found->second.mImageId) : nullptr;
    return true;
}

bool FindParticleConfig(const std::string& name, ParticleConfig& config)
{
    return ParticleConfigManager::GetInstance()->Find(name, config);
}
