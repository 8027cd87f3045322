#include "cli/COutputFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "cli/CCommand.h"
#include "cli/CInterruptGuard.h"
#include "image/CImage.h"
#include "image/CImageReader.h"

namespace {
// The file written first: its name keeps the extension the writers read
// (one trailing "$" aside), beside the output, and is not the output.
std::string TemporaryName(const std::string& path) {
    if (path.empty() || path.back() != '$') return path + "$";
    return FolderOf(path) + "." + FileNameOf(path);
}
}  // namespace

bool COutputFile::CanWrite(const std::string& path) {
    // The engine's rule: the extension after the last dot, one trailing "$" removed.
    if (ImageFileKind(path) != CImageReader::kNone) return true;
    std::fprintf(stderr, "vistaloom-cli: %s: cannot write this kind of file (use .tif, .tiff, .jpg or .bmp)\n",
                 path.c_str());
    return false;
}

bool COutputFile::Write(CImage* pImage, const std::string& path) {
    // The writers take the format from the name with one trailing "$" removed.
    std::string temp = TemporaryName(path);
    bool ok = pImage->WriteFile(temp.c_str()) && !CInterruptGuard::WasInterrupted();
    std::error_code ec;
    if (ok) std::filesystem::rename(temp, path, ec);
    if (!ok || ec) {
        std::filesystem::remove(temp, ec);
        if (!CInterruptGuard::WasInterrupted())
            std::fprintf(stderr, "vistaloom-cli: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
