// The least a stitch of JPEG views into an 8-bit TIFF has to do: decode
// every input with libjpeg into plain RGB buffers, held together as a stitch
// holds them, and encode one output image of the panorama's size with
// libtiff, laid out as the stitcher's own writer does (uncompressed RGB,
// 100 rows per strip, one scanline at a time). Prints the wall time.
// With --threads N the inputs are decoded on N threads (each file by one),
// the parallel floor; the output is encoded on one.
//
//   bench_stitch_floor [--threads N] [--width W] [--height H] -o OUT.tif IN.jpg...
//
// Without --width/--height the output is the inputs side by side (sum of
// widths x largest height). Exit status: 0 done, 1 a file failed, 2 usage.
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

namespace {

// Far beyond any panorama, small enough that a row buffer stays sane.
constexpr long kMaxSide = 1L << 20;

struct SDecoded {
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::unique_ptr<uint8_t[]> m_pRgb;
};

struct SJpegError {
    jpeg_error_mgr m_pub;
    std::jmp_buf m_jump;
    char m_szMessage[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info) {
    SJpegError* err = reinterpret_cast<SJpegError*>(info->err);
    (*info->err->format_message)(info, err->m_szMessage);
    std::longjmp(err->m_jump, 1);
}

void JpegSilent(j_common_ptr, int) {}

// Kept free of objects with destructors between setjmp and the library
// calls, so a longjmp out of libjpeg skips nothing.
bool DecodeInto(std::FILE* file, jpeg_decompress_struct& info, SJpegError& err, SDecoded& out,
                std::string& message) {
    info.err = jpeg_std_error(&err.m_pub);
    err.m_pub.error_exit = JpegErrorExit;
    err.m_pub.emit_message = JpegSilent;
    err.m_szMessage[0] = '\0';
    if (setjmp(err.m_jump)) {
        message = err.m_szMessage;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3 || info.output_width == 0 || info.output_height == 0 ||
        long(info.output_width) > kMaxSide || long(info.output_height) > kMaxSide) {
        message = "unsupported image layout";
        return false;
    }
    out.m_nWidth = int(info.output_width);
    out.m_nHeight = int(info.output_height);
    const size_t stride = size_t(out.m_nWidth) * 3;
    out.m_pRgb.reset(new (std::nothrow) uint8_t[stride * size_t(out.m_nHeight)]);
    if (!out.m_pRgb) {
        message = "out of memory";
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.m_pRgb.get() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

bool Decode(const char* path, SDecoded& out) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "stitch_floor: cannot open %s\n", path);
        return false;
    }
    jpeg_decompress_struct info{};
    SJpegError err{};
    std::string message;
    const bool ok = DecodeInto(file, info, err, out, message);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    if (!ok) std::fprintf(stderr, "stitch_floor: cannot decode %s: %s\n", path, message.c_str());
    return ok;
}

// Output column x shows input k at the k-th of evenly spaced origins, so
// every input contributes real pixels whatever the output's width.
void ComposeRow(const std::vector<SDecoded>& inputs, int width, int y, uint8_t* row) {
    const int n = int(inputs.size());
    std::memset(row, 0, size_t(width) * 3);
    for (int k = 0; k < n; k++) {
        const SDecoded& in = inputs[size_t(k)];
        if (y >= in.m_nHeight) continue;
        const int x0 = int(int64_t(width) * k / n);
        const int x1 = int(int64_t(width) * (k + 1) / n);
        const int count = std::min(x1 - x0, in.m_nWidth);
        std::memcpy(row + size_t(x0) * 3, in.m_pRgb.get() + size_t(y) * size_t(in.m_nWidth) * 3,
                    size_t(count) * 3);
    }
}

void SilentTiff(const char*, const char*, va_list) {}

bool Encode(const char* path, const std::vector<SDecoded>& inputs, int width, int height) {
    TIFFSetWarningHandler(SilentTiff);
    TIFF* tif = TIFFOpen(path, "w");
    if (!tif) {
        std::fprintf(stderr, "stitch_floor: cannot create %s\n", path);
        return false;
    }
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 100);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    std::vector<uint8_t> row(size_t(width) * 3);
    bool ok = true;
    for (int y = 0; ok && y < height; y++) {
        ComposeRow(inputs, width, y, row.data());
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    }
    ok = ok && TIFFFlush(tif) == 1;   // the directory is written here; a full disk shows now
    TIFFClose(tif);
    if (!ok) {
        std::fprintf(stderr, "stitch_floor: cannot write %s\n", path);
        std::remove(path);
    }
    return ok;
}

int Usage(const char* why) {
    std::fprintf(stderr,
                 "stitch_floor: %s\nusage: bench_stitch_floor [--threads N] [--width W] [--height H] -o OUT.tif "
                 "IN.jpg...\n",
                 why);
    return 2;
}

bool ParseSide(const char* text, long& side) {
    char* end = nullptr;
    side = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && side > 0 && side <= kMaxSide;
}

}  // namespace

int main(int argc, char** argv) {
    long width = 0, height = 0, threads = 1;
    const char* out = nullptr;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--width" || arg == "--height") {
            long& side = arg == "--width" ? width : height;
            if (!hasValue || !ParseSide(argv[++i], side)) return Usage((arg + " needs a size from 1 to 1048576").c_str());
        } else if (arg == "--threads") {
            if (!hasValue || !ParseSide(argv[++i], threads) || threads > 256) return Usage("--threads needs 1 to 256");
        } else if (arg == "-o") {
            if (!hasValue) return Usage("-o needs a file name");
            out = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage(("unknown option " + arg).c_str());
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (!out) return Usage("no output file (-o)");
    if (paths.empty()) return Usage("no input images");

    const auto start = std::chrono::steady_clock::now();
    std::vector<SDecoded> inputs(paths.size());
    std::vector<char> decoded(paths.size(), 0);
    {
        // Worker t decodes files t, t + N, ...
        std::vector<std::thread> workers;
        for (long t = 0; t < threads; t++)
            workers.emplace_back([&, t] {
                for (size_t k = size_t(t); k < paths.size(); k += size_t(threads)) decoded[k] = Decode(paths[k], inputs[k]);
            });
        for (std::thread& w : workers) w.join();
    }
    long sumWidth = 0, maxHeight = 0;
    for (size_t k = 0; k < paths.size(); k++) {
        if (!decoded[k]) return 1;
        sumWidth += inputs[k].m_nWidth;
        maxHeight = std::max(maxHeight, long(inputs[k].m_nHeight));
    }
    if (width == 0) width = std::min(sumWidth, kMaxSide);
    if (height == 0) height = maxHeight;
    if (!Encode(out, inputs, int(width), int(height))) return 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu inputs, output %ld x %ld, %.3f s\n", paths.size(), width, height, seconds);
    return 0;
}
