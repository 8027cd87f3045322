#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "imageops/CColorCorrection.h"
#include "platform/CDocument.h"
#include "platform/CHost.h"
#include "project/CGeneratedFiles.h"
#include "project/CProjectLock.h"

class CImage;
class CPanoramaImage;
class CArchive;

using CImageList = std::vector<CImage*>;

// The project: owns every image, keeps them in ordered lists, holds the
// settings of the whole workflow and the colour correction. The members are
// the project's data record, read and written directly by the parts of the
// engine that use them.
class CPanoramaDoc : public CDocument {
    DECLARE_SERIAL(CPanoramaDoc)
public:
    CPanoramaDoc();
    ~CPanoramaDoc() override;

    // Document behaviour.
    void Serialize(CArchive& ar) override;
    void Describe(CFieldWriter& writer) const override;
    bool IsModified() override;
    void SetModifiedFlag(bool bModified = true) override;
    bool OnNewDocument() override;
    bool OnOpenDocument(const std::string& path) override;
    bool OnSaveDocument(const std::string& path) override;

    virtual CPanoramaImage* Stitch(const CImageList& selection);
    virtual bool ArchiveSavesPixels(const CImage* pImage) const;
    virtual bool ProjectSavesPixels(const CImage* pImage) const;
    virtual void ApplyCorrectionPreview();
    virtual void ApplyCorrection();

    void AddImage(CImage* pImage, CImageList& list);
    void RemoveImage(CImage* pImage);
    void RemoveImages(const CImageList& list);
    void MoveImages(const CImageList& selection, CImage* pBefore, CImageList& list);
    void SetCurrentImage(CImage* pImage) { m_pCurrentImage = pImage; }
    void ImportImages();
    double ComputeFocalLength(double mm, CImage* pImage);
    // m_wBackground from the Negative switch and the 45-bit setting.
    void RecomputeBackground();

    // Project properties confirmed: takes over the pending 45-bit and colour
    // tool values (recomputing every image when either changed), recomputes
    // the background and marks the document modified.
    void OnProjectPropertiesConfirmed();
    // Project notes confirmed: notes, window size and title.
    void SetProjectNotes(const std::string& notes, int width, int height);
    // m_strBaseTitle with the notes appended (line feeds as " - ").
    std::string MakeTitle() const;

    // The three reused file dialogs, as requests to the host.
    CFileDialogRequest GetProjectFileDialog(const std::string& initialName) const;
    CFileDialogRequest GetImportDialog(const std::string& initialName) const;
    CFileDialogRequest GetSaveViewDialog(const std::string& initialName) const;

    // Saving images with the project.
    bool IsThumbnailSource(const CImage* pImage) const;
    static bool IsGeneratedFileName(const std::string& path, const std::string& projectPath);
    // End of every read or write: renames the "$" files, deletes superseded ones.
    void CommitSavedFiles(const std::string& path);
    // Gives the pixel files this save wrote their final names, before the
    // project file takes its own; false (the rest left as they were) when one
    // cannot be renamed.
    bool PlaceSavedFiles();
    // "Save Archive...": asks for a path and writes an archive there.
    bool SaveArchive();
    // Writes an archive to path (images saved by their archive modes).
    bool SaveArchiveTo(const std::string& path);
    // The posted auto-save request: saves a modified project that has a path.
    bool AutoSave();
    // Save As: writes to path and makes it the document's path.
    bool SaveAs(const std::string& path);

    // Image lists and references.
    CImageList m_allImages;
    CImageList m_importedImages;
    CImageList m_workingImages;
    CImage* m_pRecentImported = nullptr;
    CImage* m_pPreviousImported = nullptr;

    CColorCorrection m_colorCorrection;
    uint16_t m_wBackground = 0xffff;

    // Settings (defaults of a new project).
    bool m_bUse45BitPixels = false;
    bool m_bNew45BitPixels = false;
    bool m_bDiscardImages = true;
    bool m_bColorToolDisabled = true;
    bool m_bNewColorToolDisabled = true;
    bool m_bAutoSave = false;
    bool m_bCopyImported = true;
    // Trimmed, warped, stitched, cropped, enhanced, resized, thumbnail.
    bool m_bProjectSave[7] = {true, true, true, true, true, true, true};
    bool m_bArchiveSave[7] = {false, false, false, false, false, false, true};
    int m_nFilmHeight = 36, m_nFilmWidth = 24;
    bool m_bTrimFlagA = true;
    struct { int y = 0, x = 0; } m_ptTrim;
    int m_nTrimHeight = 0, m_nTrimWidth = 0;
    bool m_bTrimFlagB = true;
    int m_nTrimTool = 3;
    int m_nTrimBottom = 10, m_nTrimLeft = 10, m_nTrimRight = 10, m_nTrimTop = 10;
    double m_dFocalLength = 25.25;
    int m_nFilmPlane = 0;
    double m_dMaxStep = 12.8, m_dMinStep = 0.1;
    int m_nReserved = 100;
    int m_nLowResSize = 64;
    int m_nSearchRange = 2;
    int m_nMinOverlap = 10, m_nMaxOverlap = 90;
    int m_nTileMode = 0;
    int m_nTiles = 20;
    bool m_bAutoExposure = true;
    bool m_bAutoFineTune = false;
    bool m_bCenterWeighted = false;
    int m_nGridSpacing = 10;
    int m_nResizeHeight = 100, m_nResizeWidth = 100, m_nResizeAspect = 1;
    bool m_bFilterHSym = true, m_bFilterVSym = true, m_bFilterCircular = true;
    bool m_bFilterSeparable = false, m_bFilterNormalize = true;
    int m_nFilterType = 2;
    double m_dFilterAmount = 1.0;
    double m_dKernel[5][5] = {{0, 0, 0, 0, 0},
                              {0, -0.104, -0.146, -0.104, 0},
                              {0, -0.146, 2.0, -0.146, 0},
                              {0, -0.104, -0.146, -0.104, 0},
                              {0, 0, 0, 0, 0}};
    std::string m_strProjectDir;
    std::string m_strAlternateDir;
    std::string m_strNotes;
    int m_nNotesWidth = 400, m_nNotesHeight = 300;
    int m_nFileVersion = -1;
    bool m_bArchiving = false;
    // Set while a project is only inspected: reading then leaves pixel
    // files alone (no header is read, no moved file is searched for).
    bool m_bInspecting = false;
    std::map<std::string, std::string> m_fileCounters;
    std::vector<std::string> m_pendingRenames;
    std::vector<std::string> m_pendingDeletes;
    std::string m_strBaseTitle;
    CImage* m_pCurrentImage = nullptr;

    // The project file being read or written: generated file names and the
    // commit are made from it.
    std::string m_strArchivePath;
    // What the save in progress changed, so that a failed save can be undone.
    CSaveJournal m_saveJournal;
    // Held while the document is open on a project file (see CProjectLock).
    CProjectLock m_projectLock;
    // Not saved: the user named the focal length or film (the first import
    // then leaves them alone), and the first import took them from EXIF.
    bool m_bLensSetByUser = false;
    bool m_bLensFromExif = false;

    // The settings (not the colour correction) as bytes, to put them back
    // when a project cannot be read.
    std::vector<uint8_t> SnapshotSettings();
    void RestoreSettings(const std::vector<uint8_t>& snapshot);
    // Deletes every owned image and empties the lists.
    void DeleteAllImages();

private:
    void WriteRecord(CArchive& ar);
    void ReadRecord(CArchive& ar, CImageList& imported, CImageList& working);
    void WriteSettings(CArchive& ar);
    void ReadSettings(CArchive& ar, int version);
    void ClampSettings();
};
