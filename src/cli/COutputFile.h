#pragma once
#include <string>

class CImage;

// Writing a result without leaving a half-made file: the result is written
// to a temporary name beside the target, flushed to the disk, and renamed
// over the target only on Commit. An uncommitted temporary is removed when
// the object goes. A target that is a link is written through the link.
class COutputFile {
public:
    explicit COutputFile(const std::string& path);
    ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // The extension is one the engine writes (.tif, .tiff, .jpg, .jpeg, .bmp,
    // .dib, after removing one trailing "$") and the target, if it exists, is
    // a regular file; otherwise a message naming the file.
    static bool CanWrite(const std::string& path);
    // The whole write of an image for a command: the exit status (written,
    // failed with a message, or interrupted without one).
    static int Write(CImage* pImage, const std::string& path);

    // Into the temporary; false after a message (none when interrupted).
    bool WriteImage(CImage* pImage);
    // Into the temporary, or straight into a target that is a device or a
    // pipe (such as /dev/stdout); false after a message.
    bool WriteText(const std::string& text);
    // Renames the temporary over the target; false after a message.
    bool Commit();

private:
    // Whether the temporary exists and is ours to remove (also by a second
    // interrupt, which ends the program at once).
    void SetPending(bool bPending);
    void Discard();

    std::string m_strPath, m_strTemp;
    bool m_bPending = false;
};
