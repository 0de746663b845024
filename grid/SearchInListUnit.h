// The search window of a list: finds the next item of a check list (QListWidget) or of a tree
// (QTreeWidget) that contains a text, starting again from the top on request.
#ifndef GRID_SEARCHINLISTUNIT_H
#define GRID_SEARCHINLISTUNIT_H

#include "gui/Forms.h"

#include <QPointer>

class QAction;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;
class TkmFormSaver;

// A tree cell's second text (searched as well as its text).
constexpr int StaticTextRole = Qt::UserRole + 0x5E1;

class TSearchInListForm : public TForm
{
    Q_OBJECT
public:
    // AOwner: the list searched.
    explicit TSearchInListForm(QWidget* AOwner);

    void FormCreate();
    void ActnESCExecute();
    void ActionEnterExecute();
    void ButtonSearchClick();

    QLineEdit* EditSearch = nullptr;
    QPushButton* ButtonSearch = nullptr;
    TkmFormSaver* kmFormSaver1 = nullptr;
    QAction* ActnESC = nullptr;
    QAction* ActionEnter = nullptr;

    int LastItemIndex = -100;
    QTreeWidgetItem* LastNode = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QPointer<QWidget> m_list;
    bool Searching() const;
};

// Creates the search window of the list and shows it without waiting.
TSearchInListForm* ShowSearchInList(QWidget* AOwner);
// The interface id under which a reference-book list window declares IkmRefControlInterface.
#define IkmRefControlInterface_iid "{6F0E2D7B-3C55-4E8A-9B41-7D2C1A9E5F03}"
// Whether the component is a reference-book list window (it can take a found row).
bool SupportsRefControl(QObject* Component);

#endif // GRID_SEARCHINLISTUNIT_H
