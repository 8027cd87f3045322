/*
 * Opens a document from a path and reports failure as one stderr line and false.
 */
#include "cli/CProjectLoader.h"

#include <cstdio>

#include "project/CPanoramaDoc.h"

bool CProjectLoader::Open(CPanoramaDoc& doc, const std::string& path) {
    if (doc.OnOpenDocument(path)) return true;
    std::fprintf(stderr, "vistaloom-cli: %s: the project could not be opened\n", path.c_str());
    return false;
}
