#pragma once
#include <string>
#include <utility>
#include <vector>

class CPanoramaDoc;

// The files one command reads and writes, each with the words that name it
// in a message ("the photograph a.jpg", "-o pano.tif"): an output must be
// neither an input nor another output. Files are compared by device and
// inode where they exist, so that a link and its target count as one file.
class CFileClash {
public:
    void AddInput(const std::string& words, const std::string& path);
    void AddOutput(const std::string& words, const std::string& path);
    // Every existing file an image of the project may read its pixels from.
    void AddProjectFiles(const CPanoramaDoc& doc);
    // "OUTPUT: the same file as INPUT" for the first clash; "" when none.
    std::string Find() const;

    // What identifies the file at path: device and inode of an existing
    // file, else its absolute path with every link resolved.
    static std::string Identity(const std::string& path);
    // Where the engine looks first and second for a recorded pixel file:
    // the project folder, then the path as recorded (the name is what
    // follows the last separator of either kind, as projects made on
    // Windows record them).
    static std::vector<std::string> Candidates(const std::string& recorded, const std::string& projectDir);

private:
    struct File {
        std::string words, identity;
    };
    std::vector<File> m_inputs, m_outputs;
};
