#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "image/CBmpFile.h"
#include "image/CImage.h"
#include "image/CImageMetadata.h"
#include "image/CImageReader.h"
#include "image/CJpegEncoder.h"
#include "image/CTiffFile.h"
#include "platform/CAllocator.h"
#include "platform/CHost.h"
#include "platform/Simd.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"

// Reading and writing image files. Readers put every file row straight into
// its rotated place in the store (CRowPlacement), so no second copy of the
// picture is made; writers go row by row through one row buffer.

namespace {
void Alert(const std::string& text) {
    CHost::Get()->MessageBox(text, "Alert", EMessageIcon::Error, EMessageButtons::OK);
}

// Pixel files whose read failed and was reported. An image whose read failed
// stays dirty and is read again at its next use, which can be every redraw:
// the same failure of the same, unchanged file is shown once. One entry per
// path, however often the file changes.
class CFailedReads {
public:
    static bool Reported(const std::string& path) {
        const std::string version = Version(path);
        std::lock_guard<std::mutex> lock(Mutex());
        auto it = Map().find(path);
        return it != Map().end() && it->second == version;
    }
    static void Remember(const std::string& path) {
        std::string version = Version(path);
        std::lock_guard<std::mutex> lock(Mutex());
        Map()[path] = std::move(version);
    }
    static void Forget(const std::string& path) {
        std::lock_guard<std::mutex> lock(Mutex());
        Map().erase(path);
    }

private:
    // Photographs are read on worker threads too.
    static std::mutex& Mutex() {
        static std::mutex s_mutex;
        return s_mutex;
    }
    static std::map<std::string, std::string>& Map() {
        static std::map<std::string, std::string> s_failed;
        return s_failed;
    }
    // A changed file (size or time) counts as a new one.
    static std::string Version(const std::string& path) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) return "";
        return std::to_string(st.st_size) + '\n' + std::to_string(st.st_mtim.tv_sec) + '.' +
               std::to_string(st.st_mtim.tv_nsec);
    }
};

// Reports a failed read once (see CFailedReads).
void ReportFailedRead(const std::string& path, const std::string& what) {
    if (!CFailedReads::Reported(path)) Alert(path + ": " + what);
    CFailedReads::Remember(path);
}

// Progress window and timing category of one read or write.
class CFileOperation {
public:
    CFileOperation(const char* verb, const std::string& path, int timer) : m_nTimer(timer) {
        std::string title = std::string(verb) + " " + FileNameOf(path);
        m_pApp->BeginProgress(0, title.c_str(), 0, "");
        StartTimer(m_nTimer);
    }
    ~CFileOperation() {
        StopTimer(m_nTimer);
        m_pApp->EndProgress();
    }
    CFileOperation(const CFileOperation&) = delete;
    CFileOperation& operator=(const CFileOperation&) = delete;

    // Before row `row` of `rows`: false when a cancel request is pending.
    bool BeforeRow(int row, int rows) {
        if (m_pApp->m_nAbortRequest == 2) return false;
        Step(row, rows);
        return true;
    }
    void Step(int row, int rows) {
        if (row % 100 == 0) m_pApp->StepProgress(float(row + 1) / float(rows));
    }

private:
    CVistaloomApp* m_pApp = CVistaloomApp::Get();
    int m_nTimer;
};

// One row's worth of work memory from the allocator.
class CRowBuffer {
public:
    explicit CRowBuffer(size_t bytes) : m_p(static_cast<uint8_t*>(CAllocator::Allocate(bytes ? bytes : 1))) {}
    ~CRowBuffer() { CAllocator::Free(m_p); }
    CRowBuffer(const CRowBuffer&) = delete;
    CRowBuffer& operator=(const CRowBuffer&) = delete;
    uint8_t* Get() const { return m_p; }
private:
    uint8_t* m_p;
};

uint16_t Density(float v) {
    double r = std::round(double(v));   // half away from zero
    return uint16_t(r < 0 ? 0 : r > 65535 ? 65535 : r);
}

bool IsTiff16Name(const std::string& path) { return ImageFileExtension(path) == "tiff"; }

// Layouts of a file row's 8-bit pixels.
enum ERowLayout { kBgr, kBgrx, kRgb, kRgbx };

// One file row of n pixels to display pixels step bytes apart (blue, green,
// red, flag). The fourth byte of a 32-bit BMP carries the no-data flag of
// files written here; other values (another program's alpha) are data.
template <ERowLayout L>
inline __attribute__((always_inline)) void ConvertRow(const uint8_t* s, uint8_t* d, ptrdiff_t step, int n) {
    constexpr int kIn = L == kBgrx || L == kRgbx ? 4 : 3;
    for (int x = 0; x < n; x++, s += kIn, d += step) {
        uint32_t v;
        if constexpr (L == kBgrx) {
            std::memcpy(&v, s, 4);
            v = (v & 0xffffff) | uint32_t((v >> 24) == 1) << 24;
        } else if constexpr (L == kBgr) {
            v = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16;
        } else {
            v = uint32_t(s[2]) | uint32_t(s[1]) << 8 | uint32_t(s[0]) << 16;
        }
        std::memcpy(d, &v, 4);   // little-endian: blue, green, red, flag
    }
}

// Rotations 0 and 2 store neighbouring file pixels next to each other: those
// loops get a constant step the compiler can work with.
template <ERowLayout L>
void PlaceRow(const uint8_t* s, uint8_t* d, ptrdiff_t pixelStep, int n) {
    if (pixelStep == 1) ConvertRow<L>(s, d, 4, n);
    else if (pixelStep == -1) ConvertRow<L>(s, d, -4, n);
    else ConvertRow<L>(s, d, pixelStep * 4, n);
}
}  // namespace

// Sizes the image for the file's picture under its rotation and allocates it.
static void SizeForFile(CImage* img, int fileWidth, int fileHeight) {
    bool turned = img->m_nRotation == 1 || img->m_nRotation == 3;
    img->m_nWidth = turned ? fileHeight : fileWidth;
    img->m_nHeight = turned ? fileWidth : fileHeight;
    img->AllocatePixels();
}

// The same with the display store as well, both left unfilled: the reader
// writes every row and fills the ones it could not read (FillUnreadRows).
static void SizeForFileUnfilled(CImage* img, int fileWidth, int fileHeight) {
    img->m_bSkipFill = true;
    SizeForFile(img, fileWidth, fileHeight);
    img->EnsureDisplayBuffer();
    img->m_bSkipFill = false;
}

// Sets every byte of file rows [from, to) (top-based) of the display to b.
static void FillDisplayRows(CImage* img, const CRowPlacement& place, int wf, int from, int to, uint8_t b) {
    if (!img->m_pDisplay) return;
    const uint32_t v = uint32_t(b) * 0x01010101u;
    for (int fy = from; fy < to; fy++) {
        uint8_t* d = img->m_pDisplay + place.RowStart(fy) * 4;
        if (place.m_nPixelStep == 1) {
            std::memset(d, b, size_t(wf) * 4);
            continue;
        }
        for (int x = 0; x < wf; x++, d += place.m_nPixelStep * 4) std::memcpy(d, &v, 4);
    }
}

// Gives file rows [from, to) (top-based) of the display the background fill
// they would have had from the allocation; a read that stops early (cancel)
// leaves the 48-bit store all background, as it is not expanded then.
static void FillUnreadRows(CImage* img, const CRowPlacement& place, int wf, int from, int to, bool complete) {
    const uint8_t fill = uint8_t(img->Background() & 0xff);
    if (!complete && img->Uses48BitStore() && img->m_pPixels)
        std::memset(img->m_pPixels->m_pData, fill, img->m_pPixels->m_nSamples * 2);
    FillDisplayRows(img, place, wf, from, to, fill);
}

// File rows [from, to) that damage kept the reader from: light grey, as a
// file that cannot be read at all stands in, and the image is marked
// incomplete. The rows before the damage keep what was read.
static void FillDamagedRows(CImage* img, const CRowPlacement& place, int wf, int from, int to) {
    img->m_bIncomplete = true;
    FillDisplayRows(img, place, wf, from, to, img->LightGrey());
}

namespace {
// Clears the fourth byte of n display pixels decoded as blue, green, red, x:
// flag 0, an ordinary pixel.
VISTALOOM_CLONES void ClearFlags(uint8_t* d, int n) {
    for (int x = 0; x < n; x++, d += 4) {
        uint32_t v;
        std::memcpy(&v, d, 4);
        v &= 0xffffff;
        std::memcpy(d, &v, 4);
    }
}

// The fourth byte of n 32-bit BMP pixels read in place becomes the flag, as
// PlaceRow<kBgrx> makes it.
VISTALOOM_CLONES void FlagsFromBmp(uint8_t* d, size_t n) {
    for (size_t x = 0; x < n; x++, d += 4) {
        uint32_t v;
        std::memcpy(&v, d, 4);
        v = (v & 0xffffff) | uint32_t((v >> 24) == 1) << 24;
        std::memcpy(d, &v, 4);
    }
}

// Rows of a 32-bit bottom-up BMP read under rotation 0 land in the store in
// file order: they are read straight into it, a block at a time.
constexpr int kBmpBlockRows = 20;   // divides the progress step; stays in cache for the flags
constexpr int kBmpWriteRows = 100;  // the progress step
}  // namespace

// 8-bit display data becomes 16-bit samples (b x 256) when the image keeps
// the 48-bit store, then the read is marked complete or, when cancelled,
// left dirty with nothing counted as computed.
namespace {
// The wider unit's byte shuffles make this several times faster than the
// baseline's unpacking.
VISTALOOM_CLONES void ExpandPixels(const uint8_t* s, uint16_t* d, size_t n) {
    for (size_t i = 0; i < n; i++, s += 4, d += 3) {
        d[0] = uint16_t(s[0] << 8);
        d[1] = uint16_t(s[1] << 8);
        d[2] = uint16_t(s[2] << 8);
    }
}
}  // namespace

static bool ExpandsInto48Bit(const CImage* img) { return img->Uses48BitStore() && img->m_pPixels && img->m_pDisplay; }

static void FinishRead(CImage* img, bool complete, bool expand) {
    if (complete && expand && ExpandsInto48Bit(img))
        ExpandPixels(img->m_pDisplay, img->m_pPixels->m_pData, size_t(img->m_nWidth) * size_t(img->m_nHeight));
    if (complete) {
        img->m_rcComputed = {0, img->m_nWidth, 0, img->m_nHeight};
        img->m_rcDisplayed = img->m_rcComputed;
    } else {
        img->m_bDirty = true;
        img->m_rcComputed.SetEmpty();
        img->m_rcDisplayed.SetEmpty();
    }
}

bool CImage::AttachFile(const char* path) {
    FreeBuffers();
    m_strPixelFile = path ? path : "";
    if (ReadHeader(this, m_nWidth, m_nHeight, m_nResolutionUnit, m_fXResolution, m_fYResolution)) {
        Invalidate();
        return true;
    }
    m_strPixelFile.clear();
    return false;
}

bool CImage::WriteFile(const char* path) {
    if (m_bDirty) Update(0);
    switch (ImageFileKind(path)) {
    case CImageReader::kBmp: return WriteBMP(path);
    case CImageReader::kJpeg: return WriteJPEG(path);
    case CImageReader::kTiff: return WriteTIFF(path);
    }
    return false;
}

bool CImage::ReadBMP(CImageReader& reader) {
    CBmpFile& bmp = reader.m_bmp;
    CFileOperation op("Reading", m_strPixelFile, CTimingRecord::kRead);
    m_bFile16Bit = false;
    m_bIncomplete = false;
    const int wf = bmp.Width(), hf = bmp.Height();
    SizeForFileUnfilled(this, wf, hf);
    const CRowPlacement place = CRowPlacement::For(m_nRotation, wf, hf);
    const bool has32 = bmp.BytesPerPixel() == 4;
    bool complete = bmp.SeekPixels();
    int done = 0;
    if (has32 && m_nRotation == 0 && !bmp.IsTopDown() && m_pDisplay) {
        const size_t rowBytes = bmp.RowBytes();
        while (complete && done < hf) {
            if (!op.BeforeRow(done, hf)) {
                complete = false;
                break;
            }
            const int rows = std::min(kBmpBlockRows, hf - done);
            uint8_t* d = m_pDisplay + size_t(done) * rowBytes;
            const size_t got = std::fread(d, 1, rowBytes * size_t(rows), bmp.m_pFile) / rowBytes;
            FlagsFromBmp(d, got * size_t(wf));
            done += int(got);
            if (got < size_t(rows)) break;
        }
    }
    CRowBuffer row(bmp.RowBytes());
    for (; complete && done < hf; done++) {
        if (!op.BeforeRow(done, hf)) {
            complete = false;
            break;
        }
        if (!bmp.ReadRow(row.Get())) break;
        // Bottom-up files hold the picture's last row first.
        const int fy = bmp.IsTopDown() ? done : hf - 1 - done;
        uint8_t* d = m_pDisplay + place.RowStart(fy) * 4;
        if (has32) PlaceRow<kBgrx>(row.Get(), d, place.m_nPixelStep, wf);
        else PlaceRow<kBgr>(row.Get(), d, place.m_nPixelStep, wf);
    }
    if (complete && done < hf)
        Alert(reader.m_strPath + " ends early: " + std::to_string(done) + " of " + std::to_string(hf) +
              " rows could be read.");
    // Unread rows: the last hf - done of reading order.
    const int from = bmp.IsTopDown() ? done : 0, to = bmp.IsTopDown() ? hf : hf - done;
    if (complete && done < hf) FillDamagedRows(this, place, wf, from, to);
    else FillUnreadRows(this, place, wf, from, to, complete);
    FinishRead(this, complete, true);
    return complete;
}

bool CImage::ReadJPEG(CImageReader& reader) {
    CJpegDecoder& jpeg = reader.m_jpeg;
    CFileOperation op("Reading", m_strPixelFile, CTimingRecord::kRead);
    m_bFile16Bit = false;
    m_bIncomplete = false;
    // Unrotated, rows are decoded straight into the display store.
    const bool direct = m_nRotation == 0;
    if (!jpeg.Start(direct)) {
        ReportFailedRead(reader.m_strPath, jpeg.Failed() ? jpeg.Error() : std::string("unsupported colour layout"));
        FreeBuffers();
        return false;
    }
    // A progressive file is taken in whole by the start: damage found there
    // leaves the library's picture of what it got, which is all there is.
    const bool damagedAtStart = jpeg.LostData();
    const int wf = int(jpeg.m_info.output_width), hf = int(jpeg.m_info.output_height);
    SizeForFileUnfilled(this, wf, hf);
    const CRowPlacement place = CRowPlacement::For(m_nRotation, wf, hf);
    CRowBuffer row(direct ? 1 : size_t(wf) * 3);
    // Unrotated rows are expanded while they are in cache; a cancelled read
    // leaves the 48-bit store all background (FillUnreadRows).
    const bool expandRows = direct && ExpandsInto48Bit(this);
    bool complete = true;
    int fy = 0, damagedFrom = -1;
    for (; complete && fy < hf; fy++) {
        if (!op.BeforeRow(fy, hf)) {
            complete = false;   // the reader's close abandons the decoder
            break;
        }
        uint8_t* d = m_pDisplay + place.RowStart(fy) * 4;
        // A row during which the library met damage (an error, or data it
        // had to make up) ends the read: it and the rows below are lost.
        if (!jpeg.ReadRow(direct ? d : row.Get()) || (!damagedAtStart && jpeg.LostData())) {
            damagedFrom = fy;
            break;
        }
        if (direct) ClearFlags(d, wf);
        else PlaceRow<kRgb>(row.Get(), d, place.m_nPixelStep, wf);
        if (expandRows) ExpandPixels(d, m_pPixels->m_pData + place.RowStart(fy) * 3, size_t(wf));
    }
    if (!complete) FillUnreadRows(this, place, wf, fy, hf, false);
    if (complete && damagedFrom < 0 && !jpeg.Finish()) damagedFrom = hf;   // damage after the last row
    if (complete && damagedFrom >= 0) {
        FillDamagedRows(this, place, wf, damagedFrom, hf);
        if (expandRows)
            for (int y = damagedFrom; y < hf; y++)
                ExpandPixels(m_pDisplay + place.RowStart(y) * 4, m_pPixels->m_pData + place.RowStart(y) * 3, size_t(wf));
    }
    if (complete && damagedAtStart) m_bIncomplete = true;
    if (complete && m_bIncomplete)
        Alert(reader.m_strPath + ": " + (jpeg.Failed() ? jpeg.Error() : jpeg.Warning()));
    if (complete) CFailedReads::Forget(reader.m_strPath);
    FinishRead(this, complete, !expandRows);
    return complete;
}

namespace {
// n file pixels red, green, blue to store pixels blue, green, red, side by side.
VISTALOOM_CLONES void SwapRgb16(const uint16_t* s, uint16_t* d, int n) {
    for (int x = 0; x < n; x++, s += 3, d += 3) d[0] = s[2], d[1] = s[1], d[2] = s[0];
}

// n display pixels (blue, green, red, flag) to file pixels red, green, blue.
VISTALOOM_CLONES void BgrxToRgb(const uint8_t* s, uint8_t* d, int n) {
    for (int x = 0; x < n; x++, s += 4, d += 3) d[0] = s[2], d[1] = s[1], d[2] = s[0];
}

// The fill value for the samples of planes first..2 (red is plane 0, the
// third sample) of file rows [from, to) that a read left unwritten.
void FillTiffSamples(CImage* img, const CRowPlacement& place, int wf, int from, int to, int first, uint16_t fill) {
    const ptrdiff_t step = place.m_nPixelStep * 3;
    for (int fy = from; fy < to; fy++) {
        uint16_t* d = img->m_pPixels->m_pData + place.RowStart(fy) * 3;
        for (int x = 0; x < wf; x++, d += step)
            for (int k = first; k < 3; k++) d[2 - k] = fill;
    }
}

// Samples of plane p (all planes when interleaved) from file row fy on, and
// of the later planes everywhere, were not read: they get fill.
void FillTiffSamplesFrom(CImage* img, const CRowPlacement& place, int wf, int hf, int planes, int p, int fy,
                         uint16_t fill) {
    FillTiffSamples(img, place, wf, fy, hf, planes == 1 ? 0 : p, fill);
    if (planes > 1) FillTiffSamples(img, place, wf, 0, fy, p + 1, fill);
}
}  // namespace

// 16-bit RGB samples placed directly into the 48-bit store, file order red,
// green, blue becoming blue, green, red. False when the layout cannot be
// read so or not even the first row can be read. The store comes unfilled:
// a cancelled read fills what it did not write with the background, a
// damaged one with light grey (the image is then incomplete).
static bool ReadTiff16(CImage* img, TIFF* tif, const CRowPlacement& place, int wf, int hf,
                       bool& cancelled, CVistaloomApp* app) {
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    const int planes = planar == PLANARCONFIG_SEPARATE ? 3 : 1;
    const size_t need = size_t(wf) * (planes == 1 ? 6 : 2);
    const tmsize_t size = TIFFScanlineSize(tif);
    if (size < tmsize_t(need)) return false;
    CRowBuffer row{size_t(size)};
    const ptrdiff_t step = place.m_nPixelStep * 3;
    uint16_t* store = img->m_pPixels->m_pData;
    for (int p = 0; p < planes; p++) {
        for (int fy = 0; fy < hf; fy++) {
            if (app->m_nAbortRequest == 2) {
                cancelled = true;
                FillTiffSamplesFrom(img, place, wf, hf, planes, p, fy, uint16_t((img->Background() & 0xff) * 0x101));
                return true;
            }
            if (p == 0 && fy % 100 == 0) app->StepProgress(float(fy + 1) / float(hf));
            if (TIFFReadScanline(tif, row.Get(), uint32_t(fy), uint16_t(p)) < 0) {
                if (p == 0 && fy == 0) return false;
                img->m_bIncomplete = true;
                FillTiffSamplesFrom(img, place, wf, hf, planes, p, fy, uint16_t(img->LightGrey() * 0x101));
                return true;
            }
            const uint16_t* s = reinterpret_cast<const uint16_t*>(row.Get());
            uint16_t* d = store + place.RowStart(fy) * 3;
            if (planes == 1 && step == 3) {
                SwapRgb16(s, d, wf);
            } else if (planes == 1) {
                for (int x = 0; x < wf; x++, s += 3, d += step) d[0] = s[2], d[1] = s[1], d[2] = s[0];
            } else {
                d += 2 - p;   // plane 0 (red) is the third sample
                for (int x = 0; x < wf; x++, s++, d += step) *d = *s;
            }
        }
    }
    return true;
}

namespace {
// The blocks libtiff's RGBA interface decodes: strips of the whole width,
// or tiles; a block's raster is bottom-up, row i of the block (from its
// top) at raster row rows - 1 - i.
struct CTiffBlocks {
    bool m_bTiled = false;
    uint32_t m_nWidth = 0, m_nHeight = 0;   // of one block

    // False for a layout whose block raster would be out of all proportion
    // to the picture (a damaged tile size).
    bool For(TIFF* tif, int wf, int hf) {
        m_bTiled = TIFFIsTiled(tif);
        uint32_t rows = uint32_t(hf);
        if (m_bTiled) {
            m_nWidth = 0;
            TIFFGetField(tif, TIFFTAG_TILEWIDTH, &m_nWidth);
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &rows);
        } else {
            m_nWidth = uint32_t(wf);
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
        }
        // Strips never need more rows than the picture has.
        m_nHeight = rows == 0 || (!m_bTiled && rows > uint32_t(hf)) ? uint32_t(hf) : rows;
        const uint64_t block = uint64_t(m_nWidth) * m_nHeight, picture = uint64_t(wf) * uint64_t(hf);
        return m_nWidth > 0 && m_nHeight > 0 && block <= 4 * picture + (uint64_t(1) << 20);
    }
};

// Raster words (red, green, blue, alpha bytes) to display pixels, in place.
void RgbaToDisplay(uint32_t* raster, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const uint32_t v = raster[i];   // little-endian words: red in the low byte
        raster[i] = (v & 0xff) << 16 | (v & 0xff00) | ((v >> 16) & 0xff);
    }
}
}  // namespace

// Any layout libtiff's RGBA interface handles, as 8-bit display pixels, a
// block of rows at a time (a strip or a row of tiles), so that damage ends
// the read with the blocks before it kept. Answers the file rows read (hf
// when all were); on cancel the rest is left to the caller.
static int ReadTiffRGBA(CImage* img, TIFF* tif, const CRowPlacement& place, int wf, int hf, CFileOperation& op,
                        bool& cancelled) {
    CTiffBlocks blocks;
    if (!blocks.For(tif, wf, hf)) return 0;
    img->EnsureDisplayBuffer();
    if (!img->m_pDisplay) return 0;
    // Unrotated strips are the display's own rows, in its bottom-up order:
    // they are decoded in place.
    const bool inPlace = !blocks.m_bTiled && img->m_nRotation == 0;
    uint32_t* raster = inPlace ? nullptr
                               : static_cast<uint32_t*>(CAllocator::Allocate(size_t(blocks.m_nWidth) * blocks.m_nHeight * 4));
    int done = 0;
    while (done < hf) {
        if (!op.BeforeRow(done, hf)) {
            cancelled = true;
            break;
        }
        const int rows = int(std::min<uint32_t>(blocks.m_nHeight, uint32_t(hf - done)));
        bool ok = true;
        if (inPlace) {
            uint32_t* at = reinterpret_cast<uint32_t*>(img->m_pDisplay) + size_t(hf - done - rows) * size_t(wf);
            ok = TIFFReadRGBAStripExt(tif, uint32_t(done), at, 1) != 0;
            if (ok) RgbaToDisplay(at, size_t(rows) * size_t(wf));
        }
        for (int x0 = 0; !inPlace && ok && x0 < wf; x0 += int(blocks.m_nWidth)) {
            ok = blocks.m_bTiled ? TIFFReadRGBATileExt(tif, uint32_t(x0), uint32_t(done), raster, 1) != 0
                                 : TIFFReadRGBAStripExt(tif, uint32_t(done), raster, 1) != 0;
            // A whole tile's raster holds its rows at the full tile height;
            // a strip's holds only the rows it has.
            const int rasterRows = blocks.m_bTiled ? int(blocks.m_nHeight) : rows;
            const int cols = std::min(int(blocks.m_nWidth), wf - x0);
            for (int i = 0; ok && i < rows; i++) {
                const uint8_t* s = reinterpret_cast<const uint8_t*>(raster + size_t(rasterRows - 1 - i) * blocks.m_nWidth);
                uint8_t* d = img->m_pDisplay + (place.RowStart(done + i) + ptrdiff_t(x0) * place.m_nPixelStep) * 4;
                PlaceRow<kRgbx>(s, d, place.m_nPixelStep, cols);
            }
        }
        if (!ok) break;
        done += rows;
    }
    CAllocator::Free(raster);
    return done;
}

bool CImage::ReadTIFF(CImageReader& reader) {
    TIFF* tif = reader.m_tiff.Handle();
    CFileOperation op("Reading", m_strPixelFile, CTimingRecord::kRead);
    CTiffFile::CErrorScope errors(CFailedReads::Reported(reader.m_strPath));
    m_bIncomplete = false;
    uint16_t bits = 1, samples = 1, photometric = 0;
    const int wf = reader.FileWidth(), hf = reader.FileHeight();
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // Samples are taken as they stand only when they are plain RGB rows;
    // anything else goes through the library's RGBA conversion.
    const bool direct = bits == 16 && samples == 3 && photometric == PHOTOMETRIC_RGB && !TIFFIsTiled(tif) &&
                        Uses48BitStore();
    m_bSkipFill = true;   // every sample is read, or filled by the reader
    SizeForFile(this, wf, hf);
    m_bSkipFill = false;
    const CRowPlacement place = CRowPlacement::For(m_nRotation, wf, hf);
    m_bFile16Bit = bits == 16;
    if (direct && m_pPixels) {
        bool cancelled = false;
        if (!ReadTiff16(this, tif, place, wf, hf, cancelled, CVistaloomApp::Get())) {
            if (!errors.Errors() && !CFailedReads::Reported(reader.m_strPath))
                Alert(reader.m_strPath + " has an unsupported format.");
            CFailedReads::Remember(reader.m_strPath);
            FreeBuffers();
            return false;
        }
        if (!cancelled) CFailedReads::Forget(reader.m_strPath);
        FinishRead(this, !cancelled, false);
        return !cancelled;
    }
    bool cancelled = false;
    const int done = ReadTiffRGBA(this, tif, place, wf, hf, op, cancelled);
    if (done == 0 && !cancelled) {
        if (!errors.Errors() && !CFailedReads::Reported(reader.m_strPath))
            Alert(reader.m_strPath + " has an unsupported format.");
        CFailedReads::Remember(reader.m_strPath);
        FreeBuffers();
        return false;
    }
    if (cancelled) FillUnreadRows(this, place, wf, done, hf, false);
    else if (done < hf) FillDamagedRows(this, place, wf, done, hf);
    if (!cancelled) CFailedReads::Forget(reader.m_strPath);
    FinishRead(this, !cancelled, true);
    return !cancelled;
}

bool CImage::WriteBMP(const char* path) {
    const int w = m_nWidth, h = m_nHeight;
    // The header's file size is 32 bits wide.
    if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) * 4 + CBmpFile::kHeaderBytes > 0xffffffffull)
        return false;
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    CFileOperation op("Writing", path, CTimingRecord::kWrite);
    RenderDisplayAll();
    uint8_t header[CBmpFile::kHeaderBytes];
    CBmpFile::EncodeHeaders(header, w, h);
    bool ok = m_pDisplay && std::fwrite(header, 1, sizeof header, f) == sizeof header;
    // The display is the file's pixel array: written a progress step of rows
    // at a time (per byte, large writes into the page cache cost least).
    const size_t rowBytes = size_t(w) * 4;
    for (int r = 0; ok && r < h; r += kBmpWriteRows) {
        op.Step(r, h);
        const size_t bytes = rowBytes * size_t(std::min(kBmpWriteRows, h - r));
        ok = std::fwrite(m_pDisplay + size_t(r) * rowBytes, 1, bytes, f) == bytes;
    }
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) std::remove(path);
    return ok;
}

bool CImage::WriteJPEG(const char* path) {
    const int w = m_nWidth, h = m_nHeight;
    if (w <= 0 || h <= 0) return false;
    CJpegEncoder jpeg;
    if (!jpeg.Open(path)) {
        if (jpeg.m_pFile) {
            jpeg.Close();
            std::remove(path);
        }
        return false;
    }
    CFileOperation op("Writing", path, CTimingRecord::kWrite);
    // The display's rows go to the library as they are (blue, green, red, flag).
    const CImageMetadata metadata = CImageMetadata::ForFile(this, path);
    bool ok = jpeg.Start(w, h, m_nResolutionUnit, Density(m_fXResolution), Density(m_fYResolution), true);
    ok = ok && metadata.WriteJpegMarkers(jpeg);
    RenderDisplayAll();
    ok = ok && m_pDisplay;
    for (int y = 0; ok && y < h; y++) {
        op.Step(y, h);
        ok = jpeg.WriteRow(m_pDisplay + size_t(h - 1 - y) * size_t(w) * 4);
    }
    ok = ok && jpeg.Finish();
    ok = jpeg.Close() && ok;
    if (!ok) std::remove(path);
    return ok;
}

bool CImage::WriteTIFF(const char* path) {
    const int w = m_nWidth, h = m_nHeight;
    if (w <= 0 || h <= 0) return false;
    CTiffFile file;
    if (!file.OpenWrite(path)) return false;
    CFileOperation op("Writing", path, CTimingRecord::kWrite);
    CTiffFile::CErrorScope errors;
    TIFF* tif = file.Handle();
    {
        // A field the library turns down is left out without a word.
        CTiffFile::CErrorScope quiet(true);
        CImageMetadata::ForFile(this, path).WriteTiffTags(tif);
    }
    const bool wide = IsTiff16Name(path) && Uses48BitStore();
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, wide ? 16 : 8);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 100);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT,
                 m_nResolutionUnit == 1 ? RESUNIT_INCH : m_nResolutionUnit == 2 ? RESUNIT_CENTIMETER : RESUNIT_NONE);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, double(m_fXResolution));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, double(m_fYResolution));
    const tmsize_t size = TIFFScanlineSize(tif);
    bool ok = size >= tmsize_t(size_t(w) * (wide ? 6 : 3));
    if (wide) EnsureRect(0, 0, w, h);   // lazily computed images fill their store first
    else RenderDisplayAll();
    ok = ok && (wide ? m_pPixels != nullptr : m_pDisplay != nullptr);
    CRowBuffer row(ok ? size_t(size) : 1);
    for (int y = 0; ok && y < h; y++) {
        op.Step(y, h);
        const size_t stored = size_t(h - 1 - y) * size_t(w);
        if (wide) {
            SwapRgb16(m_pPixels->m_pData + stored * 3, reinterpret_cast<uint16_t*>(row.Get()), w);
        } else {
            BgrxToRgb(m_pDisplay + stored * 4, row.Get(), w);
        }
        ok = TIFFWriteScanline(tif, row.Get(), uint32_t(y), 0) >= 0;
    }
    ok = file.Close() && ok;
    if (!ok) std::remove(path);
    return ok;
}
