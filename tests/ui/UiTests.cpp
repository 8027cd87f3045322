/*
 * Holds the registry of widget tests and puts a German locale into the environment, building one
 * with localedef when the system has none.
 */
#include "UiTests.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

std::map<std::string, UiTestFactory>& UiTests() {
    // Created on first use, so registrations during static initialisation work in whatever order
    // the files are initialised.
    static std::map<std::string, UiTestFactory> s_tests;
    return s_tests;
}

bool PrepareGermanLocale() {
    const char* name = "de_DE.UTF-8";
    if (std::setlocale(LC_ALL, name)) {
        std::setlocale(LC_ALL, "C");
        setenv("LC_ALL", name, 1);
        return true;
    }
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(VISTALOOM_BINARY_DIR) / "locale";
    if (!fs::exists(dir / name)) {
        // Built beside and renamed: tests running at once never see half a locale.
        const fs::path part = dir / (std::string(name) + "." + std::to_string(getpid()));
        std::error_code ec;
        fs::create_directories(dir, ec);
        const std::string command = "localedef -i de_DE -f UTF-8 '" + part.string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 && !fs::exists(part / "LC_NUMERIC")) return false;
        fs::rename(part, dir / name, ec);
        // The rename fails if another process has already put its locale there; this copy is then
        // dropped.
        if (ec) fs::remove_all(part, ec);
    }
    setenv("LOCPATH", dir.c_str(), 1);
    setenv("LC_ALL", name, 1);
    return true;
}
