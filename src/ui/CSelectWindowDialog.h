#pragma once
#include <QDialog>
#include <QStringList>

class QListWidget;

// "Select Window": every open project window by its title, for when the
// Window menu lists only the first nine. The active one is preselected;
// a double click or OK chooses.
class CSelectWindowDialog : public QDialog {
public:
    CSelectWindowDialog(const QStringList& titles, int active, QWidget* pParent = nullptr);

    // The chosen window's index, or -1.
    int Chosen() const;
    QListWidget* List() const { return m_pList; }

private:
    QListWidget* m_pList;
};
