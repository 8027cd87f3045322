/*
 * Edits one block of plain text in a resizable dialog. The constructor fills the editor, each
 * resize event records the current size in the two public members, and a caller reads those and
 * Text() once the dialog has ended.
 */
#include "ui/CNotesDialog.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

CNotesDialog::CNotesDialog(const QString& caption, const QString& text, int width, int height, QWidget* pParent)
    : QDialog(pParent), m_nWindowWidth(width), m_nWindowHeight(height) {
    setWindowTitle(caption);
    m_pEdit = new QPlainTextEdit(this);
    m_pEdit->setObjectName(QStringLiteral("notes"));
    m_pEdit->setPlainText(text);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(7, 7, 7, 7);
    pLayout->addWidget(m_pEdit);
    setSizeGripEnabled(true);
    // A stored size of nothing would hide the window.
    resize(std::max(width, 120), std::max(height, 80));
}

QString CNotesDialog::Text() const {
    QString text = m_pEdit->toPlainText();
    return text;
}

void CNotesDialog::showEvent(QShowEvent* pEvent) {
    QDialog::showEvent(pEvent);
    // The cursor goes to the end so that typing continues the existing text.
    m_pEdit->setFocus();
    m_pEdit->moveCursor(QTextCursor::End);
    m_pEdit->ensureCursorVisible();
}

void CNotesDialog::resizeEvent(QResizeEvent* pEvent) {
    QDialog::resizeEvent(pEvent);
    m_nWindowWidth = pEvent->size().width();
    m_nWindowHeight = pEvent->size().height();
}

void CNotesDialog::closeEvent(QCloseEvent* pEvent) {
    // The close button keeps the text.
    pEvent->ignore();
    // The event was ignored because accept() hides the dialog itself and ends exec() with
    // Accepted.
    accept();
}
