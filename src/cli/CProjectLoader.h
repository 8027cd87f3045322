#pragma once
#include <string>

class CPanoramaDoc;

// Opens a project file for a subcommand; the engine has already shown why
// when it cannot (on stderr), this adds the one-line summary.
class CProjectLoader {
public:
    static bool Open(CPanoramaDoc& doc, const std::string& path);
};
