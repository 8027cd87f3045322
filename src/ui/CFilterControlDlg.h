#pragma once
#include <QDialog>

#include "imageops/CFilterPanel.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QSlider;

// "Filter control": the enhancement filter's tool window on the window-free
// panel. Each control hands its change to the panel, which applies it to
// the bound view's enhanced image; the controls then show the panel again.
// One panel for the application, made hidden with the main window; the
// project window shows it without taking the focus while an image is being
// enhanced. Enter approves the image (the Approve request goes to the
// project window of the panel's view) and hides the panel; Escape hides it.
class CFilterControlDlg : public QDialog {
public:
    explicit CFilterControlDlg(QWidget* pParent = nullptr);

    // The application's panel, made hidden on first use with this parent.
    static CFilterControlDlg* Get(QWidget* pParent = nullptr);
    static CFilterControlDlg* Existing();

    void SetDocument(CPanoramaDoc* pDoc) { m_panel.SetDocument(pDoc); }
    // A new view: the panel loads from its enhanced target and shows it.
    void SetView(CPanoramaView* pView);
    CPanoramaView* GetView() const { return m_panel.GetView(); }
    void ShowInactive();
    CFilterPanel& Panel() { return m_panel; }

    QLineEdit* Cell(int r, int c) const { return m_pCells[r][c]; }
    QSlider* Slider() const { return m_pSlider; }
    QAbstractButton* TypeButton(int type) const;
    QCheckBox* Check(int index) const { return m_pChecks[index]; }
    enum { kHorizontal, kVertical, kCircular, kSeparable, kNormalize };

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    void Show();
    void OnEnter();

    CFilterPanel m_panel;
    QLineEdit* m_pCells[5][5];
    QButtonGroup* m_pTypes;
    QSlider* m_pSlider;
    QCheckBox* m_pChecks[5];
    bool m_bPlaced = false;
};
