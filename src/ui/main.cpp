#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "app/COutOfMemory.h"
#include "platform/CHost.h"
#include "ui/CBusyGate.h"
#include "ui/CMainFrame.h"
#include "ui/CNumberLocale.h"
#include "ui/CPrinting.h"
#include "ui/CQtHost.h"
#include "ui/CToolIcons.h"

namespace {

const char kUsage[] =
    "Usage: vistaloom [PROJECT.pan ...]\n"
    "       vistaloom --print PROJECT.pan | --print-to PRINTER PROJECT.pan |\n"
    "                 --print-to-file OUT.pdf PROJECT.pan\n"
    "Opens each project given (a new, empty project when none is given), or\n"
    "prints a project's current image fitted to the page and exits.\n"
    "  --version  print the version and exit\n"
    "  --help     print this text and exit\n";

// Switches that need no window are answered before the display is opened;
// 0 or 2 ends the program with that status, -1 goes on.
int EarlySwitches(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--")) break;
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("vistaloom %s\n", VISTALOOM_VERSION);
            return 0;
        }
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    return -1;
}

// The print switches: -1 when none is given, 2 for a wrong use, else the
// status of printing (0 printed, 1 failed after its message).
int PrintSwitches(const QStringList& args) {
    if (args.isEmpty()) return -1;
    const QString& verb = args[0];
    const int operands = verb == QStringLiteral("--print") ? 1
                       : verb == QStringLiteral("--print-to") || verb == QStringLiteral("--print-to-file") ? 2
                                                                                                          : 0;
    if (!operands) return -1;
    if (args.size() != operands + 1) {
        std::fprintf(stderr, "vistaloom: %s needs %s\n%s", qPrintable(verb),
                     operands == 1 ? "one project" : "a destination and one project", kUsage);
        return 2;
    }
    const QString& project = args.back();
    bool ok = false;
    if (verb == QStringLiteral("--print-to-file")) ok = CPrinting::PrintProjectToFile(project, args[1]);
    else ok = CPrinting::PrintProject(project, operands == 2 ? args[1] : QString());
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int status = EarlySwitches(argc, argv); status >= 0) return status;
    COutOfMemory::Install();
    QApplication app(argc, argv);
    CNumberLocale::Apply();
    CBusyGate::Get();   // the gate and the idle step run from the start
    QApplication::setOrganizationName(QStringLiteral("Vistaloom"));
    QApplication::setApplicationName(QStringLiteral("Vistaloom"));
    QApplication::setApplicationVersion(QStringLiteral(VISTALOOM_VERSION));
    QApplication::setWindowIcon(CToolIcons::Application());

    // Qt has taken its own switches (-platform, ...); the rest are projects.
    QStringList files = app.arguments().mid(1);
    if (files.value(0).startsWith(QStringLiteral("--print"))) {
        CMainFrame frame;   // the parent of messages; never shown
        CQtHost host(&frame);
        CHost::Set(&host);
        const int status = PrintSwitches(files);
        CHost::Set(nullptr);
        if (status >= 0) return status;
    }
    for (const QString& file : files)
        if (file.startsWith('-') && file != QStringLiteral("--")) {
            std::fprintf(stderr, "vistaloom: unknown option %s\n%s", qPrintable(file), kUsage);
            return 2;
        }
    files.removeAll(QStringLiteral("--"));

    CMainFrame frame;
    CQtHost host(&frame);
    CHost::Set(&host);
    // The projects are opened before the window is shown, so that it
    // appears once with them rather than empty first.
    int status = frame.OpenCommandLine(files);
    if (!frame.Projects().isEmpty()) frame.show();
    if (!frame.Projects().isEmpty()) status = (app.exec() != 0 || status != 0) ? 1 : 0;
    CHost::Set(nullptr);
    return status;
}
