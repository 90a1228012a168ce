// A line of text drawn by the framework's fonts side by side with FreeType used
// directly (load and render each glyph, blend it in), into an 800 x 600 image.
// Prints each time as a ratio to the peer's.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "graphics/FontData.h"
#include "graphics/Graphics.h"
#include "graphics/ImageFont.h"
#include "graphics/MemoryImage.h"
#include "graphics/SysFont.h"
#include "platform/fonts/SystemFont.h"

using namespace Vrim;

namespace {

const char* kLine = "The town of Kelvarra grows by the sea: 1234567890";

std::string FixtureFont()
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind("/bench/")) + "/tests/fixtures/fonts/sans12.txt";
}

MemoryImage& Screen()
{
    static MemoryImage* screen = [] {
        auto* image = new MemoryImage();
        image->Create(800, 600);
        return image;
    }();
    return *screen;
}

void ImageFontLine(benchmark::State& state)
{
    static ImageFont font(static_cast<ImageRegistry*>(nullptr), FixtureFont());
    if (!font.mFontData->mLoaded) {
        state.SkipWithError("fixture font not found");
        return;
    }
    Graphics g(&Screen());
    g.SetFont(&font);
    g.SetColor(Color(255, 240, 200));
    for (auto _ : state) {
        font.DrawString(&g, 10, 300, kLine, g.mColor, g.mClipRect);
        benchmark::ClobberMemory();
    }
}

void SysFontLine(benchmark::State& state)
{
    static SysFont font("DejaVu Sans", 9);
    Graphics g(&Screen());
    for (auto _ : state) {
        font.DrawString(&g, 10, 300, kLine, Color(255, 240, 200), g.mClipRect);
        benchmark::ClobberMemory();
    }
}

// The peer: what a program would do with FreeType itself.
void FreeTypeLine(benchmark::State& state)
{
    static FT_Library library = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    static FT_Face face = [] {
        FT_Face f = nullptr;
        const std::string file = plat::SystemFont::ResolveFaceFile("DejaVu Sans", 400, false);
        if (FT_New_Face(library, file.c_str(), 0, &f) == 0)
            FT_Set_Pixel_Sizes(f, 0, 12);
        return f;
    }();
    if (!face) {
        state.SkipWithError("no DejaVu Sans");
        return;
    }
    uint32_t* bits = Screen().GetPixels();
    const uint32_t rgb[3] = {200, 240, 255};
    for (auto _ : state) {
        int pen = 10;
        for (const char* p = kLine; *p; ++p) {
            if (FT_Load_Char(face, static_cast<unsigned char>(*p), FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bm = slot->bitmap;
            for (unsigned row = 0; row < bm.rows; ++row) {
                uint32_t* line = bits + (300 - slot->bitmap_top + int(row)) * 800 + pen + slot->bitmap_left;
                const unsigned char* cov = bm.buffer + row * bm.pitch;
                for (unsigned col = 0; col < bm.width; ++col) {
                    const uint32_t a = cov[col];
                    if (!a)
                        continue;
                    uint32_t out = 0xFF000000u;
                    for (int c = 0; c < 3; ++c) {
                        const uint32_t d = (line[col] >> (8 * c)) & 0xFF;
                        out |= ((rgb[c] * a + d * (255 - a) + 127) / 255) << (8 * c);
                    }
                    line[col] = out;
                }
            }
            pen += int(slot->advance.x >> 6);
        }
        benchmark::ClobberMemory();
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const
    {
        auto peer = times_.find("freetype");
        if (peer == times_.end())
            return;
        std::printf("\nTime of one line as a ratio to FreeType used directly (below 1: faster)\n");
        for (const char* own : {"imagefont", "sysfont"}) {
            auto it = times_.find(own);
            if (it != times_.end())
                std::printf("%-10s %6.2f\n", own, it->second / peer->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("imagefont", ImageFontLine);
    benchmark::RegisterBenchmark("sysfont", SysFontLine);
    benchmark::RegisterBenchmark("freetype", FreeTypeLine);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
