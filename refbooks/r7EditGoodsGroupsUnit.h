// The editors of the goods-groups book: the group ("Группа товаров") and its mark-up row per
// storage ("Редактор процентов нац.").
#ifndef REFBOOKS_R7EDITGOODSGROUPSUNIT_H
#define REFBOOKS_R7EDITGOODSGROUPSUNIT_H

#include "refbooks/r7SmallBooksUnit.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;
class TkmComboEdit;
class TkmRefElement;

// A colour chosen in the colour dialog, or none; the value is the colour number (red in the low
// byte), Null for none.
class TGoodsGroupColorEdit : public QWidget
{
    Q_OBJECT
public:
    explicit TGoodsGroupColorEdit(QWidget* Parent = nullptr);
    QVariant Value() const { return FValue; }
    void SetValue(const QVariant& Value);

private:
    QToolButton* FButton;
    QToolButton* FClear;
    QVariant FValue;
};

class TEditGoodsGroupsForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditGoodsGroupsForm(QWidget* Owner = nullptr);

    // The ticked marking systems: MDLP, EGAIS, EGAIS beer and a chosen GIS MT group.
    int MarkingSystemsCount() const;
    // Refuses (warning notice, stays open) two or more marking systems.
    void accept() override;
    // The GIS MT code of the chosen name; empty for the empty item.
    QString GisMTGroupCode() const;
    void SetGisMTGroupCode(const QString& Code);

    QLineEdit* EditName = nullptr;
    QLineEdit* EditID = nullptr;
    QLineEdit* EditCode = nullptr;
    TGoodsGroupColorEdit* EditFontColor = nullptr;
    TGoodsGroupColorEdit* EditColor = nullptr;
    QLineEdit* EditMaxPerc = nullptr;
    QLineEdit* EditNDS = nullptr;
    QLineEdit* EditPerc = nullptr;
    QLineEdit* EditPerc1 = nullptr;
    QCheckBox* EditIsEnabled = nullptr;
    QCheckBox* CheckIs_MDLP = nullptr;
    QCheckBox* CheckGISMT_CHECK = nullptr;
    QCheckBox* CheckNeed_IsMarking = nullptr;
    QCheckBox* CheckIs_Egais = nullptr;
    QCheckBox* CheckIs_EGAIS_BEER = nullptr;
    QComboBox* EditGISMT_GROUP_NAME = nullptr;
    QLineEdit* LabGroupCode = nullptr;
    QCheckBox* CheckGisMT_Block_NotOwner = nullptr;
};

class Tr7EditGoodsGroupsAttribForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit Tr7EditGoodsGroupsAttribForm(QWidget* Owner = nullptr);

    // The storage's element (organisations, storages only).
    TkmRefElement* StorageElement() const { return FStorage; }
    // Puts the last saved storage, ceiling, percent and deviation back.
    void BtnRestoreStoragesClick();
    // Saves those four values for the next time.
    void SaveLastValues();
    void done(int Result) override;

    TkmComboEdit* EditStorage = nullptr;
    QLineEdit* EditPerc = nullptr;
    QLineEdit* EditPercDisc = nullptr;
    QLineEdit* EditPerc1 = nullptr;
    QLineEdit* EditPercDisc1 = nullptr;
    QLineEdit* EditMaxPrice = nullptr;
    QToolButton* BtnRestoreStorages = nullptr;

private:
    TkmRefElement* FStorage = nullptr;
};

// A decimal typed into an edit ("," or "."); Null when empty.
QVariant GoodsGroupsDecimal(const QLineEdit* Edit);
// A value shown in an edit: empty for Null.
QString GoodsGroupsText(const QVariant& Value);

#endif // REFBOOKS_R7EDITGOODSGROUPSUNIT_H
