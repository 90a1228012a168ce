// Rasterises a face through FreeType into an image font: the glyphs of
// Latin-1 (32 to 255, upper case and accented letters included) composed
// with their fill, outline and drop shadow into one image (PNG with alpha),
// and the descriptor that cuts it up.
//
//   makefont [options] OUTPUT
//     --face NAME|FILE     family name or font file (default "DejaVu Sans")
//     --size N             em height in pixels (default 16)
//     --bold               synthesised bold
//     --color RRGGBB       fill colour (default FFFFFF)
//     --gradient RRGGBB    the fill turns from --color at the top of a line into this at its bottom
//     --outline R[,RRGGBB] a ring of R pixels around each glyph (default colour 000000); the
//                          advance grows by R / 2 so that neighbouring rings do not run together
//     --shadow DX,DY[,A]   the outlined glyph again in black at alpha A (0 to 255, default 128),
//                          moved by DX, DY, under it
//     --max-width N        glyph rows are at most N pixels wide (default 1024)
//   writes OUTPUT.txt (descriptor) and OUTPUT.png (image beside it)
//
// Every effect lives in the one layer, so the letter effects, which cut
// single glyphs out of the first layer, show the same letters as text.

#include "platform/fonts/SystemFont.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Rgb {
    float r = 1.0f, g = 1.0f, b = 1.0f;
};

struct Options {
    std::string face = "DejaVu Sans";
    int size = 16;
    bool bold = false;
    Rgb color;
    Rgb gradient;
    bool hasGradient = false;
    int outline = 0;
    Rgb outlineColor{0.0f, 0.0f, 0.0f};
    bool shadow = false;
    int shadowX = 0;
    int shadowY = 0;
    int shadowAlpha = 128;
    int maxWidth = 1024;
    std::string output;
};

void Usage()
{
    std::fprintf(stderr,
                 "usage: makefont [--face NAME|FILE] [--size N] [--bold] [--color RRGGBB] [--gradient RRGGBB]\n"
                 "                [--outline R[,RRGGBB]] [--shadow DX,DY[,A]] [--max-width N] OUTPUT\n");
}

bool ParseRgb(const char* text, Rgb& out)
{
    if (!text || std::strlen(text) != 6)
        return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 16);
    if (*end != '\0')
        return false;
    out = {float((v >> 16) & 0xFF) / 255.0f, float((v >> 8) & 0xFF) / 255.0f, float(v & 0xFF) / 255.0f};
    return true;
}

bool ParseArgs(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--face") {
            const char* v = value();
            if (!v)
                return false;
            o.face = v;
        } else if (a == "--size") {
            const char* v = value();
            if (!v || (o.size = std::atoi(v)) <= 0 || o.size > 512)
                return false;
        } else if (a == "--bold") {
            o.bold = true;
        } else if (a == "--color") {
            if (!ParseRgb(value(), o.color))
                return false;
        } else if (a == "--gradient") {
            if (!ParseRgb(value(), o.gradient))
                return false;
            o.hasGradient = true;
        } else if (a == "--outline") {
            const char* v = value();
            if (!v)
                return false;
            char colour[16] = {};
            const int n = std::sscanf(v, "%d,%15s", &o.outline, colour);
            if (n < 1 || o.outline < 0 || o.outline > 16 || (n == 2 && !ParseRgb(colour, o.outlineColor)))
                return false;
        } else if (a == "--shadow") {
            const char* v = value();
            if (!v)
                return false;
            const int n = std::sscanf(v, "%d,%d,%d", &o.shadowX, &o.shadowY, &o.shadowAlpha);
            if (n < 2 || o.shadowAlpha < 0 || o.shadowAlpha > 255 || std::abs(o.shadowX) > 16 ||
                std::abs(o.shadowY) > 16)
                return false;
            o.shadow = true;
        } else if (a == "--max-width") {
            const char* v = value();
            if (!v || (o.maxWidth = std::atoi(v)) < 64)
                return false;
        } else if (!a.empty() && a[0] == '-') {
            return false;
        } else {
            o.output = a;
        }
    }
    if (!o.hasGradient)
        o.gradient = o.color;
    return !o.output.empty();
}

bool WritePng(const std::string& path, const std::vector<uint32_t>& argb, int width, int height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return false;
    }
    std::vector<png_byte> row(static_cast<size_t>(width) * 4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = argb[static_cast<size_t>(y) * width + x];
            row[x * 4 + 0] = static_cast<png_byte>(p >> 16);
            row[x * 4 + 1] = static_cast<png_byte>(p >> 8);
            row[x * 4 + 2] = static_cast<png_byte>(p);
            row[x * 4 + 3] = static_cast<png_byte>(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// A quoted text entry for the descriptor: single quotes unless the text holds
// one, a backslash doubled (the reader keeps both, the tokeniser drops the
// first). Empty when the text holds both kinds of quote.
std::string Quote(const std::string& text)
{
    const bool single = text.find('\'') == std::string::npos;
    if (!single && text.find('"') != std::string::npos)
        return {};
    const char q = single ? '\'' : '"';
    std::string out(1, q);
    for (char c : text) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
    return out + q;
}

std::string BaseName(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A coverage map (0..1) on a canvas of its own.
struct Plane {
    int width = 0, height = 0;
    std::vector<float> v;
    Plane(int w, int h) : width(w), height(h), v(static_cast<size_t>(w) * h, 0.0f) {}
    float At(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : v[static_cast<size_t>(y) * width + x];
    }
    float& Ref(int x, int y) { return v[static_cast<size_t>(y) * width + x]; }
};

// Grows the shape by r pixels: each pixel takes the strongest coverage within
// reach, weakened over the last pixel of the disc so the ring stays smooth.
Plane Dilate(const Plane& in, int r)
{
    if (r <= 0)
        return in;
    struct Tap {
        int dx, dy;
        float w;
    };
    std::vector<Tap> taps;
    for (int dy = -r - 1; dy <= r + 1; ++dy)
        for (int dx = -r - 1; dx <= r + 1; ++dx) {
            const float w = std::clamp(float(r) + 0.5f - std::sqrt(float(dx * dx + dy * dy)), 0.0f, 1.0f);
            if (w > 0.0f)
                taps.push_back({dx, dy, w});
        }
    Plane out(in.width, in.height);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            float best = 0.0f;
            for (const Tap& t : taps)
                best = std::max(best, in.At(x + t.dx, y + t.dy) * t.w);
            out.Ref(x, y) = best;
        }
    return out;
}

struct Cell {
    unsigned char c;
    int x = 0, y = 0;  // top left in the image
    int width = 0;     // cell width
    int offsetX = 0;   // cell's left edge relative to the pen
    int advance = 0;
};

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!ParseArgs(argc, argv, o)) {
        Usage();
        return 2;
    }

    std::string file = o.face;
    if (file.find('/') == std::string::npos && file.find(".ttf") == std::string::npos &&
        file.find(".otf") == std::string::npos)
        file = plat::SystemFont::ResolveFaceFile(o.face, o.bold ? 700 : 400, false);
    if (file.empty()) {
        std::fprintf(stderr, "makefont: no face for '%s'\n", o.face.c_str());
        return 1;
    }
    auto font = plat::SystemFont::CreateFromFile(file, o.size, o.bold, false, true);
    if (!font) {
        std::fprintf(stderr, "makefont: cannot load '%s'\n", file.c_str());
        return 1;
    }

    const plat::FontMetrics& m = font->Metrics();
    const int r = o.outline;
    const int sx = o.shadow ? o.shadowX : 0, sy = o.shadow ? o.shadowY : 0;
    // Rows and columns the effects add around the bare glyph.
    const int padLeft = r + std::max(0, -sx), padRight = r + std::max(0, sx);
    const int padTop = r + std::max(0, -sy), padBottom = r + std::max(0, sy);

    std::vector<Cell> cells;
    int top = 0;      // rows above the line's top that some glyph reaches (accents, effects)
    int bottom = 0;   // rows below the line's bottom
    for (int c = 32; c < 256; ++c) {
        const plat::FontGlyph& g = font->Glyph(static_cast<unsigned char>(c));
        if (!g.present)
            continue;
        Cell cell;
        cell.c = static_cast<unsigned char>(c);
        cell.advance = g.advance + r / 2;
        cell.offsetX = std::min(0, g.left - padLeft);
        const int right = std::max(g.advance, g.left + g.width + padRight);
        cell.width = right - cell.offsetX + 1;   // one clear column keeps filtered rescaling clean
        cells.push_back(cell);
        if (g.width > 0) {
            top = std::max(top, g.top + padTop - m.ascent);
            bottom = std::max(bottom, g.height - g.top + padBottom - m.descent);
        }
    }
    if (cells.empty()) {
        std::fprintf(stderr, "makefont: '%s' has no glyphs\n", file.c_str());
        return 1;
    }
    const int lineHeight = m.height;
    const int rowHeight = top + lineHeight + bottom;
    const int ascent = m.ascent + top;   // baseline below a row's top

    // Rows of at most maxWidth pixels.
    int imageWidth = 0, penX = 0, penY = 0;
    for (Cell& cell : cells) {
        if (penX > 0 && penX + cell.width > o.maxWidth) {
            penX = 0;
            penY += rowHeight;
        }
        cell.x = penX;
        cell.y = penY;
        penX += cell.width;
        imageWidth = std::max(imageWidth, penX);
    }
    const int imageHeight = penY + rowHeight;

    std::vector<uint32_t> pixels(static_cast<size_t>(imageWidth) * imageHeight, 0x00FFFFFFu);
    for (const Cell& cell : cells) {
        const plat::FontGlyph& g = font->Glyph(cell.c);
        // The glyph's coverage on a canvas the size of the cell.
        Plane fill(cell.width, rowHeight);
        const int x0 = -cell.offsetX + g.left;
        const int y0 = ascent - g.top;
        for (int row = 0; row < g.height; ++row)
            for (int col = 0; col < g.width; ++col) {
                const int x = x0 + col, y = y0 + row;
                if (x >= 0 && y >= 0 && x < fill.width && y < fill.height)
                    fill.Ref(x, y) = float(g.coverage[static_cast<size_t>(row) * g.width + col]) / 255.0f;
            }
        const Plane ring = Dilate(fill, r);
        for (int y = 0; y < rowHeight; ++y) {
            const float t = std::clamp(float(y - top) / float(std::max(1, lineHeight - 1)), 0.0f, 1.0f);
            const Rgb f{o.color.r + (o.gradient.r - o.color.r) * t, o.color.g + (o.gradient.g - o.color.g) * t,
                        o.color.b + (o.gradient.b - o.color.b) * t};
            for (int x = 0; x < cell.width; ++x) {
                // Premultiplied "over", bottom to top: shadow, outline, fill.
                float pr = 0.0f, pg = 0.0f, pb = 0.0f, pa = 0.0f;
                auto over = [&](const Rgb& c, float a) {
                    pr = c.r * a + pr * (1.0f - a);
                    pg = c.g * a + pg * (1.0f - a);
                    pb = c.b * a + pb * (1.0f - a);
                    pa = a + pa * (1.0f - a);
                };
                if (o.shadow)
                    over(Rgb{0.0f, 0.0f, 0.0f}, ring.At(x - sx, y - sy) * float(o.shadowAlpha) / 255.0f);
                if (r > 0)
                    over(o.outlineColor, ring.At(x, y));
                over(f, fill.At(x, y));
                if (pa <= 0.0f)
                    continue;
                auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
                const uint32_t a = byte(pa);
                if (a == 0)
                    continue;
                pixels[static_cast<size_t>(cell.y + y) * imageWidth + cell.x + x] =
                    (a << 24) | (byte(pr / pa) << 16) | (byte(pg / pa) << 8) | byte(pb / pa);
            }
        }
    }

    const std::string pngPath = o.output + ".png";
    if (!WritePng(pngPath, pixels, imageWidth, imageHeight)) {
        std::fprintf(stderr, "makefont: cannot write '%s'\n", pngPath.c_str());
        return 1;
    }

    std::string d;
    char buf[512];
    std::snprintf(buf, sizeof buf, "# %s%s, %d pixels: %zu glyphs; outline %d, shadow %d,%d\n",
                  font->FamilyName().c_str(), o.bold ? " Bold" : "", o.size, cells.size(), r, sx, sy);
    d += buf;
    std::snprintf(buf, sizeof buf, "SetDefaultPointSize %d;\n\nCreateLayer Main;\n", o.size);
    d += buf;
    d += "LayerSetImage Main '" + BaseName(pngPath) + "';\n";
    // The font's metrics are the face's own; the rows that accents and effects add above a line are
    // an offset of the layer, so that text stands where the face would put it. The ascent padding is
    // the room above the capitals, which window captions and wrapped text start without.
    const plat::FontGlyph& capital = font->Glyph('H');
    const int padding = capital.present ? std::max(0, m.ascent - capital.top) : 0;
    std::snprintf(buf, sizeof buf,
                  "LayerSetPointSize Main %d;\nLayerSetAscent Main %d;\nLayerSetHeight Main %d;\n"
                  "LayerSetAscentPadding Main %d;\nLayerSetOffset Main (0 %d);\n\n",
                  o.size, m.ascent, lineHeight, padding, -top);
    d += buf;

    auto list = [&](const char* name, auto entry) {
        d += "Define ";
        d += name;
        d += " (";
        for (size_t i = 0; i < cells.size(); ++i) {
            d += (i % 12 == 0) ? "\n    " : " ";
            d += entry(cells[i]);
        }
        d += ");\n";
    };
    list("Chars", [](const Cell& c) { return Quote(std::string(1, static_cast<char>(c.c))); });
    list("Widths", [](const Cell& c) { return std::to_string(c.advance); });
    list("Rects", [&](const Cell& c) {
        return "(" + std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.width) + " " +
               std::to_string(rowHeight) + ")";
    });
    list("Offsets", [](const Cell& c) { return "(" + std::to_string(c.offsetX) + " 0)"; });
    d += "\nLayerSetImageMap Main Chars Rects;\n"
         "LayerSetCharWidths Main Chars Widths;\n"
         "LayerSetCharOffsets Main Chars Offsets;\n";
    std::string pairs, amounts;
    int pairCount = 0;
    for (const plat::FontKerning& k : font->KerningPairs()) {
        const std::string pair = Quote(std::string{static_cast<char>(k.left), static_cast<char>(k.right)});
        if (pair.empty() || k.amount < -128 || k.amount > 127)
            continue;
        const char* gap = (pairCount % 16 == 0) ? "\n    " : " ";
        pairs += gap + pair;
        amounts += gap + std::to_string(k.amount);
        ++pairCount;
    }
    if (pairCount > 0) {
        d += "\nDefine KerningPairs (" + pairs + ");\n";
        d += "Define KerningAmounts (" + amounts + ");\n";
        d += "LayerSetKerningPairs Main KerningPairs KerningAmounts;\n";
    }

    const std::string descPath = o.output + ".txt";
    FILE* out = std::fopen(descPath.c_str(), "wb");
    if (!out || std::fwrite(d.data(), 1, d.size(), out) != d.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "makefont: cannot write '%s'\n", descPath.c_str());
        return 1;
    }
    return 0;
}
