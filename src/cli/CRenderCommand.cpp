/*
 * Opens a saved project, picks one image of its working list, computes it in full and hands it to
 * COutputFile. The output name is checked before the project is loaded, and clashes with the
 * project's own files before any pixels are computed. The project is not saved, so changes made to
 * the document here last only for the run.
 */
#include "cli/CRenderCommand.h"

#include <CLI/CLI.hpp>

#include "cli/CDamagedInputs.h"
#include "cli/CFileClash.h"
#include "cli/CInterruptGuard.h"
#include "cli/COutputFile.h"
#include "cli/CProjectLoader.h"
#include "image/CImage.h"
#include "project/CPanoramaDoc.h"

void CRenderCommand::Register(CLI::App& app) {
    m_pSubcommand = app.add_subcommand("render", "Compute one image of a saved project and write it");
    m_pSubcommand->add_option("project", m_strProject, "Project to open (.pan)")->required()->check(CLI::ExistingFile);
    m_pSubcommand->add_option("-o,--output", m_strOutput, "File to write: .tif, .tiff (16-bit), .jpg or .bmp")
        ->required();
    auto* image = m_pSubcommand->add_option("--image", m_nImage, "Image of the working list, counted from 0")
                      ->check(CLI::NonNegativeNumber);
    m_pSubcommand->add_flag("--last", m_bLast, "The last image of the working list (the default)")->excludes(image);
    m_pSubcommand->add_flag("--recompute", m_bRecompute,
                            "Ignore pixel files saved with the project: recompute every derived image from its recipe");
    CDamagedInputs::Register(m_pSubcommand, m_bAcceptDamaged);
}

int CRenderCommand::Run(CTerminalHost&) {
    if (!COutputFile::CanWrite(m_strOutput)) return kExitUsage;
    CPanoramaDoc doc;
    if (!CProjectLoader::Open(doc, m_strProject)) return kExitFailed;
    CFileClash files;
    files.AddInput("the project " + m_strProject, m_strProject);
    files.AddProjectFiles(doc);
    files.AddOutput("-o " + m_strOutput, m_strOutput);
    if (std::string clash = files.Find(); !clash.empty()) {
        Fail(clash);
        return kExitUsage;
    }
    if (doc.m_workingImages.empty()) {
        Fail(m_strProject + ": the project has no images to render");
        return kExitFailed;
    }
    // The default of -1 covers both --last and no option at all: with 5 images n becomes 4. The
    // list is known not to be empty here.
    int n = m_nImage < 0 ? int(doc.m_workingImages.size()) - 1 : m_nImage;
    if (n >= int(doc.m_workingImages.size())) {
        Fail("--image " + std::to_string(n) + ": the project has " +
             std::to_string(doc.m_workingImages.size()) + " images (0 to " +
             std::to_string(doc.m_workingImages.size() - 1) + ")");
        return kExitUsage;
    }
    // Must come before ComputeWhole. It goes through all images, not just the working list, so
    // that the sources of the chosen image are recomputed too. An image without a recipe keeps its
    // pixel file, having nothing to be rebuilt from.
    if (m_bRecompute)
        for (CImage* p : doc.m_allImages)
            if (p->m_bHasRecipe) p->m_strPixelFile.clear();
    CImage* pImage = doc.m_workingImages[n];
    CDamagedInputs::ComputeWhole(pImage);
    if (CInterruptGuard::WasInterrupted()) return kExitCancelled;
    if (!CDamagedInputs::Check(doc, m_bAcceptDamaged)) return kExitFailed;
    return COutputFile::Write(pImage, m_strOutput);
}
