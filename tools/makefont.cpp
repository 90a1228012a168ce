// Rasterises a DejaVu face through FreeType into an image font: a strip of
// white glyphs with alpha (PNG) and the descriptor that cuts it up.
//
//   makefont [options] OUTPUT
//     --face NAME|FILE   family name or .ttf file (default "DejaVu Sans")
//     --size N           em height in pixels (default 16)
//     --bold             the bold face (synthesised when the face has none)
//     --shadow DX,DY     add a layer "Shadow": the glyphs in black at half alpha,
//                        moved by DX, DY and drawn under the body
//   writes OUTPUT.txt (descriptor) and OUTPUT.png (image beside it)

#include "platform/fonts/SystemFont.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string face = "DejaVu Sans";
    int size = 16;
    bool bold = false;
    bool shadow = false;
    int shadowX = 0;
    int shadowY = 0;
    std::string output;
};

void Usage()
{
    std::fprintf(stderr, "usage: makefont [--face NAME|FILE] [--size N] [--bold] [--shadow DX,DY] OUTPUT\n");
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
        } else if (a == "--shadow") {
            const char* v = value();
            if (!v || std::sscanf(v, "%d,%d", &o.shadowX, &o.shadowY) != 2)
                return false;
            o.shadow = true;
        } else if (!a.empty() && a[0] == '-') {
            return false;
        } else {
            o.output = a;
        }
    }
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

struct Cell {
    unsigned char c;
    int x;        // left edge in the strip
    int width;    // cell width in the strip
    int offsetX;  // cell's left edge relative to the pen
    int advance;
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
    if (file.find('/') == std::string::npos && file.find(".ttf") == std::string::npos)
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
    const int lineHeight = m.height;
    std::vector<Cell> cells;
    int stripWidth = 0;
    int top = 0;      // rows above the line's top that some glyph reaches (accents, ascenders)
    int bottom = 0;   // rows below the line's bottom
    for (int c = 32; c < 256; ++c) {
        const plat::FontGlyph& g = font->Glyph(static_cast<unsigned char>(c));
        if (!g.present)
            continue;
        Cell cell;
        cell.c = static_cast<unsigned char>(c);
        cell.advance = g.advance;
        cell.offsetX = std::min(0, g.left);
        const int right = std::max(g.advance, g.left + g.width);
        cell.width = right - cell.offsetX + 1;   // one clear column keeps filtered rescaling clean
        cell.x = stripWidth;
        stripWidth += cell.width;
        cells.push_back(cell);
        if (g.width > 0) {
            top = std::max(top, g.top - m.ascent);
            bottom = std::max(bottom, g.height - g.top - m.descent);
        }
    }
    if (cells.empty()) {
        std::fprintf(stderr, "makefont: '%s' has no glyphs\n", file.c_str());
        return 1;
    }
    const int stripHeight = top + lineHeight + bottom;
    const int ascent = m.ascent + top;   // baseline below the strip's top

    std::vector<uint32_t> pixels(static_cast<size_t>(stripWidth) * stripHeight, 0x00FFFFFFu);
    for (const Cell& cell : cells) {
        const plat::FontGlyph& g = font->Glyph(cell.c);
        const int x0 = cell.x - cell.offsetX + g.left;
        const int y0 = ascent - g.top;
        for (int row = 0; row < g.height; ++row) {
            for (int col = 0; col < g.width; ++col) {
                int x = x0 + col, y = y0 + row;
                if (x < 0 || y < 0 || x >= stripWidth || y >= stripHeight)
                    continue;
                uint32_t a = g.coverage[static_cast<size_t>(row) * g.width + col];
                pixels[static_cast<size_t>(y) * stripWidth + x] = (a << 24) | 0x00FFFFFFu;
            }
        }
    }

    const std::string pngPath = o.output + ".png";
    if (!WritePng(pngPath, pixels, stripWidth, stripHeight)) {
        std::fprintf(stderr, "makefont: cannot write '%s'\n", pngPath.c_str());
        return 1;
    }

    std::string d;
    char buf[256];
    std::snprintf(buf, sizeof buf, "# %s%s, %d pixels: %zu glyphs\n", font->FamilyName().c_str(),
                  o.bold ? " Bold" : "", o.size, cells.size());
    d += buf;
    std::snprintf(buf, sizeof buf, "SetDefaultPointSize %d;\n\nCreateLayer Main;\n", o.size);
    d += buf;
    d += "LayerSetImage Main '" + BaseName(pngPath) + "';\n";
    std::snprintf(buf, sizeof buf,
                  "LayerSetPointSize Main %d;\nLayerSetAscent Main %d;\nLayerSetHeight Main %d;\n"
                  "LayerSetAscentPadding Main %d;\n\n",
                  o.size, ascent, lineHeight, top);
    d += buf;

    auto list = [&](const char* name, auto entry) {
        d += "Define ";
        d += name;
        d += " (";
        for (size_t i = 0; i < cells.size(); ++i) {
            d += (i % 16 == 0) ? "\n    " : " ";
            d += entry(cells[i]);
        }
        d += ");\n";
    };
    list("Chars", [](const Cell& c) { return Quote(std::string(1, static_cast<char>(c.c))); });
    list("Widths", [](const Cell& c) { return std::to_string(c.advance); });
    list("CellWidths", [](const Cell& c) { return std::to_string(c.width); });
    list("Offsets", [](const Cell& c) { return "(" + std::to_string(c.offsetX) + " 0)"; });
    std::snprintf(buf, sizeof buf, "\nCreateHorzSpanRectList Rects (0 0 0 %d) CellWidths;\n", stripHeight);
    d += buf;
    d += "LayerSetImageMap Main Chars Rects;\n"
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
    if (o.shadow) {
        std::snprintf(buf, sizeof buf,
                      "\nCreateLayerFrom Shadow Main;\n"
                      "LayerSetColorMult Shadow (0 0 0 0.5);\n"
                      "LayerSetOffset Shadow (%d %d);\n"
                      "LayerSetBaseOrder Shadow -1;\n",
                      o.shadowX, o.shadowY);
        d += buf;
    }

    const std::string descPath = o.output + ".txt";
    FILE* out = std::fopen(descPath.c_str(), "wb");
    if (!out || std::fwrite(d.data(), 1, d.size(), out) != d.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "makefont: cannot write '%s'\n", descPath.c_str());
        return 1;
    }
    return 0;
}
