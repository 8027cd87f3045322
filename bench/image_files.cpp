// Reading and writing 24-megapixel JPEG, TIFF (8 and 16 bits) and BMP files,
// next to the same decode or encode done by the library alone on a plain
// buffer, so that the overhead of our readers and writers shows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

#include "image/CImage.h"
#include "image/CImageReader.h"
#include "project/CPanoramaDoc.h"

namespace {
namespace fs = std::filesystem;

constexpr int kW = 6000, kH = 4000;   // 24 megapixels
constexpr double kMegapixels = kW * double(kH) / 1e6;

// Makes one 8-bit and one 16-bit picture in memory and saves them as the input files of the
// reading benchmarks. The writing benchmarks save the same two pictures again.
struct CInputs {
    fs::path dir;
    CPanoramaDoc doc;   // 45-bit pixels, for the 16-bit files
    CImage* img8 = nullptr;
    CImage* img16 = nullptr;

    CInputs() {
        // Comes before the first WriteFile below and before any OpenImageReader.
        InstallImageFileHandlers();
        // The process id keeps two runs at the same time out of each other's directory.
        dir = fs::temp_directory_path() / ("vistaloom-bench-files-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        doc.m_bUse45BitPixels = true;
        img8 = new CImage;
        img8->SetWidth(kW);
        img8->SetHeight(kH);
        img16 = new CImage;
        // Only img16 gets the document, and gets it before its size, so that its store has 16-bit
        // samples. img8 has no document and stays at 8 bits.
        img16->SetDocument(&doc);
        img16->SetWidth(kW);
        img16->SetHeight(kH);
        // A smooth picture with some detail, so that the codecs do real work.
        for (int y = 0; y < kH; y++) {
            // Both stores are filled bottom up: picture row 0 goes to store row 3999. A display
            // pixel takes four bytes, a 16-bit pixel three samples.
            uint8_t* d = img8->m_pDisplay + size_t(kH - 1 - y) * kW * 4;
            uint16_t* s = img16->m_pPixels->m_pData + size_t(kH - 1 - y) * kW * 3;
            for (int x = 0; x < kW; x++, d += 4, s += 3) {
                // The divisors keep both ramps within a byte: 5999 / 24 and 3999 / 16 both give
                // 249. The exclusive-or adds the fine detail.
                d[0] = uint8_t(x / 24), d[1] = uint8_t(y / 16), d[2] = uint8_t((x ^ y) & 0xff), d[3] = 0;
                // The factors use most of the 16-bit range without overflow: at most 59990, 63984
                // and 65280.
                s[0] = uint16_t(x * 10), s[1] = uint16_t(y * 16), s[2] = uint16_t(((x ^ y) & 0xff) << 8);
            }
        }
        // The pixels were written straight into the store, so the image must be told that they are
        // valid. The rectangle's order is left, right, top, bottom.
        img8->m_rcComputed = img8->m_rcDisplayed = {0, kW, 0, kH};
        img16->m_rcComputed = {0, kW, 0, kH};
        // WriteFile gets nothing but the path, so the extension selects the format: img8 yields
        // three kinds of file.
        img8->WriteFile(Path("in.jpg").c_str());
        img8->WriteFile(Path("in8.tif").c_str());
        img8->WriteFile(Path("in.bmp").c_str());
        img16->WriteFile(Path("in16.tiff").c_str());
    }
    // The images go first, while the document that img16 points to still exists; members are
    // destroyed after this body.
    ~CInputs() {
        delete img8;
        delete img16;
        // Also removes the out and lib files that the writing benchmarks leave here.
        fs::remove_all(dir);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
};

// The first call creates the pictures and files; later calls return the same set, which is deleted
// when the program exits.
CInputs& Inputs() {
    static CInputs s_inputs;
    return s_inputs;
}

void Rate(benchmark::State& state) {
    state.counters["MP/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Our readers: the file into a fresh image, as the pixel step of Update does.
void ReadOurs(benchmark::State& state, const char* name, bool wide) {
    const std::string path = Inputs().Path(name);
    for (auto _ : state) {
        // A new image per pass, so allocating and freeing its store is part of the time.
        // BM_AllocateStoreOnly shows how large that part is for 8-bit images.
        CImage img;
        if (wide) img.SetDocument(&Inputs().doc);
        img.m_strPixelFile = path;
        CImageReader* r = OpenImageReader(path);
        // The reader's kind, not the name, selects the method, and whatever is neither JPEG nor
        // TIFF is read as BMP. A null reader counts as a failed read before its kind is looked at.
        bool ok = r && (r->m_nKind == CImageReader::kJpeg ? img.ReadJPEG(*r)
                        : r->m_nKind == CImageReader::kTiff ? img.ReadTIFF(*r) : img.ReadBMP(*r));
        CloseImageReader(r);
        if (!ok) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(img.m_pDisplay);
    }
    Rate(state);
}

// What every read starts with: the image's store, allocated and filled.
void BM_AllocateStoreOnly(benchmark::State& state) {
    for (auto _ : state) {
        CImage img;
        img.SetWidth(kW);
        img.SetHeight(kH);
        benchmark::DoNotOptimize(img.m_pDisplay);
    }
    Rate(state);
}

void BM_ReadJpeg(benchmark::State& s) { ReadOurs(s, "in.jpg", false); }
// Into an image that keeps the 48-bit store as well (a photograph with the colour tool).
void BM_ReadJpegInto48Bit(benchmark::State& s) { ReadOurs(s, "in.jpg", true); }
void BM_ReadTiff8(benchmark::State& s) { ReadOurs(s, "in8.tif", false); }
void BM_ReadTiff16(benchmark::State& s) { ReadOurs(s, "in16.tiff", true); }
void BM_ReadBmp(benchmark::State& s) { ReadOurs(s, "in.bmp", false); }

void BM_LibraryDecodeJpeg(benchmark::State& state) {
    // Allocated once outside the loop, so unlike ReadOurs this figure contains no allocation of
    // the picture.
    std::vector<uint8_t> buf(size_t(kW) * kH * 3);
    for (auto _ : state) {
        FILE* f = std::fopen(Inputs().Path("in.jpg").c_str(), "rb");
        jpeg_decompress_struct info;
        jpeg_error_mgr err;
        // The error handler must be set before jpeg_create_decompress, which can already report
        // errors through it.
        info.err = jpeg_std_error(&err);
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, f);
        jpeg_read_header(&info, TRUE);
        // Has to stand between jpeg_read_header, which sets a default output colour space, and
        // jpeg_start_decompress, which uses it.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        // jpeg_read_scanlines advances output_scanline itself, which both ends the loop and places
        // the next row.
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = buf.data() + size_t(info.output_scanline) * kW * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        std::fclose(f);
        benchmark::DoNotOptimize(buf.data());
    }
    Rate(state);
}

void BM_LibraryDecodeTiff8Rgba(benchmark::State& state) {
    std::vector<uint32_t> raster(size_t(kW) * kH);
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(Inputs().Path("in8.tif").c_str(), "r");
        // Delivers one packed 32-bit pixel each, with the bottom row first, the same row order as
        // the image's store. The final 0 lets it carry on after a decoding error.
        TIFFReadRGBAImage(tif, kW, kH, raster.data(), 0);
        TIFFClose(tif);
        benchmark::DoNotOptimize(raster.data());
    }
    Rate(state);
}

void BM_LibraryDecodeTiff16Scanlines(benchmark::State& state) {
    std::vector<uint16_t> buf(size_t(kW) * kH * 3);
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(Inputs().Path("in16.tiff").c_str(), "r");
        // Rows are asked for in ascending order, as libtiff needs for compressed strips. Each
        // fills 6000 * 3 samples, or 36000 bytes.
        for (uint32_t y = 0; y < uint32_t(kH); y++) TIFFReadScanline(tif, buf.data() + size_t(y) * kW * 3, y, 0);
        TIFFClose(tif);
        benchmark::DoNotOptimize(buf.data());
    }
    Rate(state);
}

void BM_PlainReadBmpFile(benchmark::State& state) {
    // Room for the 54 bytes of BMP headers and four bytes per pixel. A file with three bytes per
    // pixel also fits; fread then just returns a smaller count.
    std::vector<uint8_t> buf(size_t(kW) * kH * 4 + 54);
    for (auto _ : state) {
        FILE* f = std::fopen(Inputs().Path("in.bmp").c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(buf.data(), 1, buf.size(), f));
        std::fclose(f);
    }
    Rate(state);
}

// Our writers.
void WriteOurs(benchmark::State& state, const char* name, bool wide) {
    // The picture already exists, so only the writing is timed. Each pass overwrites the same
    // file.
    CImage* img = wide ? Inputs().img16 : Inputs().img8;
    const std::string path = Inputs().Path(name);
    for (auto _ : state)
        if (!img->WriteFile(path.c_str())) state.SkipWithError("write failed");
    Rate(state);
}

void BM_WriteJpeg(benchmark::State& s) { WriteOurs(s, "out.jpg", false); }
void BM_WriteTiff8(benchmark::State& s) { WriteOurs(s, "out8.tif", false); }
void BM_WriteTiff16(benchmark::State& s) { WriteOurs(s, "out16.tiff", true); }
void BM_WriteBmp(benchmark::State& s) { WriteOurs(s, "out.bmp", false); }

void BM_LibraryEncodeJpeg(benchmark::State& state) {
    std::vector<uint8_t> buf(size_t(kW) * kH * 3, 0x80);
    for (size_t i = 0; i < buf.size(); i++) buf[i] = uint8_t(i / 7);
    for (auto _ : state) {
        FILE* f = std::fopen(Inputs().Path("lib.jpg").c_str(), "wb");
        jpeg_compress_struct info;
        jpeg_error_mgr err;
        info.err = jpeg_std_error(&err);
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, f);
        info.image_width = kW;
        info.image_height = kH;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // Needs in_color_space to be set already, as it derives the file's colour space from it.
        // Quality stays at the library's default.
        jpeg_set_defaults(&info);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = buf.data() + size_t(info.next_scanline) * kW * 3;
            jpeg_write_scanlines(&info, &row, 1);
        }
        // Writes out what is still buffered, so it must come before fclose.
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::fclose(f);
    }
    Rate(state);
}

void LibraryEncodeTiff(benchmark::State& state, int bits) {
    // 18000 bytes at 8 bits per sample, 36000 at 16.
    const size_t rowBytes = size_t(kW) * 3 * (bits / 8);
    std::vector<uint8_t> buf(rowBytes * kH);
    for (size_t i = 0; i < buf.size(); i++) buf[i] = uint8_t(i / 5);
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(Inputs().Path("lib.tif").c_str(), "w");
        // The tags that describe the layout must all be set before the first scanline is written.
        // No compression is set, so libtiff stores the rows uncompressed.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kW);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kH);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // 4000 rows make 40 strips.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 100);
        for (uint32_t y = 0; y < uint32_t(kH); y++) TIFFWriteScanline(tif, buf.data() + y * rowBytes, y, 0);
        // Closing writes the remaining data and the directory, so it belongs to the timed work.
        TIFFClose(tif);
    }
    Rate(state);
}
void BM_LibraryEncodeTiff8(benchmark::State& s) { LibraryEncodeTiff(s, 8); }
void BM_LibraryEncodeTiff16(benchmark::State& s) { LibraryEncodeTiff(s, 16); }

void BM_PlainWriteBmpFile(benchmark::State& state) {
    std::vector<uint8_t> buf(size_t(kW) * kH * 4 + 54, 0x40);
    for (auto _ : state) {
        FILE* f = std::fopen(Inputs().Path("lib.bmp").c_str(), "wb");
        std::fwrite(buf.data(), 1, buf.size(), f);
        std::fclose(f);
    }
    Rate(state);
}

// Rates go by wall-clock time, so that waiting for the disk counts; CPU time would leave it out.
#define FILE_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()
// Registered so that each of our readers and writers is followed by its library or plain-file
// counterpart in the output.
FILE_BENCH(BM_AllocateStoreOnly);
FILE_BENCH(BM_ReadJpeg);
FILE_BENCH(BM_ReadJpegInto48Bit);
FILE_BENCH(BM_LibraryDecodeJpeg);
FILE_BENCH(BM_ReadTiff8);
FILE_BENCH(BM_LibraryDecodeTiff8Rgba);
FILE_BENCH(BM_ReadTiff16);
FILE_BENCH(BM_LibraryDecodeTiff16Scanlines);
FILE_BENCH(BM_ReadBmp);
FILE_BENCH(BM_PlainReadBmpFile);
FILE_BENCH(BM_WriteJpeg);
FILE_BENCH(BM_LibraryEncodeJpeg);
FILE_BENCH(BM_WriteTiff8);
FILE_BENCH(BM_LibraryEncodeTiff8);
FILE_BENCH(BM_WriteTiff16);
FILE_BENCH(BM_LibraryEncodeTiff16);
FILE_BENCH(BM_WriteBmp);
FILE_BENCH(BM_PlainWriteBmpFile);
}  // namespace
