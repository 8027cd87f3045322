#pragma once
#include <stdexcept>
#include <string>

// Thrown only inside the archive layer (a truncated or malformed file, an
// unknown class, a reference of the wrong kind). The document reader catches
// it and reports that the project could not be opened.
class CArchiveException : public std::runtime_error {
public:
    explicit CArchiveException(const std::string& message) : std::runtime_error(message) {}
};
