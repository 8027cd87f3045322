// Runs the widget tests named on the command line (all without names), on
// Qt's offscreen platform unless another is chosen.
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

#include "UiTests.h"
#include "ui/CBusyGate.h"
#include "ui/CNumberLocale.h"

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    PrepareGermanLocale();
    QApplication app(argc, argv);
    CNumberLocale::Apply();
    CBusyGate::Get();
    std::vector<std::string> names;
    for (int i = 1; i < argc; i++) names.push_back(argv[i]);
    int failures = 0;
    for (const auto& [name, make] : UiTests()) {
        if (!names.empty() && std::find(names.begin(), names.end(), name) == names.end()) continue;
        std::unique_ptr<QObject> pTest = make();
        const char* args[] = {argv[0]};
        failures += QTest::qExec(pTest.get(), 1, const_cast<char**>(args));
    }
    return failures == 0 ? 0 : 1;
}
