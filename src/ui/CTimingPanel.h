#pragma once
#include <QDialog>

class QLineEdit;

// "Timing": the seconds the fifteen categories of work took, and "Reset".
// One panel for the application, shown without activation; it repaints
// each time the record changes, also in the middle of a long operation.
class CTimingPanel : public QDialog {
public:
    explicit CTimingPanel(QWidget* pParent = nullptr);

    // The application's panel, made hidden on first use with this parent.
    static CTimingPanel* Get(QWidget* pParent = nullptr);
    static CTimingPanel* Existing();
    // Shown without taking the focus.
    void ShowInactive();

    void Refresh();
    void OnReset();
    QString Value(int category) const;
    int RepaintCount() const { return m_nRepaints; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    QLineEdit* m_pValues[15];
    int m_nRepaints = 0;
};
