#pragma once
#include <string>

#include "cli/CCommand.h"
#include "cli/CStitchOptions.h"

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
    int Finish(CPanoramaDoc* pDoc, CPanoramaImage* pPanorama, const std::string& projectPath);
    bool WriteReport(CPanoramaImage* pPanorama) const;

    bool m_bFocal;
    bool m_bJson = false;
    CStitchOptions m_options;
};
