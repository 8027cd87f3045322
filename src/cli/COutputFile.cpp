/*
 * Checks by extension whether an image can be written, and writes it under a temporary name that
 * replaces the target at the end.
 */
#include "cli/COutputFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "cli/CCommand.h"
#include "cli/CInterruptGuard.h"
#include "image/CImage.h"

namespace {
std::string LowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // tolower is undefined for negative values, so bytes above 127 have to arrive as unsigned
    // char.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}
}  // namespace

bool COutputFile::CanWrite(const std::string& path) {
    std::string ext = LowerExtension(path);
    if (ext == ".tif" || ext == ".tiff" || ext == ".jpg" || ext == ".jpeg" || ext == ".bmp") return true;
    std::fprintf(stderr, "vistaloom-cli: %s: cannot write this kind of file (use .tif, .tiff, .jpg or .bmp)\n",
                 path.c_str());
    return false;
}

bool COutputFile::Write(CImage* pImage, const std::string& path) {
    // The writers take the format from the name with one trailing "$" removed.
    std::string temp = path + "$";
    // A write that succeeded during a cancelled run still counts as failed, so the old target
    // stays untouched.
    bool ok = pImage->WriteFile(temp.c_str()) && !CInterruptGuard::WasInterrupted();
    std::error_code ec;
    if (ok) std::filesystem::rename(temp, path, ec);
    if (!ok || ec) {
        std::filesystem::remove(temp, ec);
        // Cancelling is no file error, so it gets no message.
        if (!CInterruptGuard::WasInterrupted())
            std::fprintf(stderr, "vistaloom-cli: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
