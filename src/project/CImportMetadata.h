#pragma once
#include <cstddef>

class CPanoramaDoc;

// What the photographs' files say beyond their pixels, looked at when they
// are imported: the first photograph of a project may give its lens
// (CLensFromExif), and photographs whose colour profile is not the first
// one's are pointed out, since saved images carry only the first's.
class CImportMetadata {
public:
    // After an import that appended the imported images from index first on.
    static void AfterImport(CPanoramaDoc* pDoc, size_t first);
};
