/*
 * Writes and reads the document record: a header with magic and version, the colour correction,
 * the imported and working lists, then the settings in a fixed order. Reading accepts older
 * versions by giving defaults to fields they lack, and clamps the settings before use. New images
 * are gathered and checked in local lists before the old ones are deleted. The correction and the
 * settings are read straight into the members, however, so a caller that wants to survive a failed
 * read must take a snapshot first.
 */
#include <algorithm>
#include <cmath>

#include "image/CImage.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"
#include "project/CPanoramaDoc.h"
#include "project/CProjectFile.h"

// The document record of the project file.

namespace {
// Stands in for the kernel in files before version 6 and equals the initial value of m_dKernel.
// The weights add up to 1: 2.0 - 4 * 0.104 - 4 * 0.146.
const double kDefaultKernel[5][5] = {{0, 0, 0, 0, 0},
                                     {0, -0.104, -0.146, -0.104, 0},
                                     {0, -0.146, 2.0, -0.146, 0},
                                     {0, -0.104, -0.146, -0.104, 0},
                                     {0, 0, 0, 0, 0}};

// Reads exactly 32 bits, matching the int32_t casts in WriteSettings, and returns the value so
// that it fits into the version conditionals.
int ReadInt(CArchive& ar) {
    int32_t n;
    ar >> n;
    return n;
}

double ReadDouble(CArchive& ar) {
    double d;
    ar >> d;
    return d;
}

void Clamp(int& v, int lo, int hi) { v = std::clamp(v, lo, hi); }
// NaN counts as out of range.
void Clamp(double& v, double lo, double hi) {
    // Written as a negated test because every comparison with NaN is false; NaN therefore becomes
    // lo.
    if (!(v >= lo)) v = lo;
    if (!(v <= hi)) v = hi;
}
}  // namespace

void CPanoramaDoc::Serialize(CArchive& ar) {
    ar.m_pDocument = this;
    m_fileCounters.clear();
    m_pendingRenames.clear();
    if (ar.IsStoring()) {
        ar << CProjectFile::kMagic << CProjectFile::kVersion;
        WriteRecord(ar);
        // The commit waits until the project file itself is in place
        // (OnSaveDocument): until then the previous save stays usable.
        return;
    }

    // Kept so that a file without a header can be read again from its first byte after the magic
    // test has used up four.
    size_t start = ar.GetPosition();
    uint32_t magic = 0, version = 1;
    if (ar.Remaining() >= 4) ar >> magic;
    if (magic == CProjectFile::kMagic) {
        ar >> version;
        if (version > CProjectFile::kVersion) throw CArchiveException(CProjectFile::kNewerVersion);
        if (version < 1) throw CArchiveException("Version 0 is not a project version");
    } else {
        ar.Seek(start);   // a first version file: no header
        version = 1;
    }
    // Must be set before ReadRecord, which hands it to ReadSettings to choose the fields.
    m_nFileVersion = static_cast<int>(version);
    if (!m_strArchivePath.empty()) m_strProjectDir = CGeneratedFiles::Folder(m_strArchivePath);

    CImageList imported, working;
    ReadRecord(ar, imported, working);
    // Receives the images that are reachable as sources but stand in neither list.
    CImageList unowned;
    CProjectFile::CheckGraph(ar, imported, working, unowned);

    // Nothing before this point touches the old images, so an exception from ReadRecord or
    // CheckGraph leaves them in their lists.
    DeleteAllImages();
    m_importedImages = imported;
    m_workingImages = working;
    for (CImageList* l : {&m_importedImages, &m_workingImages}) {
        for (CImage* p : *l) {
            p->SetDocument(this);
            p->SetCorrection(&m_colorCorrection);
            if (std::find(m_allImages.begin(), m_allImages.end(), p) == m_allImages.end()) m_allImages.push_back(p);
        }
    }
    // Images only reachable as sources belong to the document too.
    for (CImage* p : unowned) m_allImages.push_back(p);
    // Reading the correction's record rebuilds its tables.
    if (!m_colorCorrection.HasTables()) m_colorCorrection.BuildTables();
    // Needs both the correction and the settings that were just read.
    RecomputeBackground();
    UpdateAllViews(nullptr, 0, nullptr);
    CommitSavedFiles(m_strArchivePath);
}

// ReadRecord must follow the same order, as the fields carry no names or tags here.
void CPanoramaDoc::WriteRecord(CArchive& ar) {
    m_colorCorrection.Serialize(ar);
    ar.WriteObjectList(m_importedImages);
    ar.WriteObjectList(m_workingImages);
    WriteSettings(ar);
}

void CPanoramaDoc::ReadRecord(CArchive& ar, CImageList& imported, CImageList& working) {
    m_colorCorrection.Serialize(ar);
    ar.ReadObjectList(imported, RUNTIME_CLASS(CImage));
    ar.ReadObjectList(working, RUNTIME_CLASS(CImage));
    // Serialize calls methods on every entry later, so a null is refused while the old project is
    // still in place.
    for (CImageList* l : {&imported, &working})
        for (CImage* p : *l)
            if (!p) throw CArchiveException("An image list holds a null entry");
    ReadSettings(ar, m_nFileVersion);
}

// Fields 4 to 64 of the document record.
void CPanoramaDoc::WriteSettings(CArchive& ar) {
    ar.WriteFlag(m_bDiscardImages);
    ar.WriteFlag(m_bUse45BitPixels);
    ar.WriteFlag(m_bColorToolDisabled);
    // A project opened from an archive thus starts with auto-save off.
    ar.WriteFlag(m_bAutoSave && !m_bArchiving);
    ar.WriteFlag(m_bCopyImported);
    for (bool b : m_bProjectSave) ar.WriteFlag(b);
    for (bool b : m_bArchiveSave) ar.WriteFlag(b);
    ar << int32_t(m_nFilmHeight) << int32_t(m_nFilmWidth);
    ar.WriteFlag(m_bTrimFlagA);
    ar << int32_t(m_ptTrim.y) << int32_t(m_ptTrim.x);
    ar << int32_t(m_nTrimHeight) << int32_t(m_nTrimWidth);
    ar.WriteFlag(m_bTrimFlagB);
    ar << int32_t(m_nTrimTool);
    ar << int32_t(m_nTrimBottom) << int32_t(m_nTrimLeft) << int32_t(m_nTrimRight) << int32_t(m_nTrimTop);
    ar << m_dFocalLength;
    ar << int32_t(m_nFilmPlane);
    ar << m_dMaxStep << m_dMinStep;
    ar << int32_t(m_nReserved) << int32_t(m_nLowResSize) << int32_t(m_nSearchRange);
    ar << int32_t(m_nMinOverlap) << int32_t(m_nMaxOverlap);
    ar << int32_t(m_nTileMode) << int32_t(m_nTiles);
    ar.WriteFlag(m_bAutoExposure);
    ar.WriteFlag(m_bAutoFineTune);
    ar.WriteFlag(m_bCenterWeighted);
    ar << int32_t(m_nGridSpacing);
    ar << int32_t(m_nResizeHeight) << int32_t(m_nResizeWidth) << int32_t(m_nResizeAspect);
    for (bool b : {m_bFilterHSym, m_bFilterVSym, m_bFilterCircular, m_bFilterSeparable, m_bFilterNormalize})
        ar.WriteFlag(b);
    ar << int32_t(m_nFilterType) << m_dFilterAmount;
    for (auto& row : m_dKernel)
        for (double d : row) ar << d;
    ar << m_strNotes << int32_t(m_nNotesWidth) << int32_t(m_nNotesHeight);
}

// v is the version of the file being read. A field that v lacks gets its default without consuming
// any bytes; one wrong limit would shift every field after it. A version 5 file, for example, has
// the notes but neither tile mode nor filter, so these become 1 and the default kernel.
void CPanoramaDoc::ReadSettings(CArchive& ar, int v) {
    m_bDiscardImages = v >= 4 ? ar.ReadFlag() : true;
    m_bUse45BitPixels = ar.ReadFlag();
    m_bColorToolDisabled = ar.ReadFlag();
    // The two flags do exist in old files and had to be read to keep the position; just their
    // values are replaced.
    if (v < 4) {   // meaningless before version 4
        m_bUse45BitPixels = true;
        m_bColorToolDisabled = false;
    }
    if (v >= 3) {
        m_bAutoSave = ar.ReadFlag();
        m_bCopyImported = ar.ReadFlag();
        for (bool& b : m_bProjectSave) b = ar.ReadFlag();
        for (bool& b : m_bArchiveSave) b = ar.ReadFlag();
    } else {
        m_bAutoSave = false;
        m_bCopyImported = true;
        for (int i = 0; i < 7; i++) {
            m_bProjectSave[i] = true;
            // Only the last kind, the thumbnail, is saved in archives by default, as in a new
            // project.
            m_bArchiveSave[i] = i == 6;
        }
    }
    m_nFilmHeight = ReadInt(ar);
    m_nFilmWidth = ReadInt(ar);
    m_bTrimFlagA = ar.ReadFlag();
    m_ptTrim.y = v >= 9 ? ReadInt(ar) : 0;
    m_ptTrim.x = v >= 9 ? ReadInt(ar) : 0;
    m_nTrimHeight = ReadInt(ar);
    m_nTrimWidth = ReadInt(ar);
    m_bTrimFlagB = ar.ReadFlag();
    m_nTrimTool = ReadInt(ar);
    m_nTrimBottom = ReadInt(ar);
    m_nTrimLeft = ReadInt(ar);
    m_nTrimRight = ReadInt(ar);
    m_nTrimTop = ReadInt(ar);
    m_dFocalLength = ReadDouble(ar);
    m_nFilmPlane = v >= 10 ? ReadInt(ar) : 0;
    m_dMaxStep = ReadDouble(ar);
    m_dMinStep = ReadDouble(ar);
    m_nReserved = ReadInt(ar);
    m_nLowResSize = ReadInt(ar);
    m_nSearchRange = ReadInt(ar);
    m_nMinOverlap = v >= 12 ? ReadInt(ar) : 10;
    m_nMaxOverlap = v >= 12 ? ReadInt(ar) : 90;
    // Older files get 1 here, although a new project starts with 0.
    m_nTileMode = v >= 6 ? ReadInt(ar) : 1;
    m_nTiles = ReadInt(ar);
    m_bAutoExposure = ar.ReadFlag();
    m_bAutoFineTune = ar.ReadFlag();
    m_bCenterWeighted = ar.ReadFlag();
    m_nGridSpacing = v >= 2 ? ReadInt(ar) : 10;
    m_nResizeHeight = v >= 2 ? ReadInt(ar) : 100;
    m_nResizeWidth = v >= 2 ? ReadInt(ar) : 100;
    m_nResizeAspect = v >= 2 ? ReadInt(ar) : 1;
    if (v >= 6) {
        m_bFilterHSym = ar.ReadFlag();
        m_bFilterVSym = ar.ReadFlag();
        m_bFilterCircular = ar.ReadFlag();
        m_bFilterSeparable = ar.ReadFlag();
        m_bFilterNormalize = ar.ReadFlag();
        m_nFilterType = ReadInt(ar);
        m_dFilterAmount = ReadDouble(ar);
        for (auto& row : m_dKernel)
            for (double& d : row) d = ReadDouble(ar);
    } else {
        m_bFilterHSym = m_bFilterVSym = m_bFilterCircular = m_bFilterNormalize = true;
        m_bFilterSeparable = false;
        m_nFilterType = 2;
        m_dFilterAmount = 1.0;
        // The rows lie one after another in memory, so the 25 values are copied as a single run.
        std::copy(&kDefaultKernel[0][0], &kDefaultKernel[0][0] + 25, &m_dKernel[0][0]);
    }
    if (v >= 3) {
        ar >> m_strNotes;
        m_nNotesWidth = ReadInt(ar);
        m_nNotesHeight = ReadInt(ar);
    } else {
        m_strNotes.clear();
        m_nNotesWidth = 400;
        m_nNotesHeight = 300;
    }
    // The pending values start equal to the active ones; otherwise confirming unchanged project
    // properties would recompute every image.
    m_bNew45BitPixels = m_bUse45BitPixels;
    m_bNewColorToolDisabled = m_bColorToolDisabled;
    ClampSettings();
}

// The editing dialogs never store a value outside these ranges; a file that
// holds one (damaged or hand-made) would otherwise reach divisions and loops
// that rely on them.
void CPanoramaDoc::ClampSettings() {
    Clamp(m_nFilmHeight, 1, 1000);
    Clamp(m_nFilmWidth, 1, 1000);
    Clamp(m_nTrimHeight, 0, 10000);
    Clamp(m_nTrimWidth, 0, 10000);
    Clamp(m_nTrimTool, 0, 4);
    for (int* p : {&m_nTrimBottom, &m_nTrimLeft, &m_nTrimRight, &m_nTrimTop}) Clamp(*p, -100, 100);
    Clamp(m_dFocalLength, 1, 1000);
    Clamp(m_nFilmPlane, 0, 1);
    // The two step ranges meet at 1, so the smallest step can never exceed the largest.
    Clamp(m_dMaxStep, 1, 100);
    Clamp(m_dMinStep, 0.01, 1);
    Clamp(m_nLowResSize, 2, 128);
    Clamp(m_nSearchRange, 1, 100);
    Clamp(m_nMinOverlap, 1, 100);
    Clamp(m_nMaxOverlap, 1, 100);
    Clamp(m_nTileMode, 0, 1);
    Clamp(m_nTiles, 4, 200);
    Clamp(m_nGridSpacing, 1, 10000);
    Clamp(m_nFilterType, 0, 2);
}

// Uses the file's own writer on a memory archive. Archiving is switched off meanwhile, because
// WriteSettings would otherwise record auto-save as off and restoring would lose it.
std::vector<uint8_t> CPanoramaDoc::SnapshotSettings() {
    CArchive ar(CArchive::store);
    bool bArchiving = m_bArchiving;
    m_bArchiving = false;
    WriteSettings(ar);
    m_bArchiving = bArchiving;
    return ar.GetBuffer();
}

void CPanoramaDoc::RestoreSettings(const std::vector<uint8_t>& snapshot) {
    CArchive ar(CArchive::load, snapshot);
    // The snapshot holds no version, and WriteSettings always writes the current layout, so the
    // current version is passed. Pending property values are reset to the restored ones as well.
    ReadSettings(ar, CProjectFile::kVersion);
}
