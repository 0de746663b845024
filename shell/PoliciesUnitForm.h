// The editor of one user group's access rules: the catalogue as a tree (a key under the nearest
// key before it that is a text prefix of it), a check box for each key that has one, saved as the
// group's rules in DB_POLICIES of the connection it is given.
#ifndef SHELL_POLICIESUNITFORM_H
#define SHELL_POLICIESUNITFORM_H

#include <QDialog>
#include <QString>

class QLineEdit;
class TFbDatabase;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// Node data of the tree.
struct TTreeRec
{
    QString Key;
    QString Caption;
    QString Hint;
    bool enabled = true;
    int IndexValue = 0;
};

class TPoliciesForm : public QDialog
{
    Q_OBJECT
public:
    // DB holds the groups and their rules (nullptr: building the tree raises the missing-module
    // error).
    explicit TPoliciesForm(TFbDatabase* DB, QWidget* Owner = nullptr);

    qint64 GetID_GROUP() const { return FID_GROUP; }
    // (Re)builds the tree for the group.
    void SetID_GROUP(qint64 Value);

    void CreateTreePolicies();
    void SaveCurrTreePolicies();

    // Handlers: "Принять", "Сохранить", the group chooser.
    void BtnOkClick();
    void BtnSaveClick();
    void BtnChooseGroupClick();

    // The node of a key; nullptr when the tree has none.
    QTreeWidgetItem* FindNode(const QString& Key) const;
    static TTreeRec NodeRec(const QTreeWidgetItem* Node);

    QLineEdit* EditGroup = nullptr;
    QToolButton* BtnChooseGroup = nullptr;
    QTreeWidget* Tree = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnSave = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    TFbDatabase* FDB;
    qint64 FID_GROUP = 0;
};

// Opens the editor modally for the group of DB.
int ShowPoliciesForm(TFbDatabase* DB, qint64 GroupID);

// The chooser of a user group, or of a user standing for his group, that the reference books give
// (TRegistration<IUserGroupChooser>).
class IUserGroupChooser
{
public:
    virtual ~IUserGroupChooser() = default;
    // Shows the book's chooser positioned on GroupID; true with the chosen group's id.
    virtual bool ChooseUserGroup(QWidget* Owner, bool ByUser, qint64& GroupID) = 0;
};

// The registered chooser; without one (the shell alone) a list of the names of DB's groups or
// users. True with the chosen group's id when the administrator accepted one.
bool ChooseUserGroup(TFbDatabase* DB, QWidget* Owner, bool ByUser, qint64& GroupID);

#endif // SHELL_POLICIESUNITFORM_H
