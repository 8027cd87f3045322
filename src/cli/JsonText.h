#pragma once
#include <nlohmann/json.hpp>
#include <string>

// JSON as the tool prints it. A file name on Linux may hold any bytes, and
// projects keep them as they are: bytes that are not UTF-8 print as U+FFFD
// instead of making the whole answer fail.
inline std::string JsonText(const nlohmann::json& value, int indent = -1) {
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}
