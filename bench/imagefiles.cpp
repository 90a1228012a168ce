// Image file decoding and PNG writing of ImageLib side by side with the libraries' own
// whole-image interfaces (libpng's simplified API, libjpeg from memory). Prints each time as a
// ratio to the peer's.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/ImageDecoders.h"

using namespace Vrim::ImageLib;

namespace {

const int kW = 512, kH = 384;

// A picture with smooth areas and noise, like game art.
std::vector<uint32_t> MakePicture()
{
    std::mt19937 rng(5);
    std::vector<uint32_t> px(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint32_t noise = (x / 64 + y / 64) % 2 ? rng() & 0x1F1F1F : 0;
            uint32_t alpha = (x * 255 / kW) & 0xFF;
            px[size_t(y) * kW + x] = alpha << 24 | ((uint32_t(x / 2) << 16 | uint32_t(y / 2) << 8 | 0x40) ^ noise);
        }
    return px;
}

std::vector<uint8_t> EncodePngBytes(const std::vector<uint32_t>& px)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kW;
    image.height = kH;
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr);
    out.resize(size);
    return out;
}

std::vector<uint8_t> EncodeJpegBytes(const std::vector<uint32_t>& px)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kW;
    cinfo.image_height = kH;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(kW * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < kW; ++x) {
            uint32_t p = px[size_t(cinfo.next_scanline) * kW + x];
            row[x * 3] = uint8_t(p >> 16);
            row[x * 3 + 1] = uint8_t(p >> 8);
            row[x * 3 + 2] = uint8_t(p);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

const std::vector<uint32_t>& Picture()
{
    static const std::vector<uint32_t> px = MakePicture();
    return px;
}

void BM_PngDecodeVrim(benchmark::State& state)
{
    std::vector<uint8_t> file = EncodePngBytes(Picture());
    for (auto _ : state) {
        MemorySource src(file.data(), file.size());
        std::unique_ptr<Image> image(DecodePng(src));
        benchmark::DoNotOptimize(image->mPixels);
    }
}

void BM_PngDecodePeer(benchmark::State& state)
{
    std::vector<uint8_t> file = EncodePngBytes(Picture());
    std::vector<uint32_t> out(size_t(kW) * kH);
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        image.format = PNG_FORMAT_BGRA;
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_JpegDecodeVrim(benchmark::State& state)
{
    std::vector<uint8_t> file = EncodeJpegBytes(Picture());
    for (auto _ : state) {
        MemorySource src(file.data(), file.size());
        std::unique_ptr<Image> image(DecodeJpeg(src));
        benchmark::DoNotOptimize(image->mPixels);
    }
}

void BM_JpegDecodePeer(benchmark::State& state)
{
    std::vector<uint8_t> file = EncodeJpegBytes(Picture());
    std::vector<uint8_t> out(size_t(kW) * kH * 4);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), file.size());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW r = out.data() + size_t(cinfo.output_scanline) * kW * 4;
            jpeg_read_scanlines(&cinfo, &r, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_PngWriteVrim(benchmark::State& state)
{
    Image image(kW, kH);
    std::copy(Picture().begin(), Picture().end(), image.mPixels);
    for (auto _ : state) {
        std::FILE* out = std::fopen("/dev/null", "wb");
        EncodePng(out, image);
        std::fclose(out);
    }
}

void BM_PngWritePeer(benchmark::State& state)
{
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kW;
        image.height = kH;
        image.format = PNG_FORMAT_BGRA;
        std::FILE* out = std::fopen("/dev/null", "wb");
        png_image_write_to_stdio(&image, out, 0, Picture().data(), 0, nullptr);
        std::fclose(out);
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                mTimes[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const
    {
        std::printf("\nTime of ImageLib as a ratio to the library's own interface (below 1: faster)\n");
        for (const char* key : {"png-decode", "jpeg-decode", "png-write"}) {
            auto a = mTimes.find(std::string(key) + "/vrim"), b = mTimes.find(std::string(key) + "/peer");
            if (a != mTimes.end() && b != mTimes.end() && b->second > 0)
                std::printf("%-12s %6.2f\n", key, a->second / b->second);
        }
    }

private:
    std::map<std::string, double> mTimes;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("png-decode/vrim", BM_PngDecodeVrim);
    benchmark::RegisterBenchmark("png-decode/peer", BM_PngDecodePeer);
    benchmark::RegisterBenchmark("jpeg-decode/vrim", BM_JpegDecodeVrim);
    benchmark::RegisterBenchmark("jpeg-decode/peer", BM_JpegDecodePeer);
    benchmark::RegisterBenchmark("png-write/vrim", BM_PngWriteVrim);
    benchmark::RegisterBenchmark("png-write/peer", BM_PngWritePeer);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
