/*
 * Turns a topic number into the address of a help page and hands it to the caller's opener. SetUp
 * has to run first, since it stores the map's path and the address base that the later calls
 * share. Show then looks up the page name in the map, builds the address through Open and falls
 * back to the index. The map is read again on each lookup, so none of its lines are kept in
 * memory.
 */
#include "app/CHelpSystem.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_mode != 0;
}

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One line of the map: its name and number; false when the number cannot be read.
bool ParseLine(const char* line, std::string& name, unsigned& number) {
    const char* p = line;
    while (*p && std::isspace(static_cast<unsigned char>(*p))) p++;
    const char* end = p + std::strcspn(p, " \t\n\r");
    name.assign(p, end);
    const char* rest = end;
    while (*rest && std::isspace(static_cast<unsigned char>(*rest))) rest++;
    // The number is read as hexadecimal, with or without 0x, so a line ending in 68 matches topic
    // 104. FindTopic looks at the number only after this succeeds.
    return !name.empty() && std::sscanf(rest, "%x", &number) == 1;
}

}  // namespace

void CHelpSystem::SetUp(const std::vector<std::string>& folders, const std::string& onlineBase) {
    // Both are cleared first, so that a search that finds no map leaves them empty, which Show and
    // Open take as no help.
    m_strHelpMap.clear();
    m_strHelpBase.clear();
    for (const std::string& folder : folders) {
        const std::string map = folder + "/" + kMapName;
        if (FILE* f = std::fopen(map.c_str(), "r")) {
            std::fclose(f);
            m_strHelpMap = map;
            const std::string pages = folder + "/help";
            // Linux paths are absolute: "file://" + "/usr/..." is a file address.
            m_strHelpBase = Exists(pages) ? "file://" + pages + "/" : onlineBase;
            return;
        }
    }
}

std::string CHelpSystem::FindTopic(unsigned topic) const {
    FILE* f = m_strHelpMap.empty() ? nullptr : std::fopen(m_strHelpMap.c_str(), "r");
    if (!f) return "";
    char line[1000];
    std::string name, found;
    unsigned number = 0;
    while (std::fgets(line, sizeof line, f))
        if (ParseLine(line, name, number) && number == topic) {
            found = name;
            break;
        }
    std::fclose(f);
    return found;
}

bool CHelpSystem::Open(const std::string& page, const COpener& open) const {
    const std::string url = m_strHelpBase + page;
    if (m_strHelpBase.empty()) return false;
    if (url.rfind("file://", 0) == 0 && !Exists(url.substr(7))) return false;
    return open(url);
}

bool CHelpSystem::Show(unsigned topic, const COpener& open) const {
    if (m_strHelpMap.empty()) return false;
    const std::string name = FindTopic(topic);
    // The index is tried when the name is unknown, when its page is missing and also when the
    // opener fails, so open may be called twice for one request.
    if (!name.empty() && Open(Lower(name) + ".html", open)) return true;
    return Open("index.html", open);
}

unsigned CHelpSystem::TopicForMode(int mode) {
    // Modes: none, view, imported, trim with the cropping rectangle, trim by
    // corners, trim with the fixed rectangle, panorama, seam, enhance, crop.
    static const unsigned topics[] = {kDefaultTopic, kDefaultTopic, kDefaultTopic, 104, 98430,
                                      98431,         98335,         106,           98377, 98321};
    // Mode 6 gives 98335; a negative mode or one past the end of the table gives the default.
    return mode >= 0 && mode < int(std::size(topics)) ? topics[mode] : kDefaultTopic;
}
