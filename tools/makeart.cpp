// makeart OUT.png SOURCE.svg [SOURCE.svg ...]
// Renders SVG drawings into one PNG with alpha. Several sources are laid side by side, left to
// right, as the cels of one image; every source keeps its own size and the strip is as high as
// the tallest. A source's size is its width and height attributes (or its view box).
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Holds one reference to the handle, which main releases at its end. A null handle means the
// source was never opened.
struct Source {
    RsvgHandle* handle = nullptr;
    double width = 0.0;
    double height = 0.0;
};

// Loads one drawing and settles its size, printing the reason when it returns false. The handle
// may already be set when the size is refused, so the caller has to release it even then.
bool OpenSource(const char* path, Source& source)
{
    GError* error = nullptr;
    source.handle = rsvg_handle_new_from_file(path, &error);
    if (source.handle == nullptr) {
        std::fprintf(stderr, "makeart: %s: %s\n", path, error ? error->message : "cannot read");
        if (error)
            g_error_free(error);
        return false;
    }
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength width{}, height{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(source.handle, &hasWidth, &width, &hasHeight, &height, &hasViewBox,
                                         &viewBox);
    // Both attributes must be in pixels. If either is missing or in another unit, such as cm or
    // percent, the view box gives both sizes.
    if (hasWidth && hasHeight && width.unit == RSVG_UNIT_PX && height.unit == RSVG_UNIT_PX) {
        source.width = width.length;
        source.height = height.length;
    } else if (hasViewBox) {
        source.width = viewBox.width;
        source.height = viewBox.height;
    }
    // The sizes are still zero when neither form was found, so that case ends here too. The
    // minimum of 1 also gives every source at least one column and row after rounding.
    if (source.width < 1.0 || source.height < 1.0) {
        std::fprintf(stderr, "makeart: %s: needs a pixel width and height\n", path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: makeart OUT.png SOURCE.svg [SOURCE.svg ...]\n");
        return 2;
    }
    std::vector<Source> sources(size_t(argc - 2));
    bool ok = true;
    int totalWidth = 0, height = 0;
    for (size_t i = 0; i < sources.size() && ok; ++i) {
        ok = OpenSource(argv[i + 2], sources[i]);
        if (ok) {
            // Each width is rounded before it is added, exactly as x advances while drawing. Two
            // sources 10.4 wide make 20 columns, whereas rounding their sum would give 21.
            totalWidth += int(std::lround(sources[i].width));
            height = std::max(height, int(std::lround(sources[i].height)));
        }
    }
    int result = 1;
    if (ok) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, totalWidth, height);
        cairo_t* cr = cairo_create(surface);
        int x = 0;
        for (size_t i = 0; i < sources.size() && ok; ++i) {
            // Every cel starts at the top edge. Below a shorter one the surface keeps its initial
            // transparent pixels.
            const RsvgRectangle viewport{double(x), 0.0, sources[i].width, sources[i].height};
            GError* error = nullptr;
            if (!rsvg_handle_render_document(sources[i].handle, cr, &viewport, &error)) {
                std::fprintf(stderr, "makeart: %s: %s\n", argv[i + 2], error ? error->message : "cannot render");
                if (error)
                    g_error_free(error);
                ok = false;
            }
            x += int(std::lround(sources[i].width));
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        // The PNG is written only when every source rendered, so a failed drawing leaves an
        // existing output untouched. This is the one place where the result turns to success.
        if (ok && cairo_surface_write_to_png(surface, argv[1]) == CAIRO_STATUS_SUCCESS)
            result = 0;
        else if (ok)
            std::fprintf(stderr, "makeart: cannot write %s\n", argv[1]);
        cairo_surface_destroy(surface);
    }
    // Runs on every path after the sources were opened. Opening stops at the first failure, so
    // later entries may still hold null.
    for (Source& source : sources)
        if (source.handle)
            g_object_unref(source.handle);
    return result;
}
