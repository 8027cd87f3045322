#pragma once
#include <QWidget>

class QLabel;
class QProgressBar;

// The one progress window: a bar (0..1000) and the Escape line under it, a
// tool window over the main window (or the dialog that started the
// operation), shown without taking the focus.
class CProgressWindow : public QWidget {
public:
    explicit CProgressWindow(QWidget* pParent);

    void SetPos(int pos);
    int GetPos() const;
    void SetText(const QString& text);
    QString GetText() const;
    // Height to the Escape line or to the bar; centred on the owner's
    // client area horizontally, a quarter of its height below its top.
    void Place(bool bShowEscapeLine);

private:
    QProgressBar* m_pBar;
    QLabel* m_pText;
};
