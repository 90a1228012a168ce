#pragma once
// Shared by the sound tools: 16-bit PCM WAV files and the loudness meter that sets every effect and
// track to one level. Loudness is measured as broadcast meters do: K-weighted mean square, in LUFS,
// over 400 ms blocks on a 100 ms hop.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace audio {

constexpr int kRate = 44100;

// The levels every sound is brought to. Effects: the loudest 400 ms block; music: the gated mean of
// the whole track, quieter than the effects by the margin. Peaks stay below the ceilings (the music's
// leaves room for the overshoot of lossy coding).
constexpr double kEffectLoudness = -16.0;
constexpr double kMusicMargin = 7.0;
constexpr double kMusicLoudness = kEffectLoudness - kMusicMargin;
constexpr double kEffectCeiling = 0.891;  // -1 dBFS
constexpr double kMusicCeiling = 0.708;   // -3 dBFS
// How far the limiter may hold an effect's peaks down to reach the loudness.
constexpr double kEffectLimitDb = 6.0;

// Interleaved samples as doubles in [-1, 1].
struct Pcm {
    int channels = 1;
    int rate = kRate;
    std::vector<double> samples;
    size_t Frames() const { return samples.size() / static_cast<size_t>(channels); }
};

inline void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline int16_t ToSample(double v)
{
    const double s = std::round(std::clamp(v, -1.0, 1.0) * 32767.0);
    return static_cast<int16_t>(s);
}

inline bool WriteWav(const std::string& path, const Pcm& pcm)
{
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.samples.size() * 2);
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    PutLe(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, static_cast<uint32_t>(pcm.channels), 2);
    PutLe(out, static_cast<uint32_t>(pcm.rate), 4);
    PutLe(out, static_cast<uint32_t>(pcm.rate * pcm.channels * 2), 4);
    PutLe(out, static_cast<uint32_t>(pcm.channels * 2), 2);
    PutLe(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe(out, dataBytes, 4);
    for (double v : pcm.samples) PutLe(out, static_cast<uint16_t>(ToSample(v)), 2);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

// Reads a 16-bit PCM WAV (any chunk order, extra chunks skipped).
inline bool ReadWav(const std::string& path, Pcm& pcm, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> d;
    uint8_t block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) d.insert(d.end(), block, block + n);
    std::fclose(f);
    auto le16 = [&](size_t at) { return static_cast<uint32_t>(d[at] | d[at + 1] << 8); };
    auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0) {
        error = path + " is no WAV file";
        return false;
    }
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= d.size();) {
        const uint32_t size = le32(at + 4);
        const size_t body = at + 8;
        const size_t avail = std::min<size_t>(size, d.size() - body);
        if (std::memcmp(d.data() + at, "fmt ", 4) == 0 && avail >= 16) {
            if (le16(body) != 1 || le16(body + 14) != 16) {
                error = path + " is not 16-bit PCM";
                return false;
            }
            pcm.channels = static_cast<int>(le16(body + 2));
            pcm.rate = static_cast<int>(le32(body + 4));
            haveFormat = pcm.channels > 0;
        } else if (std::memcmp(d.data() + at, "data", 4) == 0 && haveFormat) {
            pcm.samples.resize(avail / 2);
            for (size_t i = 0; i < pcm.samples.size(); ++i)
                pcm.samples[i] = static_cast<int16_t>(le16(body + 2 * i)) / 32768.0;
            return true;
        }
        at = body + size + (size & 1);
    }
    error = path + " has no sample data";
    return false;
}

// One biquad section in direct form 1.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double Step(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The K-weighting: a high shelf of +4 dB above about 1.7 kHz, then a high pass near 38 Hz.
inline void KWeighting(int rate, Biquad& shelf, Biquad& highPass)
{
    const double pi = 3.14159265358979323846;
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan(pi * f0 / rate);
        const double vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(pi * f0 / rate);
        const double a0 = 1.0 + k / q + k * k;
        highPass = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
}

// Mean square of the K-weighted signal (summed over channels) of each 400 ms block, 100 ms apart.
// A sound shorter than one block is measured as one block padded with silence.
inline std::vector<double> BlockPowers(const Pcm& pcm)
{
    const size_t frames = pcm.Frames();
    const size_t hop = static_cast<size_t>(pcm.rate) / 10;
    const size_t window = hop * 4;
    std::vector<double> weighted(std::max(frames, window), 0.0);
    for (int c = 0; c < pcm.channels; ++c) {
        Biquad shelf{}, highPass{};
        KWeighting(pcm.rate, shelf, highPass);
        for (size_t i = 0; i < frames; ++i) {
            const double y = highPass.Step(shelf.Step(pcm.samples[i * pcm.channels + c]));
            weighted[i] += y * y;
        }
    }
    std::vector<double> powers;
    double sum = 0.0;
    for (size_t i = 0; i < window; ++i) sum += weighted[i];
    for (size_t start = 0;; start += hop) {
        powers.push_back(std::max(sum, 0.0) / static_cast<double>(window));
        if (start + window + hop > weighted.size()) break;
        for (size_t i = 0; i < hop; ++i) sum += weighted[start + window + i] - weighted[start + i];
    }
    return powers;
}

inline double PowerToLufs(double power) { return power > 0.0 ? -0.691 + 10.0 * std::log10(power) : -200.0; }

// The loudest block: what an effect is heard at.
inline double MaxMomentaryLoudness(const Pcm& pcm)
{
    const std::vector<double> p = BlockPowers(pcm);
    return PowerToLufs(*std::max_element(p.begin(), p.end()));
}

// The gated mean of a whole programme: blocks under -70 LUFS, then those 10 LU under the mean of
// the rest, are left out.
inline double IntegratedLoudness(const Pcm& pcm)
{
    const std::vector<double> p = BlockPowers(pcm);
    auto gatedMean = [&](double threshold) {
        double sum = 0.0;
        size_t count = 0;
        for (double v : p)
            if (PowerToLufs(v) > threshold) {
                sum += v;
                ++count;
            }
        return count ? sum / static_cast<double>(count) : 0.0;
    };
    const double ungated = gatedMean(-70.0);
    return PowerToLufs(gatedMean(PowerToLufs(ungated) - 10.0));
}

inline double Peak(const Pcm& pcm)
{
    double peak = 0.0;
    for (double v : pcm.samples) peak = std::max(peak, std::fabs(v));
    return peak;
}

// Scales the sound to the loudness, then lower when its peak would pass the ceiling. Returns the
// loudness reached.
inline double Normalise(Pcm& pcm, double measured, double target, double ceiling)
{
    const double peak = Peak(pcm);
    if (peak <= 0.0) return measured;
    double gain = std::pow(10.0, (target - measured) / 20.0);
    gain = std::min(gain, ceiling / peak);
    for (double& v : pcm.samples) v *= gain;
    return measured + 20.0 * std::log10(gain);
}

// Holds the peaks of a mono sound under the ceiling with a look-ahead gain that falls smoothly
// before each peak (over 1 ms) and recovers over about 40 ms, so a knock keeps its loudness
// without clipping. The gain at each sample never exceeds what that sample needs.
inline void LimitPeaks(Pcm& pcm, double ceiling)
{
    const size_t n = pcm.samples.size();
    const size_t reach = static_cast<size_t>(pcm.rate) / 1000;
    std::vector<double> need(n), low(n), gain(n);
    for (size_t i = 0; i < n; ++i) {
        const double a = std::fabs(pcm.samples[i]);
        need[i] = a > ceiling ? ceiling / a : 1.0;
    }
    // The least need within reach on either side, then its mean over half that reach on either
    // side: every term of the mean is at most the need of the sample in the middle.
    for (size_t i = 0; i < n; ++i) {
        double m = 1.0;
        for (size_t k = i > reach ? i - reach : 0; k <= std::min(n - 1, i + reach); ++k) m = std::min(m, need[k]);
        low[i] = m;
    }
    const size_t half = reach / 2;
    for (size_t i = 0; i < n; ++i) {
        const size_t a = i > half ? i - half : 0, b = std::min(n - 1, i + half);
        double sum = 0.0;
        for (size_t k = a; k <= b; ++k) sum += low[k];
        gain[i] = std::min(sum / static_cast<double>(b - a + 1), need[i]);
    }
    const double recover = 1.0 - std::exp(-1.0 / (0.04 * pcm.rate));
    double g = 1.0;
    for (size_t i = 0; i < n; ++i) {
        g = std::min(gain[i], g + (1.0 - g) * recover);
        pcm.samples[i] *= g;
    }
}

}  // namespace audio
