/*
 * Opens BMP, JPEG and TIFF files, choosing the format by the name's extension, and reports their
 * size and resolution. OpenImageReader runs the opener for the format, which checks the declared
 * size against the accepted range and then against the file's length; the caller owns the reader
 * it gets and ends it with CloseImageReader. ReadHeader takes a reader from OpenPixelFile, copies
 * the header values out and closes it again. CRowPlacement gives the index steps for storing file
 * pixels in a rotated, bottom-up buffer.
 */
#include "image/CImageReader.h"

#include <cctype>
#include <cstdint>

#include "image/CImage.h"
#include "image/CPixelFileSearch.h"
#include "image/CRegularFile.h"
#include "platform/CAllocator.h"
#include "platform/CHost.h"

namespace {
void Alert(const std::string& text) {
    CHost::Get()->MessageBox(text, "Alert", EMessageIcon::Error, EMessageButtons::OK);
}

void Unsupported(const std::string& path) { Alert(path + " has an unsupported format."); }

// A header may declare any size, but what a read costs must stay in
// proportion to what the file can hold: declared (bytes or pixels) may be at
// most perByte for every byte of the file, the most its coding can give with
// room for a damaged file's missing part, plus a little for tiny files.
bool FileCanHold(uint64_t declared, uint64_t fileBytes, uint64_t perByte) {
    constexpr uint64_t kSlack = uint64_t(1) << 20;
    // Tested by division because the product below could wrap. A limit beyond 64 bits is above
    // whatever can be declared, so the answer is yes.
    if (fileBytes > (UINT64_MAX - kSlack) / perByte) return true;
    // For example, a Huffman-coded JPEG of 1000 bytes may declare up to 1000 * 512 + 1048576 =
    // 1560576 pixels.
    return declared <= fileBytes * perByte + kSlack;
}

// Turns an open result into success or failure. Only kNotRegular raises a message here; another
// failure just returns false.
bool Opened(CRegularFile::EOpen result, const std::string& path) {
    if (result == CRegularFile::kNotRegular) Alert(CRegularFile::NotRegularMessage(path));
    return result == CRegularFile::kOpened;
}

// Uncompressed rows: a file that holds less than an eighth of its rows is
// not read as a damaged picture but refused.
constexpr uint64_t kBmpBytesPerByte = 8;
// Huffman-coded JPEG spends at least one bit on every 8 x 8 block of its
// first component; arithmetic coding can spend far less.
constexpr uint64_t kJpegPixelsPerByte = 64 * 8, kJpegArithPixelsPerByte = 64 * kJpegPixelsPerByte;
// TIFF: decoded bytes per file byte, uncompressed (a damaged file) and
// under the run-length and dictionary or transform codings.
uint64_t TiffBytesPerByte(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE: return 8;
    case COMPRESSION_PACKBITS: return 128;
    default: return 4096;
    }
}

bool OpenBmp(CImageReader& r) {
    switch (r.m_bmp.Open(r.m_strPath)) {
    case CBmpFile::kCannotOpen: return false;
    case CBmpFile::kNotRegular: return Opened(CRegularFile::kNotRegular, r.m_strPath);
    case CBmpFile::kUnsupported: Unsupported(r.m_strPath); return false;
    case CBmpFile::kOpened: break;
    }
    // Tests the dimensions before the byte counts, so a size out of range gets the message that
    // names it, not the one about the format.
    if (!CheckImageSize(r.m_strPath, r.m_bmp.Width(), r.m_bmp.Height())) return false;
    if (FileCanHold(r.m_bmp.DeclaredPixelBytes(), r.m_bmp.HeldPixelBytes(), kBmpBytesPerByte)) return true;
    Unsupported(r.m_strPath);
    return false;
}

bool OpenJpeg(CImageReader& r) {
    switch (r.m_jpeg.Open(r.m_strPath)) {
    case CJpegDecoder::kCannotOpen: return false;
    case CJpegDecoder::kNotRegular: return Opened(CRegularFile::kNotRegular, r.m_strPath);
    case CJpegDecoder::kRejected: Alert(r.m_strPath + ": " + r.m_jpeg.Error()); return false;
    case CJpegDecoder::kOpened: break;
    }
    const jpeg_decompress_struct& info = r.m_jpeg.m_info;
    if (!CheckImageSize(r.m_strPath, info.image_width, info.image_height)) return false;
    // One factor is widened first so that the product is computed in 64 bits.
    const uint64_t pixels = uint64_t(info.image_width) * info.image_height;
    if (FileCanHold(pixels, r.m_jpeg.m_nFileBytes, info.arith_code ? kJpegArithPixelsPerByte : kJpegPixelsPerByte))
        return true;
    Unsupported(r.m_strPath);
    return false;
}

bool OpenTiff(CImageReader& r) {
    CTiffFile::CErrorScope errors;   // a damaged header can raise several
    if (!Opened(r.m_tiff.OpenRead(r.m_strPath), r.m_strPath)) return false;
    TIFF* tif = r.m_tiff.Handle();
    // Both stay 0 when the file lacks the tags, and CheckImageSize then refuses it.
    uint32_t w = 0, h = 0;
    uint16_t bits = 1, samples = 1, compression = COMPRESSION_NONE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // Must come before the product below: the limit on w * h that rules out overflow holds only
    // after this check.
    if (!CheckImageSize(r.m_strPath, w, h)) return false;
    // At most 1.4e9 pixels times at most 2^32 bits: no overflow.
    const uint64_t bytes = (uint64_t(w) * h * samples * bits + 7) / 8;
    if (FileCanHold(bytes, r.m_tiff.m_nFileBytes, TiffBytesPerByte(compression))) return true;
    Unsupported(r.m_strPath);
    return false;
}

void ReadTiffHeader(CImageReader& r, CImage* pImage, int& width, int& height, int& unit,
                    float& xRes, float& yRes) {
    TIFF* tif = r.m_tiff.Handle();
    uint16_t bits = 1, resUnit = 0;
    float x = 0, y = 0;
    width = r.FileWidth();
    height = r.FileHeight();
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    // Gives 1 for inch and 2 for centimetre, the same codes as JPEG's density_unit. Without the
    // tag, or with another unit, the caller's value stays.
    if (TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &resUnit))
        unit = resUnit == RESUNIT_INCH ? 1 : resUnit == RESUNIT_CENTIMETER ? 2 : unit;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x)) xRes = x;
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y)) yRes = y;
    pImage->m_bFile16Bit = bits == 16;
}

void ReadJpegHeader(CImageReader& r, int& width, int& height, int& unit, float& xRes, float& yRes) {
    const jpeg_decompress_struct& info = r.m_jpeg.m_info;
    width = int(info.image_width);
    height = int(info.image_height);
    // The density fields come from the JFIF marker, so without one the caller's defaults are left
    // alone.
    if (info.saw_JFIF_marker) {
        unit = info.density_unit;
        xRes = info.X_density;
        yRes = info.Y_density;
    }
}
}  // namespace

// Answers from the open file, before any rotation. The narrowing of the TIFF value to int is sound
// because OpenTiff let the file through only after CheckImageSize had held it to INT32_MAX.
int CImageReader::FileWidth() const {
    switch (m_nKind) {
    case kBmp: return m_bmp.Width();
    case kJpeg: return int(m_jpeg.m_info.image_width);
    case kTiff: {
        uint32_t w = 0;
        TIFFGetField(m_tiff.Handle(), TIFFTAG_IMAGEWIDTH, &w);
        return int(w);
    }
    }
    return 0;
}

int CImageReader::FileHeight() const {
    switch (m_nKind) {
    case kBmp: return m_bmp.Height();
    case kJpeg: return int(m_jpeg.m_info.image_height);
    case kTiff: {
        uint32_t h = 0;
        TIFFGetField(m_tiff.Handle(), TIFFTAG_IMAGELENGTH, &h);
        return int(h);
    }
    }
    return 0;
}

std::string FileNameOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the trailing separator, so FolderOf(path) + FileNameOf(path) gives path again. A bare name
// has an empty folder.
std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Adds "/" only when the folder doesn't already end in a separator; an empty folder leaves the
// name relative.
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

// Lower-case extension without the dot. It looks at the file name alone, so a dot in a folder name
// is not taken for the start of an extension.
std::string ImageFileExtension(const std::string& path) {
    std::string name = FileNameOf(path);
    // One trailing '$' is dropped, so a swap file such as "a$.tiff$" yields "tiff" and opens like
    // an ordinary TIFF.
    if (!name.empty() && name.back() == '$') name.pop_back();
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return "";
    std::string ext = name.substr(dot + 1);
    // The cast matters for bytes above 127: tolower is undefined for negative values other than
    // EOF, and char may be signed.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

int ImageFileKind(const std::string& path) {
    std::string ext = ImageFileExtension(path);
    if (ext == "bmp" || ext == "dib") return CImageReader::kBmp;
    if (ext == "jpg" || ext == "jpeg") return CImageReader::kJpeg;
    if (ext == "tif" || ext == "tiff") return CImageReader::kTiff;
    return CImageReader::kNone;
}

// Takes long long so that an unsigned 32-bit width from a TIFF arrives unchanged. The INT32_MAX
// tests must stay ahead of the casts to int, which could otherwise turn a huge value into an
// acceptable one.
bool CheckImageSize(const std::string& path, long long width, long long height) {
    if (width >= 1 && height >= 1 && width <= INT32_MAX && height <= INT32_MAX &&
        CImage::IsAcceptableSize(int(width), int(height)))
        return true;
    Alert(path + " has an unsupported image size (" + std::to_string(width) + " x " +
          std::to_string(height) + " pixels).");
    return false;
}

void InstallImageFileHandlers() { CTiffFile::InstallHandlers(); }

CImageReader* OpenImageReader(const std::string& path) {
    int kind = ImageFileKind(path);
    // An unknown extension returns null with no message, unlike an unsupported format found inside
    // the file.
    if (kind == CImageReader::kNone) return nullptr;
    CImageReader* r = new CImageReader;
    r->m_strPath = path;
    bool ok = kind == CImageReader::kBmp ? OpenBmp(*r) : kind == CImageReader::kJpeg ? OpenJpeg(*r)
                                                                                   : OpenTiff(*r);
    if (!ok) {
        delete r;
        return nullptr;
    }
    // Set only after the opener succeeded, so the openers can't use FileWidth or FileHeight, which
    // switch on it; they ask the format's own object instead.
    r->m_nKind = kind;
    return r;
}

// Accepts null. It closes all three format objects whatever m_nKind says, then frees the reader,
// so the pointer must not be used afterwards.
void CloseImageReader(CImageReader* pReader) {
    if (!pReader) return;
    pReader->m_tiff.Close();
    pReader->m_jpeg.Close();
    pReader->m_bmp.Close();
    delete pReader;
}

bool ReadHeader(CImage* pImage, int& width, int& height, int& resolutionUnit, float& xResolution,
                float& yResolution) {
    // These are the results when the file can't be opened: size -1 x -1, no unit and resolution 1.
    // Formats that leave a value untouched, such as BMP with its resolution, rely on them too.
    width = height = -1;
    resolutionUnit = 0;
    xResolution = yResolution = 1.0f;
    pImage->m_bFile16Bit = false;
    CImageReader* r = OpenPixelFile(pImage);
    if (!r) return false;
    switch (r->m_nKind) {
    case CImageReader::kBmp:
        width = r->m_bmp.Width();
        height = r->m_bmp.Height();
        break;
    case CImageReader::kJpeg:
        ReadJpegHeader(*r, width, height, resolutionUnit, xResolution, yResolution);
        break;
    case CImageReader::kTiff:
        ReadTiffHeader(*r, pImage, width, height, resolutionUnit, xResolution, yResolution);
        break;
    }
    CloseImageReader(r);
    // The size was read as the file stores it. An odd number of quarter turns exchanges the sides,
    // so 4000 x 3000 is reported as 3000 x 4000.
    if (pImage->m_nRotation == 1 || pImage->m_nRotation == 3) std::swap(width, height);
    return true;
}

// The index of file pixel (x, y) is the first value plus x times the second plus y times the
// third. For a 3 x 2 file and rotation 1 this is {5, -2, -1}: pixel (0, 0) lands at 5, the top
// right of a store 2 wide and 3 high, and pixel (2, 1) at 5 - 4 - 1 = 0, the bottom left.
CRowPlacement CRowPlacement::For(int rotation, int fileWidth, int fileHeight) {
    // Offsets of (0, 0), one file pixel right and one file row down, in a
    // bottom-up store of the rotated size.
    const ptrdiff_t wf = fileWidth, hf = fileHeight;
    CRowPlacement p;
    // The mask brings the value into 0 to 3, so 4 acts as 0 and one of the cases always fills p.
    switch (rotation & 3) {
    case 0: p = {(hf - 1) * wf, 1, -wf}; break;            // W = wf, H = hf
    case 1: p = {(wf - 1) * hf + hf - 1, -hf, -1}; break;  // W = hf, H = wf
    case 2: p = {wf - 1, -1, wf}; break;                   // W = wf, H = hf
    case 3: p = {0, hf, 1}; break;                         // W = hf, H = wf
    }
    return p;
}
