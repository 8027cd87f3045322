#include "ui/CToolPanel.h"

namespace {
QList<CToolPanel*>& Panels() {
    static QList<CToolPanel*> panels;
    return panels;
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
