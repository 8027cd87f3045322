/*
 * Keeps paths in a vector whose front is the newest; insertion goes through Add, which keeps
 * entries unique and the length within kSize.
 */
#include "app/CRecentFileList.h"

#include <algorithm>

CRecentFileList::CRecentFileList(std::vector<std::string> entries) {
    // Walks from oldest to newest because Add inserts at the front; this restores the given order.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (!it->empty()) Add(*it);
}

void CRecentFileList::Add(const std::string& path) {
    Remove(path);
    m_entries.insert(m_entries.begin(), path);
    if (m_entries.size() > size_t(kSize)) m_entries.resize(kSize);
}

void CRecentFileList::Remove(const std::string& path) {
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), path), m_entries.end());
}

std::string CRecentFileList::MenuText(int i, size_t maxChars) const {
    std::string path = m_entries.at(size_t(i));
    // Keep the first folder and the file name; drop folders after the first
    // until it fits.
    const size_t first = path.find('/', 1);
    // The tail starts at this slash, so the file name is kept whole even if the result stays too
    // long.
    const size_t name = path.rfind('/');
    if (path.size() > maxChars && first != std::string::npos && name > first) {
        const std::string head = path.substr(0, first + 1), tail = path.substr(name);
        std::string middle = path.substr(first + 1, name - first - 1);
        // The 4 counts ".../". With maxChars 18, "/data/aa/bb/cc/p.pto" needs 24, then 21 without
        // "aa", then 18 without "bb", giving "/data/.../cc/p.pto".
        while (head.size() + 4 + middle.size() + tail.size() > maxChars && !middle.empty()) {
            const size_t slash = middle.find('/');
            middle = slash == std::string::npos ? "" : middle.substr(slash + 1);
        }
        path = head + "..." + (middle.empty() ? "" : "/" + middle) + tail;
    }
    // A "&" in the path is shown, not taken as the mnemonic.
    std::string shown;
    for (char c : path) shown += c == '&' ? std::string("&&") : std::string(1, c);
    return "&" + std::to_string(i + 1) + " " + shown;
}
