// JPEG 2000 through the platform's run-time codec: files encoded here with OpenJPEG's encoder.
#include "graphics/ImageLib.h"
#include "platform/J2KCodec.h"

#include "ImageLibFixtures.h"

#include <openjpeg-2.5/openjpeg.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include "support/TempFolder.h"

using namespace Vrim::ImageLib;
using imgfix::Bytes;

namespace {

// Holds OpenJPEG open while its functions are in use: pointers from Get are valid only until the
// destructor closes the library. lib is null when it cannot be loaded.
struct Encoder {
    void* lib = dlopen("libopenjp2.so.7", RTLD_NOW | RTLD_LOCAL);
    // F is a function type taken from the header with decltype, which evaluates nothing, so the
    // test needs no link to the library. A missing name gives null.
    template <typename F>
    F* Get(const char* name)
    {
        return reinterpret_cast<F*>(lib ? dlsym(lib, name) : nullptr);
    }
    ~Encoder()
    {
        if (lib)
            dlclose(lib);
    }
};

// An output file in memory for the stream callbacks. pos may lie before the end, since the JP2
// writer goes back to fill in a box length once the codestream is written.
struct Sink {
    Bytes data;
    size_t pos = 0;
};

// Overwrites from pos and grows only by the part past the end: 8 bytes at pos 4 of a 10-byte
// buffer leave 12.
OPJ_SIZE_T SinkWrite(void* buffer, OPJ_SIZE_T n, void* user)
{
    auto* s = static_cast<Sink*>(user);
    if (s->data.size() < s->pos + n)
        s->data.resize(s->pos + n);
    std::memcpy(s->data.data() + s->pos, buffer, n);
    s->pos += n;
    return n;
}

// A skip past the end leaves zero bytes there, to be written after a later seek back.
OPJ_OFF_T SinkSkip(OPJ_OFF_T n, void* user)
{
    auto* s = static_cast<Sink*>(user);
    s->pos = size_t(OPJ_OFF_T(s->pos) + n);
    if (s->data.size() < s->pos)
        s->data.resize(s->pos);
    return n;
}

OPJ_BOOL SinkSeek(OPJ_OFF_T to, void* user)
{
    auto* s = static_cast<Sink*>(user);
    s->pos = size_t(to);
    if (s->data.size() < s->pos)
        s->data.resize(s->pos);
    return OPJ_TRUE;
}

// Lossless encoding of 0xAARRGGBB pixels into three or four components.
Bytes Encode(OPJ_CODEC_FORMAT format, int w, int h, const std::vector<uint32_t>& pixels, bool alpha)
{
    // An empty result means that the library is absent or a step failed; the tests skip on it.
    Encoder e;
    if (!e.lib)
        return {};
    auto createCompress = e.Get<decltype(opj_create_compress)>("opj_create_compress");
    auto defaults = e.Get<decltype(opj_set_default_encoder_parameters)>("opj_set_default_encoder_parameters");
    auto imageCreate = e.Get<decltype(opj_image_create)>("opj_image_create");
    auto imageDestroy = e.Get<decltype(opj_image_destroy)>("opj_image_destroy");
    auto setup = e.Get<decltype(opj_setup_encoder)>("opj_setup_encoder");
    auto streamCreate = e.Get<decltype(opj_stream_create)>("opj_stream_create");
    auto streamDestroy = e.Get<decltype(opj_stream_destroy)>("opj_stream_destroy");
    auto setWrite = e.Get<decltype(opj_stream_set_write_function)>("opj_stream_set_write_function");
    auto setSkip = e.Get<decltype(opj_stream_set_skip_function)>("opj_stream_set_skip_function");
    auto setSeek = e.Get<decltype(opj_stream_set_seek_function)>("opj_stream_set_seek_function");
    auto setUser = e.Get<decltype(opj_stream_set_user_data)>("opj_stream_set_user_data");
    auto start = e.Get<decltype(opj_start_compress)>("opj_start_compress");
    auto encode = e.Get<decltype(opj_encode)>("opj_encode");
    auto end = e.Get<decltype(opj_end_compress)>("opj_end_compress");
    auto destroyCodec = e.Get<decltype(opj_destroy_codec)>("opj_destroy_codec");

    int n = alpha ? 4 : 3;
    opj_image_cmptparm_t parms[4] = {};
    for (int i = 0; i < n; ++i) {
        parms[i].dx = parms[i].dy = 1;
        parms[i].w = OPJ_UINT32(w);
        parms[i].h = OPJ_UINT32(h);
        parms[i].prec = 8;
    }
    opj_image_t* image = imageCreate(OPJ_UINT32(n), parms, OPJ_CLRSPC_SRGB);
    // opj_image_create does not set the extent of the image; left at zero it would have no area.
    image->x1 = OPJ_UINT32(w);
    image->y1 = OPJ_UINT32(h);
    if (alpha)
        image->comps[3].alpha = 1;
    // Components go out as red, green, blue, alpha: 0x40250BFE gives 0x25, 0x0B, 0xFE and 0x40.
    static const int kShift[4] = {16, 8, 0, 24};
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < w * h; ++i)
            image->comps[c].data[i] = OPJ_INT32((pixels[size_t(i)] >> kShift[c]) & 0xFF);

    opj_cparameters_t p;
    defaults(&p);
    // Two resolution levels, full and half size, which EntryPointsByName needs for its level 1. A
    // rate of 0 leaves the single layer uncut, as lossless coding requires.
    p.numresolution = 2;
    p.tcp_numlayers = 1;
    p.tcp_rates[0] = 0;
    p.cp_disto_alloc = 1;
    opj_codec_t* codec = createCompress(format);
    Sink sink;
    // OPJ_FALSE makes an output stream. It works on sink through a pointer, so sink must outlive
    // it.
    opj_stream_t* stream = streamCreate(4096, OPJ_FALSE);
    setUser(stream, &sink, nullptr);
    setWrite(stream, SinkWrite);
    setSkip(stream, SinkSkip);
    setSeek(stream, SinkSeek);
    // Each call runs only if the one before it succeeded; the handles are freed below in either
    // case.
    bool ok = setup(codec, &p, image) && start(codec, image, stream) && encode(codec, stream) && end(codec, stream);
    streamDestroy(stream);
    destroyCodec(codec);
    imageDestroy(image);
    return ok ? sink.data : Bytes{};
}

// Each channel runs differently, so swapped channels show. Blue is 255 - i, which limits a picture
// to 256 pixels. Alpha 0x40 tells a kept value from one forced to 255.
std::vector<uint32_t> Picture(int w, int h)
{
    std::vector<uint32_t> px;
    for (int i = 0; i < w * h; ++i)
        px.push_back(0x40000000u | uint32_t(i * 37 % 256) << 16 | uint32_t(i * 11 % 256) << 8 | uint32_t(255 - i));
    return px;
}

} // namespace

TEST(ImageLibJpeg2000, CodestreamAndContainerDecodeOpaque)
{
    TempFolder dir;
    std::vector<uint32_t> px = Picture(12, 9);
    Bytes j2k = Encode(OPJ_CODEC_J2K, 12, 9, px, false);
    Bytes jp2 = Encode(OPJ_CODEC_JP2, 12, 9, px, true);
    if (j2k.empty() || jp2.empty())
        GTEST_SKIP() << "OpenJPEG is not installed";
    ASSERT_TRUE(imgfix::WriteFile(dir / "a.j2k", j2k));
    ASSERT_TRUE(imgfix::WriteFile(dir / "b.jp2", jp2));
    ASSERT_TRUE(imgfix::WriteFile(dir / "bad.j2k", Bytes(40, 0x11)));
    // 30 bytes end inside the size segment, which with its marker and the start marker takes the
    // first 51.
    Bytes cut(j2k.begin(), j2k.begin() + 30);
    ASSERT_TRUE(imgfix::WriteFile(dir / "cut.j2k", cut));

    // These loads need the codec open, but the images must outlive the close, as their pixels are
    // checked after it.
    OpenJpeg2000Codec();
    std::unique_ptr<Image> a(LoadImageFile(dir / "a", false)); // found by trying every extension
    std::unique_ptr<Image> b(LoadImageFile(dir / "b.jp2", false));
    EXPECT_FALSE(LoadImageFile(dir / "bad.j2k", false));
    EXPECT_FALSE(LoadImageFile(dir / "cut.j2k", false));
    CloseJpeg2000Codec();

    for (Image* image : {a.get(), b.get()}) {
        ASSERT_TRUE(image);
        ASSERT_EQ(image->mWidth, 12);
        ASSERT_EQ(image->mHeight, 9);
        for (int i = 0; i < 12 * 9; ++i)
            ASSERT_EQ(image->mPixels[i], px[size_t(i)] | 0xFF000000u) << "pixel " << i; // alpha forced to 255
    }
    // Closed: loads fail.
    EXPECT_FALSE(LoadImageFile(dir / "a.j2k", false));
}

TEST(ImageLibJpeg2000, AbsentCodecFailsQuietly)
{
    TempFolder dir;
    Bytes j2k = Encode(OPJ_CODEC_J2K, 4, 4, Picture(4, 4), false);
    if (j2k.empty())
        GTEST_SKIP() << "OpenJPEG is not installed";
    ASSERT_TRUE(imgfix::WriteFile(dir / "a.j2k", j2k));

    // The name is replaced before the codec opens. Null brings back the usual one, and the last
    // load shows that a failed open does not block a later one.
    plat::SetJ2KLibraryFileForTesting("libkelvarra-no-such-codec.so.0");
    OpenJpeg2000Codec();
    EXPECT_FALSE(LoadImageFile(dir / "a.j2k", false));
    EXPECT_FALSE(LoadImageFile(dir / "a", false));
    CloseJpeg2000Codec();
    plat::SetJ2KLibraryFileForTesting(nullptr);

    OpenJpeg2000Codec();
    std::unique_ptr<Image> image(LoadImageFile(dir / "a.j2k", false));
    CloseJpeg2000Codec();
    EXPECT_TRUE(image);
}

TEST(ImageLibJpeg2000, EntryPointsByName)
{
    plat::J2KLibrary* lib = plat::LoadJ2KLibrary();
    if (!lib)
        GTEST_SKIP() << "OpenJPEG is not installed";
    // The names carry the Win32 stdcall suffix, the size of the arguments at 4 bytes each:
    // _J2K_Decode@20 takes five.
    for (const char* name : {"_J2K_getVersion@0", "_J2K_OpenCustom@8", "_J2K_OpenFile@4", "_J2K_Close@4",
                             "_J2K_GetInfo@16", "_J2K_GetResolutionDimensions@16", "_J2K_Decode@20",
                             "_J2K_getLastError@0", "_J2K_getErrorStr@4"})
        EXPECT_TRUE(plat::GetJ2KProc(lib, name)) << name;
    EXPECT_FALSE(plat::GetJ2KProc(lib, "_J2K_Encode@12"));
    // Each cast must name the typedef that belongs to the string; the compiler cannot check the
    // pair.
    auto version = reinterpret_cast<plat::J2K_getVersion_fn>(plat::GetJ2KProc(lib, "_J2K_getVersion@0"));
    EXPECT_GE(version(), 0x120000);

    // Half resolution through the options, and a buffer that is too small.
    TempFolder dir;
    std::vector<uint32_t> px = Picture(8, 6);
    Bytes j2k = Encode(OPJ_CODEC_J2K, 8, 6, px, false);
    ASSERT_TRUE(imgfix::WriteFile(dir / "c.j2k", j2k));
    auto open = reinterpret_cast<plat::J2K_OpenFile_fn>(plat::GetJ2KProc(lib, "_J2K_OpenFile@4"));
    auto dims = reinterpret_cast<plat::J2K_GetResolutionDimensions_fn>(
        plat::GetJ2KProc(lib, "_J2K_GetResolutionDimensions@16"));
    auto decode = reinterpret_cast<plat::J2K_Decode_fn>(plat::GetJ2KProc(lib, "_J2K_Decode@20"));
    auto close = reinterpret_cast<plat::J2K_Close_fn>(plat::GetJ2KProc(lib, "_J2K_Close@4"));
    auto lastError = reinterpret_cast<plat::J2K_getLastError_fn>(plat::GetJ2KProc(lib, "_J2K_getLastError@0"));
    plat::J2KImage handle = open((dir / "c.j2k").c_str());
    ASSERT_TRUE(handle);
    int w = 0, h = 0;
    // Level 1 halves each side, 8 x 6 to 4 x 3.
    EXPECT_EQ(dims(handle, 1, &w, &h), plat::J2K_SUCCESS);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    // 12 pixels of 3 bytes are 36 bytes, 12 to a row. The second decode offers 35 and must be
    // refused.
    std::vector<uint8_t> buffer(size_t(w * h * 3));
    EXPECT_EQ(decode(handle, buffer.data(), int(buffer.size()), "bpp=3,rl=1", w * 3), plat::J2K_SUCCESS);
    EXPECT_EQ(decode(handle, buffer.data(), int(buffer.size()) - 1, "bpp=3,rl=1", w * 3), plat::J2K_ERR_BUFFER);
    EXPECT_EQ(lastError(), plat::J2K_ERR_BUFFER);
    // The function lives in the library, so the handle is closed before FreeJ2KLibrary.
    close(handle);
    EXPECT_FALSE(open((dir / "missing.j2k").c_str()));
    plat::FreeJ2KLibrary(lib);
}
