/*
 * Keeps one table of loaded sound buffers and another of the instances made from them. Loading
 * tries one file format after another for a slot, and CreateInstance then duplicates the slot's
 * buffer into a free channel. The slot lock guards the buffers, names and defaults, so sounds can
 * be loaded on a second thread; the instances have no lock and must be handled from one thread.
 * Finished instances are deleted about once a second as new ones are made, or sooner when their
 * channel is needed. Without a device the manager still works, but silently.
 */
#include "sound/DSoundManager.h"

#include "platform/Clock.h"
#include "sound/DSoundInstance.h"
#include "sound/FModMusicInterface.h"
#include "sound/SoundReaders.h"

namespace Vrim {

DSoundManager::DSoundManager(void* window, bool useFMod)
    : DSoundManager(window, useFMod, plat::AudioBackend::Automatic)
{
}

DSoundManager::DSoundManager(void* window, bool useFMod, plat::AudioBackend backend) : mUseFMod(useFMod)
{
    // Filled before Setup, which can return early at several points, so the defaults hold however
    // far it gets.
    for (int i = 0; i < kMaxSounds; ++i) {
        mDefaultVolumes[i] = 1.0;
        mDefaultPans[i] = 0;
    }
    Setup(window, backend);
}

void DSoundManager::Setup(void* window, plat::AudioBackend backend)
{
    if (!window) return;
    mDevice = plat::AudioDevice::Create(backend);
    if (!mDevice) return;
    if (mUseFMod) SetupFMod(window);
    // Setting the format of the primary buffer takes the priority level. If that is refused, the
    // normal level is used and the primary buffer is left alone.
    if (plat::AudioFailed(mDevice->SetCooperativeLevel(window, plat::kCoopPriority))) {
        mDevice->SetCooperativeLevel(window, plat::kCoopNormal);
        return;
    }
    plat::BufferDesc desc;
    desc.flags = plat::kBufferPrimary;
    if (plat::AudioFailed(mDevice->CreateSoundBuffer(desc, mPrimaryBuffer))) {
        mPrimaryBuffer.reset();
        return;
    }
    // PCM, 2 channels, 44100 samples a second, 16 bits: a frame is 2 * 2 = 4 bytes, and 44100 * 4
    // gives the 176400 bytes a second.
    plat::WaveFormat format{1, 2, 44100, 176400, 4, 16};
    mPrimaryBuffer->SetFormat(format);
}

DSoundManager::~DSoundManager()
{
    // The instances go before the buffers they were duplicated from, and the buffers before the
    // device.
    DeleteAllInstances();
    for (auto& b : mSoundBuffers) b.reset();
    mPrimaryBuffer.reset();
    // Worked out now because mDevice is reset before the last use. FMOD was set up only if there
    // was a device.
    const bool fmod = mDevice && mUseFMod;
    if (fmod) gFMod->FSOUND_Close();
    mDevice.reset();
    if (fmod) ReleaseFMod();
}

bool DSoundManager::IsReady() { return mDevice != nullptr; }

int DSoundManager::LoadSound(const std::string& name)
{
    int id = -1;
    {
        std::lock_guard<std::recursive_mutex> guard(mSlotLock);
        // A name already in the table gives its existing id, so the same sound is not loaded
        // twice.
        for (int i = 0; i < kMaxSounds; ++i)
            if (mSoundNames[i] == name) return i;
        // Searches from the top, while FindFreeSoundId searches from the bottom, so ids chosen
        // here stay clear of low ones picked by callers for as long as possible.
        for (int i = kMaxSounds - 1; i >= 0; --i)
            if (!mSoundBuffers[i]) {
                id = i;
                break;
            }
    }
    if (id < 0) return -1;
    return LoadSoundAt(id, name) ? id : -1;
}

namespace {
// Kept per thread, so the text must be fetched on the thread that did the loading.
thread_local std::string tLoadFailure;
}  // namespace

std::string DSoundManager::GetLoadFailure() { return tLoadFailure; }

// The formats are tried in order until one succeeds. A damaged WAV followed by a good Ogg leaves a
// text in tLoadFailure although the load worked, so the return value decides, not the text.
bool DSoundManager::LoadSoundAt(int id, const std::string& name)
{
    tLoadFailure.clear();
    if (!IsValidId(id)) return false;
    // The old sound goes before the new file is read, so a failed load leaves the slot without a
    // buffer.
    FreeSound(id);
    if (mDevice) {
        std::lock_guard<std::recursive_mutex> guard(mSlotLock);
        mSoundNames[id] = name;
    }
    // Without a device the files are read and checked all the same, and nothing is kept.
    return ReadWavFile(id, name + ".wav") || (mUseFMod && LoadWithFMod(id, name + ".mp3")) || LoadOggFile(id, name + ".ogg") || LoadAuFile(id, name + ".au");
}

template <class Reader>
bool DSoundManager::ReadInto(int id, const std::string& fileName, Reader reader, const char* format)
{
    if (!IsValidId(id)) return false;
    std::unique_ptr<SoundSource> source = OpenSoundFile(fileName);
    // A file that cannot be opened adds nothing to the failure text; the text covers files that
    // were opened but not accepted.
    if (!source) return false;
    std::unique_ptr<plat::SoundBuffer> buffer;
    // Decoding runs without the slot lock so the main thread keeps making instances meanwhile.
    ClearSoundRefusal();
    const bool ok = reader(*source, MakerFor(mDevice.get()), buffer);
    if (!ok) {
        // Failures of several formats are joined, as in "a.wav: ...; a.ogg: ...".
        if (!tLoadFailure.empty()) tLoadFailure += "; ";
        tLoadFailure += fileName + ": " +
                        (SoundRefusal().empty() ? std::string("not a readable ") + format + " file" : SoundRefusal());
    }
    if (mDevice && buffer) {
        std::lock_guard<std::recursive_mutex> guard(mSlotLock);
        // Only this hand-over needs the lock, so it is held briefly however long the decoding
        // took.
        mSoundBuffers[id] = std::move(buffer);
    }
    return ok;
}

bool DSoundManager::ReadWavFile(int id, const std::string& fileName) { return ReadInto(id, fileName, ReadWavSound, "WAV"); }
bool DSoundManager::LoadOggFile(int id, const std::string& fileName) { return ReadInto(id, fileName, ReadOggSound, "Ogg"); }
bool DSoundManager::LoadAuFile(int id, const std::string& fileName) { return ReadInto(id, fileName, ReadAuSound, "AU"); }

void DSoundManager::FreeSound(int id)
{
    if (!IsValidId(id)) return;
    std::lock_guard<std::recursive_mutex> guard(mSlotLock);
    if (!mSoundBuffers[id]) return;
    // Instances already made play from their own duplicates and are not stopped here.
    mSoundBuffers[id].reset();
    mSoundNames[id].clear();
}

// The effects volume is a factor in what each instance sends to the device, so existing instances
// have to send theirs again; new ones read it when they are made.
void DSoundManager::SetEffectsVolume(double volume)
{
    mEffectsVolume = volume;
    for (auto& inst : mInstances)
        if (inst && inst->GetBuffer()) inst->ApplyVolume();
}

bool DSoundManager::SetSoundDefaultVolume(int id, double volume)
{
    if (!IsValidId(id)) return false;
    std::lock_guard<std::recursive_mutex> guard(mSlotLock);
    // Takes effect for instances made from now on; those already playing keep their volume.
    mDefaultVolumes[id] = volume;
    return true;
}

bool DSoundManager::SetSoundDefaultPan(int id, int pan)
{
    if (!IsValidId(id)) return false;
    std::lock_guard<std::recursive_mutex> guard(mSlotLock);
    mDefaultPans[id] = pan;
    return true;
}

// Deletes the objects, so a pointer to an auto-releasing instance may be dead after any later
// CreateInstance.
void DSoundManager::Sweep()
{
    for (auto& inst : mInstances)
        if (inst && inst->IsFinished()) inst.reset();
}

SoundInstance* DSoundManager::CreateInstance(int id)
{
    if (!IsValidId(id)) return nullptr;

    const uint32_t now = plat::TimeMs();
    // Unsigned subtraction stays right when the clock wraps: from 4294967290 to 5 it gives 11.
    if (now - mLastSweepTime > 1000) {
        Sweep();
        mLastSweepTime = now;
    }
    int channel = -1;
    for (int i = 0; i < kMaxChannels && channel < 0; ++i) {
        if (!mInstances[i]) {
            channel = i;
        } else if (mInstances[i]->IsFinished()) {
            mInstances[i].reset();
            channel = i;
        }
    }
    // With every channel busy the new sound is refused; no playing one is cut off for it.
    if (channel < 0) return nullptr;

    std::unique_ptr<DSoundInstance> inst;
    double volume;
    int pan;
    {
        // Held while the buffer is duplicated, so that a load on another thread cannot free it in
        // the middle.
        std::lock_guard<std::recursive_mutex> guard(mSlotLock);
        // An empty slot is a failure only when there is a device. Without one the caller gets a
        // silent instance instead of null.
        if (mDevice && !mSoundBuffers[id]) return nullptr;
        inst = std::make_unique<DSoundInstance>(this, mDevice ? mSoundBuffers[id].get() : nullptr);
        volume = mDefaultVolumes[id];
        pan = mDefaultPans[id];
    }
    // A duplicate the device refuses is a failed play.
    if (inst->DuplicationFailed()) return nullptr;
    mInstances[channel] = std::move(inst);
    mInstances[channel]->SetSourcePan(pan);
    mInstances[channel]->SetSourceVolume(volume);
    return mInstances[channel].get();
}

void DSoundManager::FreeAllSounds()
{
    std::lock_guard<std::recursive_mutex> guard(mSlotLock);
    for (auto& b : mSoundBuffers) b.reset();
}

void DSoundManager::DeleteAllInstances()
{
    for (auto& inst : mInstances) inst.reset();
}

double DSoundManager::GetSystemVolume() { return plat::GetWaveOutVolume() / 65535.0; }

void DSoundManager::SetSystemVolume(double volume)
{
    // The mixer control takes 0 to 65535; outside that the conversion would be undefined.
    const double v = volume * 65535;
    // A volume of 0.5 gives 32767.5, which is cut to 32767.
    plat::SetWaveOutVolume(v <= 0 ? 0u : v >= 65535 ? 65535u : static_cast<uint32_t>(v));
}

void DSoundManager::CommitChanges() {}

void DSoundManager::AttachWindow(void* window, bool)
{
    if (mDevice) mDevice->SetCooperativeLevel(window, plat::kCoopNormal);
}

void DSoundManager::StopAllInstances()
{
    for (auto& inst : mInstances) {
        if (!inst) continue;
        // Stop clears the flag. Without putting it back, stopped instances would no longer release
        // themselves and would hold their channels.
        const bool autoRelease = inst->GetAutoRelease();
        inst->Stop();
        inst->SetAutoRelease(autoRelease);
    }
}

// Only finds a slot and does not reserve it; it stays free until a buffer is stored there.
int DSoundManager::FindFreeSoundId()
{
    std::lock_guard<std::recursive_mutex> guard(mSlotLock);
    for (int i = 0; i < kMaxSounds; ++i)
        if (!mSoundBuffers[i]) return i;
    return -1;
}

int DSoundManager::CountLoadedSounds()
{
    std::lock_guard<std::recursive_mutex> guard(mSlotLock);
    int n = 0;
    for (auto& b : mSoundBuffers)
        if (b) ++n;
    return n;
}

// Counts finished instances too, until a sweep or a new sound removes them.
int DSoundManager::CountInstances() const
{
    int n = 0;
    for (auto& inst : mInstances)
        if (inst) ++n;
    return n;
}

const std::string& DSoundManager::GetSoundName(int id) const
{
    // The function returns a reference, so an invalid id needs a string that outlives the call.
    static const std::string kNone;
    if (!IsValidId(id)) return kNone;
    std::lock_guard<std::recursive_mutex> guard(mSlotLock);
    return mSoundNames[id];
}

}  // namespace Vrim
