#pragma once
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;

// The one progress window: a bar (0..1000) and the Escape line under it, a
// tool window over the main window (or the dialog that started the
// operation), shown without taking the focus; it widens for a long title.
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
    // Hides it and gives it back to the main window, so that it outlives
    // the dialog that owned it.
    void Dismiss();

protected:
    void changeEvent(QEvent* pEvent) override;

private:
    // Wide enough for the title, which names the operation and its step
    // (the window manager would cut a long one short), within limits.
    void FitTitle();
    void Lay(int width, int height);

    QPointer<QWidget> m_pHome;
    QProgressBar* m_pBar;
    QLabel* m_pText;
};
