#pragma once
#include <string>
#include <vector>

// The recently used projects, newest first, at most four. Opening or
// saving a project puts it at the top (once); an entry that fails to open
// is removed. The desktop application keeps the list in its settings.
class CRecentFileList {
public:
    static constexpr int kSize = 4;

    explicit CRecentFileList(std::vector<std::string> entries = {});

    void Add(const std::string& path);
    void Remove(const std::string& path);
    const std::vector<std::string>& GetEntries() const { return m_entries; }

    // The menu text of entry i: "&1 " and the path, its middle folders
    // shortened to "..." when the path is longer than maxChars.
    std::string MenuText(int i, size_t maxChars = 40) const;

private:
    std::vector<std::string> m_entries;
};
