#pragma once
#include <QDialog>

// "About Vistaloom": a picture over the whole box with the program's name,
// version and copyright, and the OK button.
class CAboutBox : public QDialog {
public:
    explicit CAboutBox(QWidget* pParent = nullptr);
    static QPixmap Picture(QSize size);
};
