/*
 * Runs both the stitch and the focal subcommands, with m_bFocal choosing between them. Run checks
 * the options and files, then gives a new document to Stitch, which imports, trims and stitches
 * the photographs. Finish then either prints the estimated focal length or derives the result
 * image and writes the outputs. These go to temporary names first, then the project is saved, then
 * the temporaries are renamed; m_bCommitted marks the point after which an interrupt no longer
 * changes the exit status.
 */
#include "cli/CStitchCommand.h"

#include <CLI/CLI.hpp>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/CDamagedInputs.h"
#include "cli/CFileClash.h"
#include "cli/CInterruptGuard.h"
#include "cli/JsonText.h"
#include "cli/CScratchFolder.h"
#include "cli/COutputFile.h"
#include "cli/CTerminalHost.h"
#include "image/CImage.h"
#include "imageops/CResampledImage.h"
#include "project/CPanoramaDoc.h"
#include "project/CTimingRecord.h"
#include "app/CWorkflow.h"
#include "stitch/CAlignableImage.h"
#include "stitch/CPanoramaImage.h"

namespace fs = std::filesystem;

namespace {
// What the engine told the user along the way (what it took from the photographs).
std::vector<std::string> Information() {
    // With no host, or one that is not a CConsoleHost, the cast gives null and the list is empty.
    const auto* pHost = dynamic_cast<const CConsoleHost*>(CHost::Get());
    return pHost ? pHost->Information() : std::vector<std::string>();
}

// The size that fits inside width x height keeping the proportions of
// Ws x Hs, as the resized image's rules make it: the height follows the width
// (aspect 1) unless that is too high, then the width follows the height
// (aspect 2). False when a side would be less than a pixel.
bool FitInside(int Ws, int Hs, int& width, int& height, int& aspect) {
    if (Ws < 1 || Hs < 1) return false;
    // The height is tried on a copy, because the limit is still needed for the comparison and for
    // the second attempt. Fitting 4000 x 1000 into 800 x 600 gives a height of 200, so the result
    // is 800 x 200 with aspect 1. Fitting 1000 x 4000 gives 3200, which is too high, so the width
    // follows the height instead: 150 x 600 with aspect 2.
    int followingHeight = height;
    CResampledImage::ApplyAspect(1, Ws, Hs, width, followingHeight);
    if (followingHeight <= height) {
        height = followingHeight;
        aspect = 1;
    } else {
        CResampledImage::ApplyAspect(2, Ws, Hs, width, height);
        aspect = 2;
    }
    return width >= 1 && height >= 1;
}
}  // namespace

void CStitchCommand::Register(CLI::App& app) {
    if (m_bFocal) {
        m_pSubcommand = app.add_subcommand("focal", "Stitch the photographs and estimate the lens's focal length");
        m_options.Register(m_pSubcommand, false);
        // The option is looked up by name, so m_options.Register must already have added it;
        // get_option throws for a name it does not know.
        m_pSubcommand->get_option("--focal-mm")
            ->description("First guess of the focal length (mm); default: from the photographs' EXIF");
        m_pSubcommand->add_flag("--json", m_bJson, "Print the answer as JSON");
    } else {
        m_pSubcommand = app.add_subcommand("stitch", "Stitch photographs into a panorama");
        m_options.Register(m_pSubcommand, true);
    }
}

int CStitchCommand::Run(CTerminalHost& host) {
    if (!m_bFocal && !COutputFile::CanWrite(m_options.m_strOutput)) return kExitUsage;
    if (std::string problem = m_options.Problem(); !problem.empty()) {
        Fail(problem);
        return kExitUsage;
    }
    if (!CheckFiles()) return kExitUsage;
    if (m_options.m_images.size() < 2) {
        Fail("You must select at least two images to stitch.");
        return kExitUsage;
    }
    // Declared before the document is made and destroyed on return, after the document is deleted,
    // so the folder outlives the document that may keep swap files in it. With --project a failure
    // to make it does not matter.
    CScratchFolder scratch;
    if (m_options.m_strProject.empty() && !scratch.Exists()) {
        Fail("cannot make a scratch folder for the swap files in " + scratch.Parent());
        return kExitFailed;
    }
    std::string projectPath =
        m_options.m_strProject.empty() ? scratch.ProjectPath() : fs::absolute(m_options.m_strProject).string();
    auto* pDoc = new CPanoramaDoc;
    pDoc->OnNewDocument();
    int status = Stitch(host, pDoc, projectPath);
    delete pDoc;
    // Once the outputs are committed an interrupt comes too late to cancel.
    return CInterruptGuard::WasInterrupted() && !m_bCommitted ? kExitCancelled : status;
}

// Each photograph once (links to one file count as one), and no output
// over a photograph or over another output.
bool CStitchCommand::CheckFiles() const {
    std::map<std::string, std::string> seen;   // identity -> the photograph's name
    CFileClash files;
    for (const std::string& p : m_options.m_images) {
        // emplace leaves an existing entry alone, so it->second is the name given first. If
        // link.jpg points to a.jpg and follows it, the message says that link.jpg is the same file
        // as a.jpg.
        auto [it, fresh] = seen.emplace(CFileClash::Identity(p), p);
        if (!fresh) {
            Fail(p + (p == it->second ? ": named twice" : ": the same file as " + it->second) +
                 "; every photograph can be stitched once");
            return false;
        }
        files.AddInput("the photograph " + p, p);
    }
    if (!m_bFocal) {
        files.AddOutput("-o " + m_options.m_strOutput, m_options.m_strOutput);
        if (!m_options.m_strProject.empty()) files.AddOutput("--project " + m_options.m_strProject, m_options.m_strProject);
        if (!m_options.m_strReport.empty()) files.AddOutput("--report " + m_options.m_strReport, m_options.m_strReport);
        // The save writes the project's pixel files before the outputs are
        // renamed into place, which would then replace them.
        const std::string project =
            m_options.m_strProject.empty() ? "" : fs::absolute(m_options.m_strProject).lexically_normal().string();
        // Both sides are compared as absolute, normalized paths, so a relative spelling of a
        // generated name is caught too. Without --project the loop refuses nothing.
        for (const auto& [option, path] : {std::pair{"-o ", m_options.m_strOutput}, {"--report ", m_options.m_strReport}})
            if (!project.empty() && !path.empty() &&
                CPanoramaDoc::IsGeneratedFileName(fs::absolute(path).lexically_normal().string(), project)) {
                Fail(option + path + ": a name the project " + m_options.m_strProject + " gives its own files");
                return false;
            }
    }
    std::string clash = files.Find();
    if (!clash.empty()) Fail(clash);
    return clash.empty();
}

int CStitchCommand::Stitch(CTerminalHost& host, CPanoramaDoc* pDoc, const std::string& projectPath) {
    m_options.Apply(pDoc);
    pDoc->SetPathName(projectPath);

    // The import dialog answered with the photographs; the project keeps them
    // in byte order of their paths, the stitch takes them in the order given.
    std::vector<std::string> paths;
    for (const std::string& p : m_options.m_images) paths.push_back(fs::absolute(p).lexically_normal().string());
    // Queued before ImportImages, which takes it as the answer to its dialog.
    host.m_dialogAnswers.push_back(paths);
    pDoc->ImportImages();
    // Asked before the count is judged: an import cut short would otherwise be reported as
    // unreadable photographs. The trimming, the stitch and the later computing are followed by the
    // same test for the same reason.
    if (CInterruptGuard::WasInterrupted()) return kExitCancelled;
    if (pDoc->m_importedImages.size() != paths.size()) {
        Fail("not every photograph could be read");
        return kExitFailed;
    }
    // Whether the EXIF names a lens is known only after the import, which is why this usage error
    // comes so late.
    if (!m_options.NamesFocal() && !pDoc->m_bLensFromExif) {
        // A focal length made up here would only make a wrong panorama.
        Fail(m_options.NamesFilm() ? "--film-mm needs --focal-mm: name the focal length of the lens"
                                   : "the photographs' EXIF gives no focal length: name it with --focal-mm "
                                     "(and the film size with --film-mm)");
        return kExitUsage;
    }
    m_options.ApplyPixelDepth(pDoc);
    CWorkflow workflow(pDoc);
    const bool trimmed = m_options.HasTrimEdges() ? workflow.TrimCorners() : workflow.TrimAsIs();
    if (CInterruptGuard::WasInterrupted()) return kExitCancelled;
    // The lookup below pairs images with paths by position alone, so one missing image would shift
    // those after it onto the wrong photographs.
    if (!trimmed || pDoc->m_workingImages.size() != paths.size()) {
        Fail("not every photograph could be trimmed");
        return kExitFailed;
    }
    // The working images stand in sorted path order, so a path's place in the sorted list is the
    // index of its image. For c.jpg, a.jpg, b.jpg in that order, the selection takes working
    // images 2, 0 and 1.
    std::vector<std::string> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    CImageList selection;
    for (const std::string& p : paths)
        selection.push_back(pDoc->m_workingImages[std::lower_bound(sorted.begin(), sorted.end(), p) - sorted.begin()]);

    ResetTimers();
    CPanoramaImage* pPanorama = workflow.Stitch(selection);
    if (CInterruptGuard::WasInterrupted()) return kExitCancelled;
    // Not stitched (photographs of different sizes): the engine said why.
    if (!pPanorama || !pPanorama->m_bRendered) return kExitFailed;
    if (!CDamagedInputs::Check(*pDoc, m_options.m_bAcceptDamaged)) return kExitFailed;
    return Finish(pDoc, pPanorama, projectPath);
}

int CStitchCommand::Finish(CPanoramaDoc* pDoc, CPanoramaImage* pPanorama, const std::string& projectPath) {
    if (m_bFocal) return PrintFocalLength(pDoc, pPanorama);
    int status = kExitFailed;
    CImage* pResult = MakeResult(pDoc, pPanorama, status);
    if (!pResult) return status;
    CDamagedInputs::ComputeWhole(pResult);
    if (CInterruptGuard::WasInterrupted()) return kExitCancelled;
    // Checked again because the crop, enhancement, resizing and full computing all came after the
    // check in Stitch.
    if (!CDamagedInputs::Check(*pDoc, m_options.m_bAcceptDamaged)) return kExitFailed;

    // Nothing is written unless everything is: the panorama and the report
    // wait under temporary names until the project is saved.
    COutputFile panorama(m_options.m_strOutput);
    // From here on an early return destroys the COutputFile objects, and their destructors remove
    // whatever temporaries are still uncommitted.
    if (!panorama.WriteImage(pResult)) return CInterruptGuard::WasInterrupted() ? kExitCancelled : kExitFailed;
    std::unique_ptr<COutputFile> report;
    if (!m_options.m_strReport.empty()) {
        report = std::make_unique<COutputFile>(m_options.m_strReport);
        if (!report->WriteText(ReportText(pPanorama))) return kExitFailed;
    }
    if (CInterruptGuard::WasInterrupted()) return kExitCancelled;
    // Without --project there is nothing to save: the project path lies in the scratch folder,
    // which goes when Run returns.
    if (!m_options.m_strProject.empty() && !pDoc->OnSaveDocument(projectPath)) {
        Fail("cannot save the project " + m_options.m_strProject + "; the panorama is not written either");
        return kExitFailed;
    }
    // The project is saved: the other outputs follow it, even when an
    // interrupt comes now.
    m_bCommitted = true;
    bool ok = panorama.Commit();
    // Commit stands first in the condition so that the report is renamed even when the panorama
    // could not be. A report sent to a device or pipe has no temporary, and its Commit simply
    // returns true.
    if (report) ok = report->Commit() && ok;
    return ok ? kExitOk : kExitFailed;
}

int CStitchCommand::PrintFocalLength(CPanoramaDoc* pDoc, CPanoramaImage* pPanorama) const {
    // The document's focal length, from the options or the EXIF, is the starting guess. A result
    // of zero or less means that no estimate was found.
    float mm = pPanorama->EstimateFocalLength(float(pDoc->m_dFocalLength));
    if (CInterruptGuard::WasInterrupted()) return kExitCancelled;
    if (mm <= 0) {
        Fail("the focal length could not be estimated");
        return kExitFailed;
    }
    if (m_bJson) std::cout << JsonText({{"focal_mm", mm}}) << "\n";
    else std::printf("%.2f\n", mm);
    return kExitOk;
}

// Applies crop, enhancement and resizing in that order, each to the image the step before
// returned; with none asked for, the result is the panorama itself. On null, status holds the exit
// code to return: a general failure unless the requested size was at fault.
CImage* CStitchCommand::MakeResult(CPanoramaDoc* pDoc, CPanoramaImage* pPanorama, int& status) const {
    CWorkflow workflow(pDoc);
    status = kExitFailed;
    CImage* pResult = pPanorama;
    if (!m_options.m_crop.empty()) {
        const auto& c = m_options.m_crop;
        if (!(pResult = workflow.Crop(pPanorama, c[0], c[1], c[2], c[3]))) return nullptr;
    }
    if (m_options.m_bEnhance && !(pResult = workflow.Enhance(pResult))) return nullptr;
    if (!m_options.m_strResize.empty()) {
        int w = 0, h = 0, aspect = 1;
        // %*c skips the one character between the numbers, so 1200x800 gives w = 1200 and h = 800.
        // These are limits, not the final size: for a 6000 x 2000 result FitInside changes them to
        // 1200 x 400. The proportions are those left by the crop.
        std::sscanf(m_options.m_strResize.c_str(), "%d%*c%d", &w, &h);
        const int Ws = pResult->m_nWidth, Hs = pResult->m_nHeight;
        if (!FitInside(Ws, Hs, w, h, aspect)) {
            Fail("--resize " + m_options.m_strResize + ": too small for a result of " + std::to_string(Ws) + " x " +
                 std::to_string(Hs) + " pixels");
            status = kExitUsage;
            return nullptr;
        }
        pResult = workflow.Resize(pResult, w, h, aspect);
    }
    if (m_options.m_bImproveQuality) workflow.ImproveQuality(pResult);
    status = kExitOk;
    return pResult;
}

std::string CStitchCommand::ReportText(CPanoramaImage* pPanorama) const {
    nlohmann::json pairs = nlohmann::json::array();
    const auto& chain = pPanorama->m_listImages;
    // Starts at 1 because each image carries the offsets and gains that join it to the one before:
    // three images give the pairs 0-1 and 1-2, and a single image gives an empty list.
    for (size_t k = 1; k < chain.size(); k++) {
        const CAlignableImage* e = chain[k];
        pairs.push_back({{"left", k - 1}, {"right", k}, {"dx", e->m_nOffsetX}, {"dy", e->m_nOffsetY},
                         {"gain_ratio", e->m_fGainRatio}, {"reference_gain", e->m_fReferenceGain},
                         {"gain", e->m_fGain}, {"fine_tune_rects", pPanorama->FineTuneRectCount(int(k))}});
    }
    nlohmann::json timing = nlohmann::json::object();
    for (int c = 0; c < CTimingRecord::kCount; c++) timing[CTimingRecord::s_names[c]] = g_timing.m_dSeconds[c];
    const CPanoramaDoc* pDoc = pPanorama->GetDocument();
    nlohmann::json lens = {{"focal_mm", pDoc->m_dFocalLength},
                           {"film_mm", {pDoc->m_nFilmWidth, pDoc->m_nFilmHeight}},
                           {"source", pDoc->m_bLensFromExif ? "exif" : "command line"}};
    // focal_px is read from the panorama, while the lens entry repeats the focal length and film
    // size held by the document.
    nlohmann::json report = {{"focal_px", pPanorama->m_fFocalLength},
                             {"lens", lens},
                             {"information", Information()},
                             {"canvas", {pPanorama->m_nWidth, pPanorama->m_nHeight}},
                             {"pairs", pairs},
                             {"timing", timing}};
    return JsonText(report, 1) + "\n";
}
