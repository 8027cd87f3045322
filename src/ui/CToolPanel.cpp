/*
 * Each panel enters one process-wide list on construction and leaves it on destruction; the static
 * calls walk that list to bind, release, place or query the panels. A second list holds callbacks,
 * which run after Qt's own handling of a show or hide event.
 */
#include "ui/CToolPanel.h"

#include <QPointer>

namespace {
QList<CToolPanel*>& Panels() {
    static QList<CToolPanel*> panels;
    return panels;
}

struct CListener {
    QPointer<QObject> pContext;
    std::function<void()> fn;
};

QList<CListener>& Listeners() {
    static QList<CListener> listeners;
    return listeners;
}

void TellListeners() {
    QList<CListener>& all = Listeners();
    all.removeIf([](const CListener& l) { return !l.pContext; });
    // Iterates over a copy, so a callback that registers another listener cannot invalidate the
    // loop; the context is tested again because an earlier callback may have deleted it.
    for (const CListener& l : QList<CListener>(all))
        if (l.pContext) l.fn();
}
}  // namespace

CToolPanel::CToolPanel(const QString& title, QWidget* pParent) : QDialog(pParent, Qt::Tool) {
    setWindowTitle(title);
    setAttribute(Qt::WA_ShowWithoutActivating);
    Panels().append(this);
}

CToolPanel::~CToolPanel() { Panels().removeOne(this); }

void CToolPanel::ShowInactive() {
    show();
    raise();
}

const QList<CToolPanel*>& CToolPanel::All() { return Panels(); }

bool CToolPanel::AnyVisible() {
    for (CToolPanel* p : Panels())
        if (p->isVisible()) return true;
    return false;
}

void CToolPanel::BindAll(CPanoramaDoc* pDoc, const CPanelView& view) {
    // The copy keeps the loop's iterators valid if an override of Bind adds or removes a panel.
    for (CToolPanel* p : QList<CToolPanel*>(Panels())) p->Bind(pDoc, view);
}

void CToolPanel::ReleaseAll(const CPanelView& view) {
    for (CToolPanel* p : QList<CToolPanel*>(Panels())) p->Release(view);
}

void CToolPanel::Cascade(QPoint first) {
    QPoint at = first;
    for (CToolPanel* p : Panels()) {
        p->move(at);
        at += QPoint(50, 50);
    }
}

void CToolPanel::WhenShownOrHidden(QObject* pContext, std::function<void()> fn) {
    Listeners().append({pContext, std::move(fn)});
}

void CToolPanel::showEvent(QShowEvent* pEvent) {
    QDialog::showEvent(pEvent);
    TellListeners();
}

void CToolPanel::hideEvent(QHideEvent* pEvent) {
    QDialog::hideEvent(pEvent);
    TellListeners();
}
