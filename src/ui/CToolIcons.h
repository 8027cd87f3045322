#pragma once
#include <QIcon>
#include <QString>

// The main toolbar's button pictures (16 x 15), drawn here; an unknown
// name gives an empty icon.
class CToolIcons {
public:
    static QIcon Get(const QString& name);
    // The application's icon (the desktop's icon files, built in).
    static QIcon Application();
};
