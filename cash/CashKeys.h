// The key map of the cash window: the shortcuts of its actions, the row menu (whose keys come
// first from whatever control has the focus), and the window's own key handling (every key clears
// the paid sum of the last check; Down and Insert in the grid append a row; Enter in the client
// fields goes to the grid; the numeric-pad "*" may stand for "ЧЕК").
//
// A code typed into the client field (a discount card, a goods barcode: a word of 6 or more
// characters with a digit) is taken, on Enter, as the scan of it would be (a goods barcode adds its
// goods to the check); a name opens the clients' chooser.
//
// Alt+F7 belongs to "Добавить в дефектуру" of the row menu, so "Возв.чеки" runs from its button;
// Alt+F3 cancels the check (the row menu holds no item of that key). "Удалить строку" (Del) acts
// only in the grid, so Del edits text in the other fields.
#ifndef CASH_CASHKEYS_H
#define CASH_CASHKEYS_H

#include <QKeySequence>
#include <QList>
#include <QObject>

class QAction;
class QMenu;
class TCashCommands;
class TCashForm;

class TCashKeys : public QObject
{
    Q_OBJECT
public:
    TCashKeys(TCashForm& Form, TCashCommands& Commands);
    static TCashKeys* Of(const TCashForm& Form);

    // The row menu, the context menu of the window and of the grid.
    QMenu* PopupMenuNakl = nullptr;
    QAction* NDeleteRow = nullptr;   // "Удалить строку"

    // The keys of an action of the window by its name (empty when it has none).
    static QList<QKeySequence> KeysOf(const char* ActionName);
    // Deletes the current row when the grid is the active control.
    void DeleteRowExecute();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ApplyKeyMap();
    void Watch(QObject* Object);
    bool FormKeyDown(QObject* Watched, int Key);
    bool FormKeyUp(int Key, Qt::KeyboardModifiers Modifiers);
    bool EnterKey(QObject* Watched);
    // True when the client field held a code and the scanner took it.
    bool ClientFieldCode();

    TCashForm& FForm;
    TCashCommands& FCommands;
};

#endif // CASH_CASHKEYS_H
