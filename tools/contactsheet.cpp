// contactsheet LIST FOLDER OUT.png
// One picture of every image of the game: LIST has one image a line, "ID PATH [...]", PATH relative
// to FOLDER. Each image is fitted into a tile over a checkerboard (so that alpha shows), its id and
// size written under it.
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The 188 by 136 picture box sits 6 pixels in from each side of a 200 by 170 tile and 4 down. The
// two text baselines at 152 and 165 fall in the strip left below it, so changing one of these
// sizes moves the labels too.
constexpr int kColumns = 8;
constexpr int kTileWidth = 200;
constexpr int kTileHeight = 170;
constexpr int kPictureWidth = 188;
constexpr int kPictureHeight = 136;

struct Entry {
    std::string id;
    std::string path;
};

// Squares are laid in whole steps of 8, so the last ones overshoot the area: a width of 188 takes
// 24 columns and reaches 192. The clip cuts that off, and the restore lifts it for later drawing.
void Checkerboard(cairo_t* cr, double x, double y, double w, double h)
{
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    for (int j = 0; j * 8 < h; ++j)
        for (int i = 0; i * 8 < w; ++i) {
            const double shade = (i + j) % 2 ? 0.80 : 0.62;
            cairo_set_source_rgb(cr, shade, shade, shade);
            cairo_rectangle(cr, x + i * 8, y + j * 8, 8, 8);
            cairo_fill(cr);
        }
    cairo_restore(cr);
}

// Centres the text in the tile at x, with y as its baseline. Text wider than 194 pixels is
// squeezed horizontally only: a width of 388 gives a scale of 0.5 and starts at x + 3.
void Label(cairo_t* cr, double x, double y, const std::string& text, double size)
{
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    const double scale = extents.width > kTileWidth - 6 ? (kTileWidth - 6) / extents.width : 1.0;
    cairo_save(cr);
    // The start point is set before the scaling, otherwise the squeeze would move it as well.
    cairo_move_to(cr, x + (kTileWidth - extents.width * scale) / 2, y);
    cairo_scale(cr, scale, 1.0);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: contactsheet LIST FOLDER OUT.png\n");
        return 2;
    }
    std::ifstream list(argv[1]);
    if (!list) {
        std::fprintf(stderr, "contactsheet: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<Entry> entries;
    for (std::string line; std::getline(list, line);) {
        std::istringstream words(line);
        Entry entry;
        // Blank lines, lines starting with # and lines with fewer than two words are passed over
        // silently. Words after the path are ignored, and a path ends at its first space.
        if (line.empty() || line[0] == '#' || !(words >> entry.id >> entry.path))
            continue;
        entries.push_back(entry);
    }
    // Rounds up, so 17 entries give (17 + 7) / 8 = 3 rows.
    const int rows = int((entries.size() + kColumns - 1) / kColumns);
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kColumns * kTileWidth,
                                                        std::max(rows, 1) * kTileHeight);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.16, 0.17, 0.2);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    int missing = 0;
    for (size_t n = 0; n < entries.size(); ++n) {
        const double x = double(n % kColumns) * kTileWidth, y = double(n / kColumns) * kTileHeight;
        const std::string file = std::string(argv[2]) + "/" + entries[n].path;
        // Cairo returns a surface object even when loading fails, with the error in its status, so
        // the destroy below applies to both outcomes.
        cairo_surface_t* picture = cairo_image_surface_create_from_png(file.c_str());
        std::string size = "missing";
        if (cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS) {
            const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
            size = std::to_string(w) + " x " + std::to_string(h);
            // Keeps the proportions and enlarges at most twice: 376 x 136 is drawn at 0.5 as 188 x
            // 68, while 16 x 16 becomes 32 x 32.
            const double scale = std::min({double(kPictureWidth) / w, double(kPictureHeight) / h, 2.0});
            const double dw = w * scale, dh = h * scale;
            const double px = x + (kTileWidth - dw) / 2, py = y + 4 + (kPictureHeight - dh) / 2;
            Checkerboard(cr, px, py, dw, dh);
            cairo_save(cr);
            cairo_translate(cr, px, py);
            cairo_scale(cr, scale, scale);
            cairo_set_source_surface(cr, picture, 0, 0);
            // The filter belongs to the current source pattern, so it can only be set after the
            // source. Nearest keeps the pixels of enlarged images sharp.
            cairo_pattern_set_filter(cairo_get_source(cr), scale >= 1.0 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
            cairo_paint(cr);
            cairo_restore(cr);
        } else {
            ++missing;
        }
        cairo_surface_destroy(picture);
        cairo_set_source_rgb(cr, 0.95, 0.95, 0.9);
        Label(cr, x, y + kPictureHeight + 16, entries[n].id, 11.0);
        cairo_set_source_rgb(cr, 0.65, 0.7, 0.75);
        Label(cr, x, y + kPictureHeight + 29, size, 9.0);
    }
    cairo_destroy(cr);
    // The sheet is written before the missing images are counted against the run, so exit status 1
    // can still come with a complete picture.
    const bool written = cairo_surface_write_to_png(sheet, argv[3]) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(sheet);
    if (!written) {
        std::fprintf(stderr, "contactsheet: cannot write %s\n", argv[3]);
        return 1;
    }
    if (missing > 0) {
        std::fprintf(stderr, "contactsheet: %d images missing\n", missing);
        return 1;
    }
    return 0;
}
