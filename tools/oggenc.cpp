// The music encoder: turns the rendering of a score that plays its loop twice into one seamless loop,
// brought to the music's loudness and encoded as Ogg Vorbis.
//   oggenc <render.wav> <score.mid> <out.ogg> [-v]      (-v prints the levels reached)
//
// The score's MIDI file tells the length of the two passes (its end, down to a whole bar). The
// second pass is kept: it starts with the tails of the notes that ended the first, exactly as the
// loop does when it comes round. Its last moments are cross-faded into the end of the first pass,
// which flows straight into the second's start, so the end of the loop runs into its beginning.
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "audio_levels.h"

namespace {

constexpr double kCrossfadeSeconds = 0.25;
constexpr float kVorbisQuality = 0.4f;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "oggenc: %s\n", what.c_str());
    std::exit(1);
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) Fail("cannot open " + path);
    std::vector<uint8_t> d;
    uint8_t block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) d.insert(d.end(), block, block + n);
    std::fclose(f);
    return d;
}

// The length in seconds of a standard MIDI file: the latest end of track, down to a whole bar of
// its time signature (the writer ends a track a few ticks after the last bar line).
double MidiSeconds(const std::string& path)
{
    const std::vector<uint8_t> d = ReadFile(path);
    size_t at = 0;
    auto need = [&](size_t n) {
        if (at + n > d.size()) Fail(path + ": truncated MIDI file");
    };
    auto be = [&](int bytes) {
        need(static_cast<size_t>(bytes));
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | d[at++];
        return v;
    };
    auto varLen = [&] {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            need(1);
            const uint8_t b = d[at++];
            v = v << 7 | (b & 0x7F);
            if (b < 0x80) return v;
        }
        Fail(path + ": bad variable-length number");
    };
    if (be(4) != 0x4D546864 || be(4) != 6) Fail(path + ": no MIDI header");
    be(2);
    const uint32_t tracks = be(2);
    const uint32_t division = be(2);
    if (division == 0 || division & 0x8000) Fail(path + ": needs ticks per quarter note");

    std::map<uint64_t, uint32_t> tempos{{0, 500000}};  // tick -> microseconds per quarter
    uint64_t barTicks = 4ull * division;
    uint64_t end = 0;
    for (uint32_t t = 0; t < tracks; ++t) {
        if (be(4) != 0x4D54726B) Fail(path + ": no track header");
        // The length first: "at + be(4)" would leave it to the compiler whether at is read before or
        // after the length moves it (clang reads it before, and the track ends four bytes short).
        const size_t trackLength = be(4);
        const size_t trackEnd = at + trackLength;
        if (trackEnd > d.size()) Fail(path + ": truncated track");
        uint64_t tick = 0;
        uint8_t status = 0;
        while (at < trackEnd) {
            tick += varLen();
            need(1);
            if (d[at] & 0x80) status = d[at++];
            if (status == 0xFF) {
                need(1);
                const uint8_t type = d[at++];
                const uint32_t length = varLen();
                need(length);
                if (type == 0x51 && length == 3) tempos[tick] = static_cast<uint32_t>(d[at] << 16 | d[at + 1] << 8 | d[at + 2]);
                if (type == 0x58 && length >= 2)
                    barTicks = static_cast<uint64_t>(d[at]) * division * 4 / (1u << std::min<int>(d[at + 1], 6));
                if (type == 0x2F) end = std::max(end, tick);
                at += length;
            } else if (status == 0xF0 || status == 0xF7) {
                const uint32_t length = varLen();
                need(length);
                at += length;
            } else {
                const uint8_t kind = status & 0xF0;
                if (kind < 0x80) Fail(path + ": data without a status");
                at += kind == 0xC0 || kind == 0xD0 ? 1 : 2;
            }
        }
        at = trackEnd;
    }
    end -= end % std::max<uint64_t>(barTicks, 1);
    double seconds = 0.0;
    for (auto it = tempos.begin(); it != tempos.end() && it->first < end; ++it) {
        const auto next = std::next(it);
        const uint64_t until = next == tempos.end() ? end : std::min(next->first, end);
        seconds += static_cast<double>(until - it->first) * it->second / 1e6 / division;
    }
    return seconds;
}

audio::Pcm MakeLoop(const audio::Pcm& render, size_t loop)
{
    const int ch = render.channels;
    if (render.Frames() < 2 * loop) Fail("the rendering is shorter than two passes");
    audio::Pcm out;
    out.channels = ch;
    out.rate = render.rate;
    out.samples.assign(render.samples.begin() + static_cast<std::ptrdiff_t>(loop * ch),
                       render.samples.begin() + static_cast<std::ptrdiff_t>(2 * loop * ch));
    const size_t fade = std::min(loop, static_cast<size_t>(kCrossfadeSeconds * render.rate));
    for (size_t i = loop - fade; i < loop; ++i) {
        const double w = static_cast<double>(i - (loop - fade) + 1) / static_cast<double>(fade);
        for (int c = 0; c < ch; ++c) {
            double& s = out.samples[i * ch + c];
            s = (1.0 - w) * s + w * render.samples[i * ch + c];
        }
    }
    return out;
}

void Encode(const audio::Pcm& pcm, const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Fail("cannot write " + path);
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, pcm.channels, pcm.rate, kVorbisQuality) != 0) Fail("encoder set-up failed");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "kelvarra oggenc");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x4B564D55);  // a fixed serial number keeps builds identical
    bool ok = true;
    auto writePage = [&](const ogg_page& page) {
        ok = ok && std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), f) == static_cast<size_t>(page.header_len);
        ok = ok && std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), f) == static_cast<size_t>(page.body_len);
    };
    {
        ogg_packet header, headerComment, headerCode;
        vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
        ogg_stream_packetin(&stream, &header);
        ogg_stream_packetin(&stream, &headerComment);
        ogg_stream_packetin(&stream, &headerCode);
        ogg_page page;
        while (ogg_stream_flush(&stream, &page)) writePage(page);
    }
    const size_t frames = pcm.Frames();
    constexpr size_t kChunk = 4096;
    bool eos = false;
    for (size_t at = 0; !eos;) {
        const size_t n = std::min(kChunk, frames - at);
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < pcm.channels; ++c)
                    buffer[c][i] = static_cast<float>(pcm.samples[(at + i) * pcm.channels + c]);
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            at += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                ogg_page page;
                while (ogg_stream_pageout(&stream, &page)) {
                    writePage(page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    if (std::fclose(f) != 0 || !ok) Fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5 || (argc == 5 && std::string(argv[4]) != "-v")) {
        std::fprintf(stderr, "usage: %s <render.wav> <score.mid> <out.ogg> [-v]\n", argv[0]);
        return 2;
    }
    audio::Pcm render;
    std::string error;
    if (!audio::ReadWav(argv[1], render, error)) Fail(error);
    if (render.rate != audio::kRate || render.channels != 2) Fail("expected 44100 Hz stereo");
    // A rendering at full scale has clipped: the synthesiser's gain is too high.
    if (audio::Peak(render) >= 32767.0 / 32768.0) Fail(std::string(argv[1]) + " has clipped");

    const double twoPasses = MidiSeconds(argv[2]);
    const size_t loop = static_cast<size_t>(std::llround(twoPasses / 2.0 * audio::kRate));
    if (loop < static_cast<size_t>(audio::kRate)) Fail("the loop is shorter than a second");
    audio::Pcm music = MakeLoop(render, loop);

    const double measured = audio::IntegratedLoudness(music);
    const double reached = audio::Normalise(music, measured, audio::kMusicLoudness, audio::kMusicCeiling);
    Encode(music, argv[3]);
    if (argc == 5)
        std::printf("oggenc: %s loop %.3f s, %.1f LUFS, peak %.1f dBFS\n", argv[3], static_cast<double>(loop) / audio::kRate,
                    reached, 20.0 * std::log10(audio::Peak(music)));
    return 0;
}
