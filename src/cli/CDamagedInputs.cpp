/*
 * Decides whether a command may go on with images whose files were not read whole. ComputeWhole
 * makes an image read what it needs, and Check then goes by the marks on the document's images.
 * Check computes nothing itself, so it must run after the computing and before the writing.
 */
#include "cli/CDamagedInputs.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "image/CImage.h"
#include "project/CPanoramaDoc.h"

CLI::Option* CDamagedInputs::Register(CLI::App* pSubcommand, bool& bAccept) {
    return pSubcommand->add_flag("--accept-damaged", bAccept,
                                 "Go on when a photograph or pixel file cannot be read whole: light grey stands in "
                                 "for what is missing (without it the tool fails and writes nothing)");
}

void CDamagedInputs::ComputeWhole(CImage* pImage) {
    pImage->Update(0);
    // The full area is asked for in the form the image keeps its pixels in: the 48-bit store or
    // the display pixels.
    if (pImage->Uses48BitStore()) pImage->EnsureRect(0, 0, pImage->m_nWidth, pImage->m_nHeight);
    else pImage->RenderDisplayAll();
}

bool CDamagedInputs::Check(const CPanoramaDoc& doc, bool bAccept) {
    bool damaged = false;
    // Runs through every image without stopping at the first, so one run names all damaged files,
    // also when they are accepted.
    for (const CImage* p : doc.m_allImages) {
        if (!p->m_bIncomplete) continue;
        damaged = true;
        const std::string what = p->m_strPixelFile.empty() ? "a photograph without its file" : p->m_strPixelFile;
        std::fprintf(stderr, "vistaloom-cli: %s could not be read whole; light grey stands in for what is missing%s\n",
                     what.c_str(), bAccept ? "" : " (--accept-damaged goes on with it)");
    }
    return bAccept || !damaged;
}
