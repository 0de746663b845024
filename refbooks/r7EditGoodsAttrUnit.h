// The dialogs of the goods-groups book's batch actions: the mass change of goods attributes
// (EditGoodsAttributesMass) and the storage list for copying a mark-up row.
#ifndef REFBOOKS_R7EDITGOODSATTRUNIT_H
#define REFBOOKS_R7EDITGOODSATTRUNIT_H

#include "refbooks/r7RefGoodsGroupsOps.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TTreeViewHelperGoodsGroups;
class TTreeViewHelperStorages;
class TVirtualStringTree;

class TEditGoodsAttrForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEditGoodsAttrForm(QWidget* Owner = nullptr);

    // The values typed; unset ones left out.
    TGoodsAttrMassValues Values() const;
    // False, with a warning notice, for an input without values or without groups.
    bool CheckInput() const;

    QTabWidget* PageControl = nullptr;
    TVirtualStringTree* TreeStorages = nullptr;
    TVirtualStringTree* TreeGoodsGroups = nullptr;
    TTreeViewHelperStorages* StoragesHelper = nullptr;
    TTreeViewHelperGoodsGroups* GroupsHelper = nullptr;
    QLineEdit* EditNDS = nullptr;
    QComboBox* EditIsRequired = nullptr;
    QLineEdit* EditMinKol = nullptr;
    QLineEdit* EditMinLot = nullptr;
    QLineEdit* EditMinLotStart = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

// The mass change: the dialog with the group (and the storage) checked, then the run under a wait
// window with a stop button; 0 for none.
void EditGoodsAttributesMass(qint64 IDGoodsGroup, qint64 IDStorage);

class TGetStorageListForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetStorageListForm(QWidget* Owner = nullptr);
    ~TGetStorageListForm() override;

    void BtnRestoreStoragesClick();

    TVirtualStringTree* TreeStorages = nullptr;
    TTreeViewHelperStorages* StoragesHelper = nullptr;
    QToolButton* BtnRestoreStorages = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
};

#endif // REFBOOKS_R7EDITGOODSATTRUNIT_H
