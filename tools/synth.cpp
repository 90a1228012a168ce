// The sound-effect synthesiser: renders one recipe into a mono 44100 Hz 16-bit WAV file brought to the
// effects' loudness.
//   synth <recipe.sfx> <out.wav> [-v]      (-v prints the levels reached)
//
// A recipe is a text of lines; a word starting with '#' starts a comment (sharps stay notes: C#5).
//   length SECONDS              the length of the sound (required)
//   echo DELAY FEEDBACK MIX     a feedback echo over the mix
//   voice KEY=VALUE ...         one layer:
//     wave   sine triangle square saw noise (default sine)
//     at dur start and length in seconds (default 0 and to the end)
//     freq to glide             pitch in Hz or as a note (A4, C#5, Eb3), its end and the time it takes
//                               to get there (default the voice's length); curve=lin for a straight line
//     vib=RATE,SEMITONES        vibrato
//     duty                      pulse width of square (default 0.5)
//     fm=RATIO,INDEX fmdecay=S  a sine modulator on the phase, its depth falling by e every S seconds
//     harm=A1,A2,...            partial amplitudes (sine only)
//     a decay sus r             attack; time to fall by 40 dB toward the sustain level; release at the
//                               end (default 0.002, none, 0, 0.005)
//     filter=lp|hp|bp cut cutto q   a state-variable filter whose cutoff moves over the voice
//     gain                      linear amplitude (default 1)
//     seed                      noise seed
//     notes=N1,N2,... step=S    one voice per note, each S seconds after the one before
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "audio_levels.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

[[noreturn]] void Fail(const std::string& where, const std::string& what)
{
    std::fprintf(stderr, "synth: %s: %s\n", where.c_str(), what.c_str());
    std::exit(1);
}

// A note name (letter, optional # or b, octave) or a number of Hz.
bool ParsePitch(const std::string& text, double& hz)
{
    static const std::map<char, int> kSteps = {{'C', -9}, {'D', -7}, {'E', -5}, {'F', -4},
                                               {'G', -2}, {'A', 0},  {'B', 2}};
    if (!text.empty() && kSteps.count(text[0])) {
        int semis = kSteps.at(text[0]);
        size_t at = 1;
        if (at < text.size() && (text[at] == '#' || text[at] == 'b')) semis += text[at++] == '#' ? 1 : -1;
        char* end = nullptr;
        const long octave = std::strtol(text.c_str() + at, &end, 10);
        if (end == text.c_str() + at || *end) return false;
        hz = 440.0 * std::pow(2.0, (semis + 12.0 * (octave - 4)) / 12.0);
        return true;
    }
    char* end = nullptr;
    hz = std::strtod(text.c_str(), &end);
    return end != text.c_str() && !*end && hz > 0.0;
}

std::vector<std::string> Split(const std::string& text, char by)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, by)) parts.push_back(part);
    return parts;
}

enum class Wave { Sine, Triangle, Square, Saw, Noise };
enum class Filter { None, LowPass, HighPass, BandPass };

struct Voice {
    Wave wave = Wave::Sine;
    double at = 0.0, dur = -1.0;
    double freq = 440.0, to = -1.0, glide = -1.0;
    bool linearGlide = false;
    double vibRate = 0.0, vibDepth = 0.0;
    double duty = 0.5;
    double fmRatio = 0.0, fmIndex = 0.0, fmDecay = 0.0;
    std::vector<double> harmonics{1.0};
    double attack = 0.002, decay = 0.0, sustain = 0.0, release = 0.005;
    Filter filter = Filter::None;
    double cut = 1000.0, cutTo = -1.0, q = 0.707;
    double gain = 1.0;
    uint32_t seed = 1;
};

struct Recipe {
    double length = 0.0;
    double echoDelay = 0.0, echoFeedback = 0.0, echoMix = 0.0;
    std::vector<Voice> voices;
};

double Number(const std::string& where, const std::string& key, const std::string& value)
{
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    if (end == value.c_str() || *end) Fail(where, "bad number for " + key + ": " + value);
    return v;
}

void ReadVoice(const std::string& where, std::istringstream& in, Recipe& recipe)
{
    Voice v;
    std::vector<double> notes;
    double step = 0.0;
    std::string item;
    while (in >> item) {
        const size_t eq = item.find('=');
        if (eq == std::string::npos) Fail(where, "expected KEY=VALUE: " + item);
        const std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        auto num = [&] { return Number(where, key, value); };
        auto pitch = [&] {
            double hz;
            if (!ParsePitch(value, hz)) Fail(where, "bad pitch: " + value);
            return hz;
        };
        auto pair = [&](double& first, double& second) {
            const std::vector<std::string> p = Split(value, ',');
            if (p.size() != 2) Fail(where, key + " takes two numbers");
            first = Number(where, key, p[0]);
            second = Number(where, key, p[1]);
        };
        if (key == "wave") {
            static const std::map<std::string, Wave> kWaves = {{"sine", Wave::Sine},     {"triangle", Wave::Triangle},
                                                               {"square", Wave::Square}, {"saw", Wave::Saw},
                                                               {"noise", Wave::Noise}};
            if (!kWaves.count(value)) Fail(where, "unknown wave " + value);
            v.wave = kWaves.at(value);
        } else if (key == "at") v.at = num();
        else if (key == "dur") v.dur = num();
        else if (key == "freq") v.freq = pitch();
        else if (key == "to") v.to = pitch();
        else if (key == "glide") v.glide = num();
        else if (key == "curve") v.linearGlide = value == "lin";
        else if (key == "vib") pair(v.vibRate, v.vibDepth);
        else if (key == "duty") v.duty = num();
        else if (key == "fm") pair(v.fmRatio, v.fmIndex);
        else if (key == "fmdecay") v.fmDecay = num();
        else if (key == "harm") {
            v.harmonics.clear();
            for (const std::string& h : Split(value, ',')) v.harmonics.push_back(Number(where, key, h));
        } else if (key == "a") v.attack = num();
        else if (key == "decay") v.decay = num();
        else if (key == "sus") v.sustain = num();
        else if (key == "r") v.release = num();
        else if (key == "filter") {
            static const std::map<std::string, Filter> kFilters = {
                {"lp", Filter::LowPass}, {"hp", Filter::HighPass}, {"bp", Filter::BandPass}};
            if (!kFilters.count(value)) Fail(where, "unknown filter " + value);
            v.filter = kFilters.at(value);
        } else if (key == "cut") v.cut = pitch();
        else if (key == "cutto") v.cutTo = pitch();
        else if (key == "q") v.q = num();
        else if (key == "gain") v.gain = num();
        else if (key == "seed") v.seed = static_cast<uint32_t>(num());
        else if (key == "notes") {
            for (const std::string& n : Split(value, ',')) {
                double hz;
                if (!ParsePitch(n, hz)) Fail(where, "bad note: " + n);
                notes.push_back(hz);
            }
        } else if (key == "step") step = num();
        else Fail(where, "unknown key " + key);
    }
    if (v.at < 0.0 || v.attack < 0.0 || v.decay < 0.0 || v.release < 0.0 || step < 0.0 || v.glide == 0.0 ||
        v.q <= 0.0 || v.duty <= 0.0 || v.duty >= 1.0 || v.fmDecay < 0.0 || v.sustain < 0.0 || v.sustain > 1.0)
        Fail(where, "a value out of range");
    if (notes.empty()) {
        recipe.voices.push_back(v);
        return;
    }
    // A glide given as an end pitch moves each note by the same interval.
    const double ratio = v.to > 0.0 ? v.to / v.freq : 1.0;
    for (size_t i = 0; i < notes.size(); ++i) {
        Voice n = v;
        n.freq = notes[i];
        n.to = v.to > 0.0 ? notes[i] * ratio : -1.0;
        n.at = v.at + step * static_cast<double>(i);
        n.seed = v.seed + static_cast<uint32_t>(i);
        recipe.voices.push_back(n);
    }
}

Recipe ReadRecipe(const std::string& path)
{
    std::ifstream file(path);
    if (!file) Fail(path, "cannot open");
    Recipe recipe;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        const std::string where = path + ":" + std::to_string(number);
        for (size_t at = 0; (at = line.find('#', at)) != std::string::npos; ++at)
            if (at == 0 || std::isspace(static_cast<unsigned char>(line[at - 1]))) {
                line.resize(at);
                break;
            }
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) continue;
        if (word == "length") {
            if (!(in >> recipe.length) || recipe.length <= 0.0 || recipe.length > 10.0) Fail(where, "bad length");
        } else if (word == "echo") {
            if (!(in >> recipe.echoDelay >> recipe.echoFeedback >> recipe.echoMix) || recipe.echoDelay <= 0.0 ||
                recipe.echoFeedback < 0.0 || recipe.echoFeedback >= 1.0)
                Fail(where, "echo takes DELAY FEEDBACK MIX");
        } else if (word == "voice") {
            ReadVoice(where, in, recipe);
        } else {
            Fail(where, "unknown line " + word);
        }
    }
    if (recipe.length <= 0.0) Fail(path, "no length");
    if (recipe.voices.empty()) Fail(path, "no voice");
    return recipe;
}

// Band-limited steps for the square and saw (a two-sample polynomial correction at each jump).
double PolyBlep(double t, double dt)
{
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// A state-variable filter in trapezoidal form, stable at every cutoff.
struct Svf {
    double ic1 = 0.0, ic2 = 0.0;
    double Step(double x, double cutoff, double q, Filter mode)
    {
        const double g = std::tan(kPi * std::min(cutoff, audio::kRate * 0.49) / audio::kRate);
        const double k = 1.0 / q;
        const double a1 = 1.0 / (1.0 + g * (g + k)), a2 = g * a1, a3 = g * a2;
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        if (mode == Filter::LowPass) return v2;
        if (mode == Filter::BandPass) return v1;
        return x - k * v1 - v2;
    }
};

void RenderVoice(const Voice& v, double length, std::vector<double>& mix)
{
    const double rate = audio::kRate;
    const double dur = v.dur > 0.0 ? v.dur : length - v.at;
    if (dur <= 0.0) return;
    const size_t first = static_cast<size_t>(std::llround(v.at * rate));
    const size_t count = static_cast<size_t>(std::llround(dur * rate));
    const double glide = v.glide > 0.0 ? v.glide : dur;
    const double to = v.to > 0.0 ? v.to : v.freq;
    const double decayTau = v.decay > 0.0 ? v.decay / std::log(100.0) : 0.0;
    double phase = 0.0, modPhase = 0.0;
    std::vector<double> partialPhase(v.harmonics.size(), 0.0);
    uint32_t noise = v.seed * 2654435761u + 12345u;
    Svf filter;
    for (size_t i = 0; i < count && first + i < mix.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double g = std::min(t / glide, 1.0);
        double f = v.linearGlide ? v.freq + (to - v.freq) * g : v.freq * std::pow(to / v.freq, g);
        if (v.vibDepth != 0.0) f *= std::pow(2.0, v.vibDepth / 12.0 * std::sin(2.0 * kPi * v.vibRate * t));
        const double dt = f / rate;

        double s = 0.0;
        if (v.wave == Wave::Noise) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            s = static_cast<double>(noise) / 2147483648.0 - 1.0;
        } else if (v.wave == Wave::Sine) {
            double pm = 0.0;
            if (v.fmIndex != 0.0) {
                pm = v.fmIndex * std::sin(2.0 * kPi * modPhase) * (v.fmDecay > 0.0 ? std::exp(-t / v.fmDecay) : 1.0);
                modPhase += dt * v.fmRatio;
                modPhase -= std::floor(modPhase);
            }
            for (size_t h = 0; h < v.harmonics.size(); ++h) {
                if (dt * static_cast<double>(h + 1) < 0.5)
                    s += v.harmonics[h] * std::sin(2.0 * kPi * partialPhase[h] + pm);
                partialPhase[h] += dt * static_cast<double>(h + 1);
                partialPhase[h] -= std::floor(partialPhase[h]);
            }
        } else {
            if (v.wave == Wave::Square) {
                double shifted = phase - v.duty + 1.0;
                shifted -= std::floor(shifted);
                s = (phase < v.duty ? 1.0 : -1.0) + PolyBlep(phase, dt) - PolyBlep(shifted, dt);
            } else if (v.wave == Wave::Saw) {
                s = 2.0 * phase - 1.0 - PolyBlep(phase, dt);
            } else {
                s = 1.0 - 4.0 * std::fabs(phase - 0.5);
            }
        }
        phase += dt;
        phase -= std::floor(phase);

        if (v.filter != Filter::None) {
            const double cutTo = v.cutTo > 0.0 ? v.cutTo : v.cut;
            const double u = static_cast<double>(i) / static_cast<double>(count);
            s = filter.Step(s, v.cut * std::pow(cutTo / v.cut, u), v.q, v.filter);
        }

        double env = t < v.attack ? t / v.attack : 1.0;
        if (t >= v.attack && decayTau > 0.0)
            env = v.sustain + (1.0 - v.sustain) * std::exp(-(t - v.attack) / decayTau);
        const double left = dur - t;
        if (v.release > 0.0 && left < v.release) env *= std::max(left / v.release, 0.0);
        mix[first + i] += s * env * v.gain;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "-v")) {
        std::fprintf(stderr, "usage: %s <recipe.sfx> <out.wav> [-v]\n", argv[0]);
        return 2;
    }
    const Recipe recipe = ReadRecipe(argv[1]);
    audio::Pcm pcm;
    pcm.samples.assign(static_cast<size_t>(std::llround(recipe.length * audio::kRate)), 0.0);
    for (const Voice& v : recipe.voices) RenderVoice(v, recipe.length, pcm.samples);

    if (recipe.echoDelay > 0.0) {
        const size_t delay = static_cast<size_t>(std::llround(recipe.echoDelay * audio::kRate));
        std::vector<double> wet(pcm.samples.size(), 0.0);
        for (size_t i = delay; i < wet.size(); ++i)
            wet[i] = pcm.samples[i - delay] + recipe.echoFeedback * wet[i - delay];
        for (size_t i = 0; i < wet.size(); ++i) pcm.samples[i] += recipe.echoMix * wet[i];
    }

    // The last 5 ms fade out, so the end never clicks whatever is still sounding.
    const size_t tail = std::min<size_t>(pcm.samples.size(), audio::kRate / 200);
    for (size_t i = 0; i < tail; ++i)
        pcm.samples[pcm.samples.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(tail);

    const double measured = audio::MaxMomentaryLoudness(pcm);
    if (audio::Peak(pcm) <= 0.0 || measured < -100.0) Fail(argv[1], "renders silence");
    // Peaky sounds (knocks, clicks) are brought up to the loudness with their peaks limited, by
    // at most the limiter's range; beyond it they stay quieter.
    // Limiting takes some loudness away, so the gain is set again on what the limiter left.
    const double headroom = std::pow(10.0, audio::kEffectLimitDb / 20.0);
    const audio::Pcm dry = pcm;
    double gain = 1.0;
    for (int round = 0; round < 4; ++round) {
        audio::Pcm trial = dry;
        for (double& v : trial.samples) v *= gain;
        audio::LimitPeaks(trial, audio::kEffectCeiling);
        const double reachedHere = audio::MaxMomentaryLoudness(trial);
        pcm = std::move(trial);
        gain = std::min(gain * std::pow(10.0, (audio::kEffectLoudness - reachedHere) / 20.0),
                        audio::kEffectCeiling * headroom / audio::Peak(dry));
    }
    const double reached = audio::MaxMomentaryLoudness(pcm);
    if (!audio::WriteWav(argv[2], pcm)) Fail(argv[2], "cannot write");
    if (argc == 4)
        std::printf("synth: %s %.3f s, %.1f LUFS, peak %.1f dBFS\n", argv[2], recipe.length, reached,
                20.0 * std::log10(audio::Peak(pcm)));
    return 0;
}
