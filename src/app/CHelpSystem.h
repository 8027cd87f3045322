#pragma once
#include <functional>
#include <string>
#include <vector>

// Where the help pages live and how a help topic becomes a page. The help
// map ("vistaloom.hm": one topic per line, its name, then its number in
// hexadecimal) and the "help" folder of HTML pages beside it are looked for
// in a list of folders (the program's own first, then the installed data
// folder); the first folder with a map wins. A topic opens the page named
// after it in lower case, an unknown topic or a missing page the index.
class CHelpSystem {
public:
    static constexpr const char* kMapName = "vistaloom.hm";
    static constexpr const char* kNoHelpMessage =
        "No help file found -- contact Vistaloom for an updated help file.";
    // The topic of the application itself (no line of the map names it, so
    // it opens the index).
    static constexpr unsigned kDefaultTopic = 0;
    // Topics of the tasks (the map names their pages). The trimming,
    // stitching, seam, enhance and crop topics are those of the project
    // window's modes.
    static constexpr unsigned kImport = 0x18002, kTrimCropRect = 104, kTrimCorners = 98430,
                              kTrimFixedRect = 98431, kStitch = 98335, kSeam = 106, kEnhance = 98377,
                              kCrop = 98321, kResize = 0x1804A, kColour = 0x18060, kHistogram = 0x18061,
                              kSettings = 0x18070, kPrint = 0x1E107;

    // Fixes the map and the base for the run. onlineBase, used when a map
    // has no help folder beside it, is the address that page names are
    // appended to ("" when there is no online help).
    void SetUp(const std::vector<std::string>& folders, const std::string& onlineBase = "");

    const std::string& GetMap() const { return m_strHelpMap; }    // "" when none
    const std::string& GetBase() const { return m_strHelpBase; }  // "file:///.../help/" or online or ""

    // Opens the topic's page through open (false: it could not be opened).
    // A "file:" page that does not exist is not handed to open, since a
    // desktop's opener reports success for missing files. False when no
    // page could be opened: the caller shows kNoHelpMessage.
    using COpener = std::function<bool(const std::string& url)>;
    bool Show(unsigned topic, const COpener& open) const;

    // The page name the map gives a topic ("" when it lists none).
    std::string FindTopic(unsigned topic) const;

    // The topic of a project window's mode (0 to 9), kDefaultTopic for the
    // modes that have none of their own.
    static unsigned TopicForMode(int mode);

private:
    bool Open(const std::string& page, const COpener& open) const;

    std::string m_strHelpMap;
    std::string m_strHelpBase;
};
