#include <QApplication>
#include <QStringList>

#include "platform/CHost.h"
#include "ui/CBusyGate.h"
#include "ui/CMainFrame.h"
#include "ui/CNumberLocale.h"
#include "ui/CQtHost.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CNumberLocale::Apply();
    CBusyGate::Get();   // the gate and the idle step run from the start
    QApplication::setApplicationName(QStringLiteral("Vistaloom"));
    QApplication::setApplicationVersion(QStringLiteral(VISTALOOM_VERSION));

    CMainFrame frame;
    CQtHost host(&frame);
    CHost::Set(&host);
    frame.show();
    const QStringList files = app.arguments().mid(1);
    int status = 0;
    for (const QString& file : files)
        if (!frame.OpenProject(file)) status = 1;
    if (files.isEmpty()) frame.NewProject();
    if (status == 0 || !frame.Projects().isEmpty()) status = app.exec();
    CHost::Set(nullptr);
    return status;
}
