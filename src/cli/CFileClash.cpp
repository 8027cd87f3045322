/*
 * Detects an output that would overwrite an input or another output. Each path is turned into an
 * identity string when it is added, and Find compares only these strings. All files must therefore
 * be added before Find is called, and before the command creates any of them, since a file's
 * identity changes once it exists.
 */
#include "cli/CFileClash.h"

#include <sys/stat.h>

#include <filesystem>

#include "image/CImage.h"
#include "project/CPanoramaDoc.h"

namespace fs = std::filesystem;

std::string CFileClash::Identity(const std::string& path) {
    struct stat st;
    // stat follows links, so a link yields the numbers of its target. The prefixes keep an
    // existing file from ever matching one that does not exist.
    if (::stat(path.c_str(), &st) == 0)
        return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    std::error_code ec;
    // Resolves the part of the path that exists, so a new file named through a linked folder
    // equals the same one named through the real folder. On an error only the text is tidied:
    // /a/b/../c.tif becomes /a/c.tif.
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return "path " + (ec ? fs::absolute(path, ec).lexically_normal() : resolved).string();
}

std::vector<std::string> CFileClash::Candidates(const std::string& recorded, const std::string& projectDir) {
    size_t slash = recorded.find_last_of("/\\");
    // Recorded as C:\photos\a.jpg in a project in /home/p, the file is looked for as /home/p/a.jpg
    // and then as recorded.
    std::string name = slash == std::string::npos ? recorded : recorded.substr(slash + 1);
    std::vector<std::string> paths;
    if (!projectDir.empty()) paths.push_back((fs::path(projectDir) / name).string());
    paths.push_back(recorded);
    return paths;
}

void CFileClash::AddProjectFiles(const CPanoramaDoc& doc) {
    for (const CImage* p : doc.m_allImages) {
        if (p->m_strPixelFile.empty()) continue;
        const char* words = p->m_strName == "imported" ? "the photograph " : "the pixel file ";
        // Each candidate that exists is added, not just the first, so an output may replace
        // neither. A path that cannot be examined counts as absent.
        for (const std::string& path : Candidates(p->m_strPixelFile, doc.m_strProjectDir)) {
            std::error_code ec;
            if (fs::exists(path, ec)) AddInput(words + path, path);
        }
    }
}

void CFileClash::AddInput(const std::string& words, const std::string& path) {
    m_inputs.push_back({words, Identity(path)});
}

void CFileClash::AddOutput(const std::string& words, const std::string& path) {
    m_outputs.push_back({words, Identity(path)});
}

std::string CFileClash::Find() const {
    for (size_t i = 0; i < m_outputs.size(); i++) {
        const File& out = m_outputs[i];
        for (const File& in : m_inputs)
            if (in.identity == out.identity) return out.words + ": the same file as " + in.words;
        // Looking only at earlier outputs compares each pair once and never an output with itself.
        for (size_t j = 0; j < i; j++)
            if (m_outputs[j].identity == out.identity) return out.words + ": the same file as " + m_outputs[j].words;
    }
    return "";
}
