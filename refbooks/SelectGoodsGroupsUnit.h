// The goods-group chooser: a modal check-box tree of the goods groups that gives the chosen group
// ids and the SQL condition on the goods for them.
#ifndef REFBOOKS_SELECTGOODSGROUPSUNIT_H
#define REFBOOKS_SELECTGOODSGROUPSUNIT_H

#include <QDialog>

class QLabel;
class QPushButton;
class TTreeViewHelperGoodsGroups;
class TVirtualStringTree;

class TSelectGoodsGroupsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectGoodsGroupsForm(QWidget* Owner = nullptr);

    // Only the ids of IDs (split at "," and ";") checked.
    void SetCheckedIDs(const QString& IDs);
    // The checked ids as a comma list, and the condition on the goods id and code fields; the
    // condition carries its id lists inline (no TEMP_IDS), so any transaction can run it.
    QString CheckedIDs() const;
    QString CheckedSQL(const QString& FieldName, const QString& FieldCodeName) const;

    QWidget* PanelTop = nullptr;
    QLabel* LabCap = nullptr;
    TVirtualStringTree* Tree = nullptr;
    TTreeViewHelperGoodsGroups* Helper = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

// True on OK: IDs becomes the new comma list, SQL the condition on the goods (FieldName: the goods
// id column, FieldCodeName: its code column). False on cancel: IDs untouched, SQL empty.
bool SelectGoodsGroups(const QString& FieldName, const QString& FieldCodeName, QString& IDs, const QString& Caption,
                       QString& SQL);

#endif // REFBOOKS_SELECTGOODSGROUPSUNIT_H
