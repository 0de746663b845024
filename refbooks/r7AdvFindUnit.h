// "Поиск в списке": a search over the whole table of the front-most reference-book list window,
// which then follows the found row. One window per class, on top, made on demand; the search texts
// are remembered in "FindOptions.ini" of the local files, newest first, 20 at most.
#ifndef REFBOOKS_R7ADVFINDUNIT_H
#define REFBOOKS_R7ADVFINDUNIT_H

#include "gui/Forms.h"

#include <QElapsedTimer>

class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class TFbDataSet;
class TkmDBGrid;
class Tr7RefForm;

class TAdvFindForm : public TForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TAdvFindForm(QWidget* Owner = nullptr);
    ~TAdvFindForm() override;

    // The list window followed: the front-most one of the window's kind, or nullptr.
    virtual Tr7RefForm* Getr7RefForm() const;
    // "Поиск": searches the followed window's table for the text.
    void Search();
    // Moves the followed window to the found row; true when it did.
    bool Find();
    // "Перейти": follows the row and brings the list window forward.
    void GoTo();
    // "Вернуться": brings the list window forward with its grid focused.
    void GoBack();
    // F12: starting becomes containing, anything else starting; an open result is searched again.
    void ToggleMode();
    bool DoContaining() const;
    void SetDoContaining(bool Value);
    QStringList History() const;

    static QString HistoryFileName();

    QComboBox* EditText = nullptr;
    QToolButton* BtnDoStarting = nullptr;
    QToolButton* BtnDoContaining = nullptr;
    QPushButton* BitBtnFind = nullptr;
    QPushButton* BitBtnOk = nullptr;
    QPushButton* BitBtnCancel = nullptr;
    TkmDBGrid* Grid = nullptr;
    QLabel* LabRecNo = nullptr;
    QLabel* LabFetched = nullptr;
    QTimer* Timer1 = nullptr;
    QAction* ActionSelect = nullptr;
    QAction* ActionBack = nullptr;
    QAction* InvisibleF12Action = nullptr;
    TFbDataSet* Query = nullptr;
    QString TableName;

protected:
    // Goods: the MNN as well, and the goods list window followed.
    TAdvFindForm(QWidget* Owner, bool Goods);
    virtual QString Condition(bool Containing) const;
    virtual QString ZeroBalanceField() const { return QStringLiteral("Ostat"); }

private:
    void CreateControls(bool Goods);
    void SelectExecute();
    // The settings section: the class name of the window.
    const QString FSection;
    QElapsedTimer FStart;
};

// The single window of its class, made (owner the application) and shown when needed.
TAdvFindForm* CreateAdvFindForm();

#endif // REFBOOKS_R7ADVFINDUNIT_H
