/*
 * Converts one file through a project that lives only for the run: the input becomes an imported
 * image, is rotated and computed, and goes to the output writer. Checks that need no pixels come
 * first and answer the usage code. Reading failures answer the failure code and an interrupt the
 * cancelled code, all before the writer is called.
 */
#include "cli/CConvertCommand.h"

#include <CLI/CLI.hpp>

#include "cli/CDamagedInputs.h"
#include "cli/CFileClash.h"
#include "cli/CInterruptGuard.h"
#include "cli/COutputFile.h"
#include "cli/CTerminalHost.h"
#include "image/CImage.h"
#include "project/CPanoramaDoc.h"

void CConvertCommand::Register(CLI::App& app) {
    m_pSubcommand = app.add_subcommand("convert", "Read an image file and write it in another format");
    m_pSubcommand->add_option("input", m_strInput, "Image file to read (TIFF, JPEG or BMP)")
        ->required()->check(CLI::ExistingFile);
    m_pSubcommand->add_option("output", m_strOutput,
                              "File to write: .tif (8-bit), .tiff (16-bit for a 16-bit file or with --16bit), .jpg or .bmp")
        ->required();
    m_pSubcommand->add_option("--rotate", m_nRotate, "Quarter turns clockwise applied while reading")
        ->check(CLI::Range(0, 3))->capture_default_str();
    m_pSubcommand->add_flag("--16bit", m_b16Bit, "Keep 16 bits per channel (45-bit pixels) also for an 8-bit file");
    CDamagedInputs::Register(m_pSubcommand, m_bAcceptDamaged);
}

int CConvertCommand::Run(CTerminalHost&) {
    if (!COutputFile::CanWrite(m_strOutput)) return kExitUsage;
    CFileClash files;
    files.AddInput("the photograph " + m_strInput, m_strInput);
    files.AddOutput(m_strOutput, m_strOutput);
    if (std::string clash = files.Find(); !clash.empty()) {
        Fail(clash);
        return kExitUsage;
    }
    CPanoramaDoc doc;
    doc.m_bUse45BitPixels = m_b16Bit;
    CImage* pImage = new CImage;
    pImage->SetName("imported");
    pImage->SetDocument(&doc);
    // Until AddImage below, the image belongs to this method alone, so a failure deletes it here;
    // the later returns leave it in the document.
    if (!pImage->AttachFile(m_strInput.c_str())) {
        delete pImage;
        Fail("cannot read " + m_strInput);
        return kExitFailed;
    }
    // The first-import rule, as an import applies it: a 16-bit file keeps its
    // 16 bits (written so to .tiff) without being asked.
    if (pImage->m_bFile16Bit && !doc.m_bUse45BitPixels) {
        doc.m_bUse45BitPixels = true;
        doc.RecomputeBackground();
    }
    pImage->SetCorrection(&doc.m_colorCorrection);
    doc.AddImage(pImage, doc.m_importedImages);
    // Pixel depth, correction and rotation are all set before Update, so that the pixels are
    // computed with them.
    pImage->Rotate(m_nRotate);
    pImage->Update(0);
    // Tested before the dirty check, so that an interrupted run answers 130 and is not reported as
    // an unreadable file.
    if (CInterruptGuard::WasInterrupted()) return kExitCancelled;
    if (pImage->m_bDirty || pImage->m_nWidth <= 0) {
        Fail("cannot read " + m_strInput);
        return kExitFailed;
    }
    // Has to follow Update, because it goes by the marks that reading leaves on the images.
    if (!CDamagedInputs::Check(doc, m_bAcceptDamaged)) return kExitFailed;
    return COutputFile::Write(pImage, m_strOutput);
}
