#pragma once
#include <string>

#include "cli/CCommand.h"
#include "cli/CStitchOptions.h"

class CImage;
class CPanoramaDoc;
class CPanoramaImage;

// stitch IMAGE... -o OUT: imports the photographs, trims them (as they are,
// or by the given edges), stitches them in the order given and writes the
// panorama (or a crop of it); optionally saves the project and a report.
// focal IMAGE... --focal-mm GUESS: the same stitch, then the focal-length
// estimate of the panorama.
class CStitchCommand : public CCommand {
public:
    explicit CStitchCommand(bool bFocal) : m_bFocal(bFocal) {}
    void Register(CLI::App& app) override;
    int Run(CTerminalHost& host) override;

private:
    int Stitch(CTerminalHost& host, CPanoramaDoc* pDoc, const std::string& projectPath);
    bool CheckFiles() const;
    int Finish(CPanoramaDoc* pDoc, CPanoramaImage* pPanorama, const std::string& projectPath);
    int PrintFocalLength(CPanoramaDoc* pDoc, CPanoramaImage* pPanorama) const;
    // The image to write (the panorama, cropped, enhanced, resized as asked);
    // null with the exit status after a message.
    CImage* MakeResult(CPanoramaDoc* pDoc, CPanoramaImage* pPanorama, int& status) const;
    std::string ReportText(CPanoramaImage* pPanorama) const;

    bool m_bFocal;
    bool m_bJson = false;
    bool m_bCommitted = false;   // the outputs are (being) renamed into place
    CStitchOptions m_options;
};
