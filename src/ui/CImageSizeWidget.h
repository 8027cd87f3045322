#pragma once
#include <QWidget>

#include "app/CImageSizePanel.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

// The image size and resolution panel on the screen: the pixel size, the
// printed size in the chosen unit, the two resolutions, the unit buttons
// and "Isometric". The panel model decides; this widget shows its texts
// and hands it what the user typed when a changed field loses the focus.
class CImageSizeWidget : public QWidget {
public:
    explicit CImageSizeWidget(QWidget* pParent = nullptr);

    void Start(const CImage& image);
    // Every number field holds a positive number; otherwise the message
    // "Please enter a positive number." is shown and the field is focused.
    bool Validate();
    CImageSizePanel& Panel() { return m_panel; }
    QLineEdit* Field(CImageSizePanel::EField field) const { return m_pFields[field]; }
    QCheckBox* Isometric() const { return m_pIsometric; }
    // Chooses a unit as its button would.
    void ChooseUnit(int unit);

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void Show();
    void Commit(CImageSizePanel::EField field);

    CImageSizePanel m_panel;
    QLabel* m_pPixels[2];
    QGroupBox* m_pSizeGroup;
    QLineEdit* m_pFields[4];
    bool m_bChanged[4] = {};
    QButtonGroup* m_pUnits;
    QCheckBox* m_pIsometric;
};
