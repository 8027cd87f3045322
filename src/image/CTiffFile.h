#pragma once
#include <cstdint>
#include <string>

#include <tiffio.h>

#include "image/CRegularFile.h"

// An open libtiff handle, and the process-wide handlers that route the
// library's errors to the user and silence its warnings.
class CTiffFile {
public:
    CTiffFile() = default;
    CTiffFile(const CTiffFile&) = delete;
    CTiffFile& operator=(const CTiffFile&) = delete;
    ~CTiffFile() { Close(); }

    // TIFFOpen (path, "r") on a regular file. A file that does not exist or
    // cannot be read fails silently (kCannotOpen); one that libtiff rejects
    // is reported by the library (also kCannotOpen); anything but a regular
    // file is kNotRegular.
    CRegularFile::EOpen OpenRead(const std::string& path);
    // TIFFOpen (path, "w"); a file that cannot be created fails silently.
    bool OpenWrite(const std::string& path);
    // TIFFClose; false when the library could not finish the file.
    bool Close();

    TIFF* Handle() const { return m_pTiff; }

    // Empty warning handler; errors shown in a box titled module + " Error".
    // Called at start-up; harmless to call again.
    static void InstallHandlers();

    // While one exists, only the first library error is shown: a damaged
    // file can make the library report once per strip or row. A quiet scope
    // shows none (they are still counted).
    class CErrorScope {
    public:
        explicit CErrorScope(bool bQuiet = false);
        ~CErrorScope();
        CErrorScope(const CErrorScope&) = delete;
        CErrorScope& operator=(const CErrorScope&) = delete;
        // Library errors seen since the scope began (shown or not).
        int Errors() const;
    private:
        int m_nStart;
        bool m_bWasQuiet;
    };

    // Counts every library error since the program started.
    static int ErrorCount();

    TIFF* m_pTiff = nullptr;
    uint64_t m_nFileBytes = 0;   // length of the file opened for reading
};
