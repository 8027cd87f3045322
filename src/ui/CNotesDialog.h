#pragma once
#include <QDialog>
#include <QString>

class QPlainTextEdit;

// "Notes": one multi-line field filling a resizable window. The window
// opens at the size it had last time and reports its size after OK; Enter
// is a line break, and closing the window keeps the text like OK.
class CNotesDialog : public QDialog {
public:
    CNotesDialog(const QString& caption, const QString& text, int width, int height, QWidget* pParent = nullptr);

    QString Text() const;
    QPlainTextEdit* Editor() const { return m_pEdit; }
    int m_nWindowWidth, m_nWindowHeight;

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    QPlainTextEdit* m_pEdit;
};
