#include "cli/CStitchCommand.h"

#include <CLI/CLI.hpp>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>

#include "cli/CDamagedInputs.h"
#include "cli/CInterruptGuard.h"
#include "cli/COutputFile.h"
#include "cli/CTerminalHost.h"
#include "image/CImage.h"
#include "project/CPanoramaDoc.h"
#include "project/CTimingRecord.h"
#include "app/CWorkflow.h"
#include "stitch/CAlignableImage.h"
#include "stitch/CPanoramaImage.h"

namespace fs = std::filesystem;

namespace {
// What the engine told the user along the way (what it took from the photographs).
std::vector<std::string> Information() {
    const auto* pHost = dynamic_cast<const CConsoleHost*>(CHost::Get());
    return pHost ? pHost->Information() : std::vector<std::string>();
}

// Swap files need a project folder: a stitch without --project gets a
// private one that is removed afterwards.
class CScratchFolder {
public:
    CScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "vistaloom-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    ~CScratchFolder() {
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    std::string ProjectPath() const { return m_path.empty() ? "" : (fs::path(m_path) / "stitch.pan").string(); }

private:
    std::string m_path;
};
}  // namespace

void CStitchCommand::Register(CLI::App& app) {
    if (m_bFocal) {
        m_pSubcommand = app.add_subcommand("focal", "Stitch the photographs and estimate the lens's focal length");
        m_options.Register(m_pSubcommand, false);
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
    std::set<std::string> seen;
    for (const std::string& p : m_options.m_images)
        if (!seen.insert(fs::absolute(p).lexically_normal().string()).second) {
            Fail(p + ": named twice; every photograph can be stitched once");
            return kExitUsage;
        }
    if (m_options.m_images.size() < 2) {
        Fail("You must select at least two images to stitch.");
        return kExitUsage;
    }
    CScratchFolder scratch;
    std::string projectPath =
        m_options.m_strProject.empty() ? scratch.ProjectPath() : fs::absolute(m_options.m_strProject).string();
    auto* pDoc = new CPanoramaDoc;
    pDoc->OnNewDocument();
    int status = Stitch(host, pDoc, projectPath);
    delete pDoc;
    return CInterruptGuard::WasInterrupted() ? kExitCancelled : status;
}

int CStitchCommand::Stitch(CTerminalHost& host, CPanoramaDoc* pDoc, const std::string& projectPath) {
    m_options.Apply(pDoc);
    pDoc->SetPathName(projectPath);

    // The import dialog answered with the photographs; the project keeps them
    // in byte order of their paths, the stitch takes them in the order given.
    std::vector<std::string> paths;
    for (const std::string& p : m_options.m_images) paths.push_back(fs::absolute(p).lexically_normal().string());
    host.m_dialogAnswers.push_back(paths);
    pDoc->ImportImages();
    if (pDoc->m_importedImages.size() != paths.size()) {
        Fail("not every photograph could be read");
        return kExitFailed;
    }
    if (!m_options.NamesFocal() && !pDoc->m_bLensFromExif) {
        // A focal length made up here would only make a wrong panorama.
        Fail(m_options.NamesFilm() ? "--film-mm needs --focal-mm: name the focal length of the lens"
                                   : "the photographs' EXIF gives no focal length: name it with --focal-mm "
                                     "(and the film size with --film-mm)");
        return kExitUsage;
    }
    m_options.ApplyPixelDepth(pDoc);
    CWorkflow workflow(pDoc);
    if (!(m_options.HasTrimEdges() ? workflow.TrimCorners() : workflow.TrimAsIs()) ||
        pDoc->m_workingImages.size() != paths.size()) {
        Fail("not every photograph could be trimmed");
        return kExitFailed;
    }
    std::vector<std::string> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    CImageList selection;
    for (const std::string& p : paths)
        selection.push_back(pDoc->m_workingImages[std::lower_bound(sorted.begin(), sorted.end(), p) - sorted.begin()]);

    ResetTimers();
    CPanoramaImage* pPanorama = workflow.Stitch(selection);
    if (CInterruptGuard::WasInterrupted()) return kExitCancelled;
    if (!pPanorama) return kExitFailed;
    if (!CDamagedInputs::Check(*pDoc, m_options.m_bAcceptDamaged)) return kExitFailed;
    return Finish(pDoc, pPanorama, projectPath);
}

int CStitchCommand::Finish(CPanoramaDoc* pDoc, CPanoramaImage* pPanorama, const std::string& projectPath) {
    CWorkflow workflow(pDoc);
    if (m_bFocal) {
        float mm = pPanorama->EstimateFocalLength(float(pDoc->m_dFocalLength));
        if (CInterruptGuard::WasInterrupted()) return kExitCancelled;
        if (mm <= 0) {
            Fail("the focal length could not be estimated");
            return kExitFailed;
        }
        if (m_bJson) std::cout << nlohmann::json{{"focal_mm", mm}}.dump() << "\n";
        else std::printf("%.2f\n", mm);
        return kExitOk;
    }
    CImage* pResult = pPanorama;
    if (!m_options.m_crop.empty()) {
        const auto& c = m_options.m_crop;
        pResult = workflow.Crop(pPanorama, c[0], c[1], c[2], c[3]);
        if (!pResult) return kExitFailed;
    }
    if (m_options.m_bEnhance && !(pResult = workflow.Enhance(pResult))) return kExitFailed;
    if (!m_options.m_strResize.empty()) {
        int w = 0, h = 0;
        std::sscanf(m_options.m_strResize.c_str(), "%d%*c%d", &w, &h);
        pResult = workflow.Resize(pResult, w, h, 1);
        if (pResult->m_nWidth <= 0) return kExitFailed;
    }
    if (m_options.m_bImproveQuality) workflow.ImproveQuality(pResult);
    CDamagedInputs::ComputeWhole(pResult);
    if (CInterruptGuard::WasInterrupted()) return kExitCancelled;
    if (!CDamagedInputs::Check(*pDoc, m_options.m_bAcceptDamaged)) return kExitFailed;
    if (!COutputFile::Write(pResult, m_options.m_strOutput))
        return CInterruptGuard::WasInterrupted() ? kExitCancelled : kExitFailed;
    if (!m_options.m_strProject.empty() && !pDoc->OnSaveDocument(projectPath)) {
        Fail("cannot save the project " + m_options.m_strProject);
        return kExitFailed;
    }
    if (!m_options.m_strReport.empty() && !WriteReport(pPanorama)) return kExitFailed;
    return kExitOk;
}

bool CStitchCommand::WriteReport(CPanoramaImage* pPanorama) const {
    nlohmann::json pairs = nlohmann::json::array();
    const auto& chain = pPanorama->m_listImages;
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
    nlohmann::json report = {{"focal_px", pPanorama->m_fFocalLength},
                             {"lens", lens},
                             {"information", Information()},
                             {"canvas", {pPanorama->m_nWidth, pPanorama->m_nHeight}},
                             {"pairs", pairs},
                             {"timing", timing}};
    std::ofstream out(m_options.m_strReport);
    out << report.dump(1) << "\n";
    if (!out) {
        Fail("cannot write the report " + m_options.m_strReport);
        return false;
    }
    return true;
}
