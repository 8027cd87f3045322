/*
 * Binds command-line arguments to the settings of a stitching project. The constructor takes the
 * defaults from a fresh project, Register ties the members to options with their checks, and
 * parsing then fills them in. A check on a single value runs during parsing, while Problem
 * compares values with each other afterwards. Apply copies the outcome into a document ahead of
 * the import, and ApplyPixelDepth follows once the import has settled the depth. The options refer
 * to the members directly, so the object must stay where it is until parsing is over.
 */
#include "cli/CStitchOptions.h"

#include <CLI/CLI.hpp>

#include "cli/CDamagedInputs.h"

#include "project/CPanoramaDoc.h"

CStitchOptions::CStitchOptions() {
    // A temporary project supplies the defaults, so a changed project default reaches the command
    // line without an edit here.
    CPanoramaDoc defaults;
    m_dFocalMm = defaults.m_dFocalLength;
    m_nFilmWidth = defaults.m_nFilmWidth;
    m_nFilmHeight = defaults.m_nFilmHeight;
    m_bAutoExposure = defaults.m_bAutoExposure;
    m_bFineTune = defaults.m_bAutoFineTune;
    m_nSearchRange = defaults.m_nSearchRange;
    m_nLowResSize = defaults.m_nLowResSize;
    m_nMinOverlap = defaults.m_nMinOverlap;
    m_nMaxOverlap = defaults.m_nMaxOverlap;
    m_bCenterWeighted = defaults.m_bCenterWeighted;
    // The film option is bound to this text, not to the two integers. A default of 36 and 24
    // becomes "36x24", the form that CheckFilm accepts and Apply takes apart again.
    m_strFilmMm = std::to_string(m_nFilmWidth) + "x" + std::to_string(m_nFilmHeight);
}

namespace {
// "WxH" with both sides in 1..1000 mm.
std::string CheckFilm(const std::string& s) {
    // An empty return means the value is accepted; other text becomes the parser's error message.
    int w = 0, h = 0;
    char x = 0, extra = 0;
    // Exactly three conversions must succeed: "36x24" gives 3, "36" stops at 1, and "36x24mm"
    // gives 4 because `extra` catches the trailing m.
    if (std::sscanf(s.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X'))
        return "must be WxH in millimetres, for example 36x24";
    if (w < 1 || w > 1000 || h < 1 || h > 1000) return "each side must be from 1 to 1000 mm";
    return "";
}
// "WxH" with both sides in 1..100000 pixels.
std::string CheckResize(const std::string& s) {
    int w = 0, h = 0;
    char x = 0, extra = 0;
    if (std::sscanf(s.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X'))
        return "must be WxH in pixels, for example 2000x800";
    if (w < 1 || w > 100000 || h < 1 || h > 100000) return "each side must be from 1 to 100000 pixels";
    return "";
}
// A focal length in 1..1000 mm (not a number is not in range either).
std::string CheckFocal(const std::string& s) {
    double mm = 0;
    char extra = 0;
    // The range test is negated as a whole because "nan" parses as a number but fails both
    // comparisons; written as mm < 1 || mm > 1000 it would let it pass.
    if (std::sscanf(s.c_str(), "%lf%c", &mm, &extra) != 1 || !(mm >= 1 && mm <= 1000))
        return "must be a number of millimetres from 1 to 1000";
    return "";
}
}  // namespace

void CStitchOptions::Register(CLI::App* app, bool bWithOutput) {
    app->add_option("images", m_images, "Photographs in stitching order (TIFF, JPEG or BMP)")
        ->required()->check(CLI::ExistingFile);
    // Without an output the options for writing and altering a result do not exist, so the parser
    // refuses them as unknown.
    if (bWithOutput) {
        app->add_option("-o,--output", m_strOutput, "Panorama file to write: .tif, .tiff (16-bit), .jpg or .bmp")
            ->required();
        app->add_option("--project", m_strProject, "Also save the project (.pan) there, with its pixel files");
        app->add_option("--report", m_strReport, "Write a JSON report of the alignment and timing");
        // Four comma-separated values make one crop, as in 10,20,300,400; negative edges are
        // accepted too.
        app->add_option("--crop", m_crop, "Crop the panorama to L,T,R,B pixels and write that instead")
            ->delimiter(',')->expected(4)->check(CLI::Range(-kMaxCrop, kMaxCrop));
        app->add_flag("--enhance", m_bEnhance, "Sharpen the result with the project's enhancement defaults");
        app->add_option("--resize", m_strResize, "Resize the result to fit WxH pixels, keeping its aspect ratio")
            ->check(CheckResize);
        app->add_flag("--improve-quality", m_bImproveQuality,
                      "Recompute the result at the higher quality (exact sampling through the whole chain)");
    }
    // The option pointers are kept because the value alone cannot tell a given focal length from
    // the default; NamesFocal and NamesFilm ask them after parsing.
    m_pFocalOption = app->add_option("--focal-mm", m_dFocalMm,
                                     "Focal length of the lens (mm); default: from the photographs' EXIF")
                         ->check(CheckFocal);
    // The help text quotes m_strFilmMm as the constructor left it, so this must run before parsing
    // overwrites it.
    m_pFilmOption = app->add_option("--film-mm", m_strFilmMm,
                                    "Film (sensor) size WxH in mm, the longer side is used; default: from the "
                                    "photographs' EXIF with --focal-mm unset, else " + m_strFilmMm)
                        ->check(CheckFilm);
    app->add_flag("--curved", m_bCurved, "Curved film plane (swing-lens cameras): no cylindrical warp");
    app->add_flag("--auto-exposure,!--no-auto-exposure", m_bAutoExposure,
                  "Even out the brightness of neighbouring photographs")->capture_default_str();
    app->add_flag("--fine-tune", m_bFineTune, "Fine-tune every overlap tile by tile");
    // Both tile members start at 0, outside the allowed 4..200, so 0 means "not given" to Apply.
    // The parser refuses the two options together.
    auto* count = app->add_option("--tile-count", m_nTileCount, "Fine tuning: number of tiles (4..200; default 20)")
                      ->check(CLI::Range(4, 200));
    app->add_option("--tile-size", m_nTileSize, "Fine tuning: tile size in pixels (4..200)")
        ->check(CLI::Range(4, 200))->excludes(count);
    app->add_option("--search-range", m_nSearchRange, "Alignment search range (1..100)")
        ->check(CLI::Range(1, 100))->capture_default_str();
    app->add_option("--low-res-size", m_nLowResSize, "Alignment: size of the coarsest copies (2..128)")
        ->check(CLI::Range(2, 128))->capture_default_str();
    app->add_option("--min-overlap", m_nMinOverlap, "Smallest overlap of neighbours in percent (1..100)")
        ->check(CLI::Range(1, 100))->capture_default_str();
    app->add_option("--max-overlap", m_nMaxOverlap, "Largest overlap of neighbours in percent (1..100)")
        ->check(CLI::Range(1, 100))->capture_default_str();
    app->add_flag("--center-weighted", m_bCenterWeighted, "Centre-weighted alignment");
    app->add_flag("--16bit", m_b16Bit, "Keep 16 bits per channel (45-bit pixels)");
    app->add_option("--trim-edges", m_trimEdges,
                    "Trim every photograph by L,R,T,B pixels (-100..100 each); default: use them as they are")
        ->delimiter(',')->expected(4)->check(CLI::Range(-100, 100));
    app->add_flag("--keep-in-memory", m_bKeepInMemory, "Keep all images in memory (no swap files)");
    CDamagedInputs::Register(app, m_bAcceptDamaged);
}

std::string CStitchOptions::Problem() const {
    // Equal limits pass: 30 and 30 ask for an overlap of exactly 30 percent.
    if (m_nMinOverlap > m_nMaxOverlap)
        return "--min-overlap " + std::to_string(m_nMinOverlap) + " is more than --max-overlap " +
               std::to_string(m_nMaxOverlap);
    // The empty test comes first, since the indexes need the four values of a given --crop. Equal
    // edges are refused as well: 10,20,10,400 would be 0 pixels wide.
    if (!m_crop.empty() && (m_crop[2] <= m_crop[0] || m_crop[3] <= m_crop[1]))
        return "--crop " + std::to_string(m_crop[0]) + "," + std::to_string(m_crop[1]) + "," +
               std::to_string(m_crop[2]) + "," + std::to_string(m_crop[3]) +
               ": the right edge must lie right of the left one and the bottom below the top";
    return "";
}

void CStitchOptions::ApplyPixelDepth(CPanoramaDoc* pDoc) const {
    // The first import chose the depth from the first photograph's file;
    // --16bit then asks for 45-bit pixels as Project properties would.
    if (!m_b16Bit || pDoc->m_bUse45BitPixels) return;
    // The confirm call takes no arguments, so the request travels in the document and has to be
    // filled in first.
    pDoc->m_bNew45BitPixels = true;
    pDoc->m_bNewColorToolDisabled = false;
    pDoc->OnProjectPropertiesConfirmed();
}

// Counts occurrences on the command line, so naming the default value explicitly still counts as
// named. Before Register the pointer is null and the answer is false.
bool CStitchOptions::NamesFocal() const { return m_pFocalOption && m_pFocalOption->count() > 0; }
bool CStitchOptions::NamesFilm() const { return m_pFilmOption && m_pFilmOption->count() > 0; }

void CStitchOptions::Apply(CPanoramaDoc* pDoc) const {
    // A lens named here is the user's: the import does not replace it.
    if (NamesFocal() || NamesFilm()) {
        // Either option sets the whole lens, and the one not given contributes its default. The
        // text has passed CheckFilm or comes from the constructor; %*c skips the x without storing
        // it, so "36x24" yields 36 and 24.
        std::sscanf(m_strFilmMm.c_str(), "%d%*c%d", &pDoc->m_nFilmWidth, &pDoc->m_nFilmHeight);
        pDoc->m_dFocalLength = m_dFocalMm;
        pDoc->m_bLensSetByUser = true;
    }
    pDoc->m_nFilmPlane = m_bCurved ? 1 : 0;
    pDoc->m_bAutoExposure = m_bAutoExposure;
    pDoc->m_bAutoFineTune = m_bFineTune;
    // m_nTiles holds a size in pixels in mode 1 and a number of tiles in mode 0, so mode and value
    // must change together. With neither option given, the project keeps its own tile settings.
    if (m_nTileSize > 0) {
        pDoc->m_nTileMode = 1;
        pDoc->m_nTiles = m_nTileSize;
    } else if (m_nTileCount > 0) {
        pDoc->m_nTileMode = 0;
        pDoc->m_nTiles = m_nTileCount;
    }
    pDoc->m_nSearchRange = m_nSearchRange;
    pDoc->m_nLowResSize = m_nLowResSize;
    pDoc->m_nMinOverlap = m_nMinOverlap;
    pDoc->m_nMaxOverlap = m_nMaxOverlap;
    pDoc->m_bCenterWeighted = m_bCenterWeighted;
    pDoc->m_bDiscardImages = !m_bKeepInMemory;
    // The order here is left, right, top, bottom, unlike the left, top, right, bottom of m_crop.
    if (HasTrimEdges()) {
        pDoc->m_nTrimLeft = m_trimEdges[0];
        pDoc->m_nTrimRight = m_trimEdges[1];
        pDoc->m_nTrimTop = m_trimEdges[2];
        pDoc->m_nTrimBottom = m_trimEdges[3];
    }
    // Comes last so that it runs on the settings copied above.
    pDoc->RecomputeBackground();
}
