#pragma once
#include <string>
#include <vector>

namespace CLI { class App; class Option; }
class CPanoramaDoc;

// The project settings a stitch can be given on the command line; each
// defaults to the setting of a new project.
class CStitchOptions {
public:
    CStitchOptions();
    void Register(CLI::App* pApp, bool bWithOutput);
    // What is wrong with the options taken together; "" when nothing.
    std::string Problem() const;
    // Copies the options into the project's settings.
    void Apply(CPanoramaDoc* pDoc) const;
    // After the import: the pixel depth asked for.
    void ApplyPixelDepth(CPanoramaDoc* pDoc) const;
    bool HasTrimEdges() const { return !m_trimEdges.empty(); }
    // --focal-mm or --film-mm was given (else the photographs' EXIF decides).
    bool NamesFocal() const;
    bool NamesFilm() const;

    std::vector<std::string> m_images;
    std::string m_strOutput, m_strProject, m_strReport;
    double m_dFocalMm;
    std::string m_strFilmMm;          // "WxH"
    bool m_bCurved = false;
    bool m_bAutoExposure;
    bool m_bFineTune;
    int m_nTileCount = 0, m_nTileSize = 0;
    int m_nSearchRange, m_nLowResSize, m_nMinOverlap, m_nMaxOverlap;
    bool m_bCenterWeighted;
    bool m_b16Bit = false;
    std::vector<int> m_trimEdges;     // left, right, top, bottom
    std::vector<int> m_crop;          // left, top, right, bottom
    // Crop edges lie within this many pixels of the origin, so that no size
    // made from them can overflow.
    static constexpr int kMaxCrop = 1000000;
    bool m_bEnhance = false;
    std::string m_strResize;          // "WxH"
    bool m_bImproveQuality = false;
    bool m_bKeepInMemory = false;
    bool m_bAcceptDamaged = false;
    int m_nFilmWidth, m_nFilmHeight;
    CLI::Option* m_pFocalOption = nullptr;
    CLI::Option* m_pFilmOption = nullptr;
};
