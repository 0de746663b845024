// The dialogs of the price-list book: the header's attributes ("Атрибуты прайс-листа"), one price
// row ("Редактор прайс-листов") and the choice of a reading preset ("Выбор варианта:").
#ifndef PRICES_EDITPRICESUNIT_H
#define PRICES_EDITPRICESUNIT_H

#include "refbooks/r7SmallBooksUnit.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSlider;
class TkmComboEdit;
class TkmRefElement;

class TEditPricesHeadersForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditPricesHeadersForm(QWidget* Owner = nullptr);

    // "Принять": a supplier must be chosen, else a warning and the dialog stays open.
    void BitBtn1Click();
    // ".ini": the preset chooser over the import setting.
    void Button1Click();
    // The supplier's id, 0 for none.
    qint64 SupplierID() const;

    QLineEdit* EditID = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    TkmRefElement* Orgs = nullptr;
    QCheckBox* CheckCanUse = nullptr;
    QDoubleSpinBox* EditDiscount = nullptr;
    QLineEdit* EditCode = nullptr;
    QPlainTextEdit* EditComments = nullptr;
    QLineEdit* EditImport = nullptr;
    QLineEdit* EditPattern = nullptr;
    QLineEdit* EditEmail = nullptr;
    QLineEdit* EditExportScript = nullptr;
    QComboBox* EditReport = nullptr;
};

class TEditPriceForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditPriceForm(QWidget* Owner = nullptr);

    // The release-form mark: the character position where the form begins in the name (0: none).
    int FormPos() const;
    void SetFormPos(int Value);
    // Moves the mark to the start of the word it falls in.
    void SnapFormPos();

    QLineEdit* EditName = nullptr;
    QSlider* EditFormPos = nullptr;
    QLineEdit* EditProducer = nullptr;
    QLineEdit* EditCountry = nullptr;
    QLineEdit* EditCodeGoods = nullptr;
    QLineEdit* EditCodeProducer = nullptr;
    QLineEdit* EditCodeCountry = nullptr;
    QLineEdit* EditCode = nullptr;
    QDoubleSpinBox* EditPrice = nullptr;
    QDoubleSpinBox* EditPriceRtl = nullptr;
    QDoubleSpinBox* EditPriceFirst = nullptr;
    QComboBox* EditNDS = nullptr;
    QLineEdit* EditUnits = nullptr;
    QDoubleSpinBox* EditExRate = nullptr;
    QDoubleSpinBox* EditMinAmount = nullptr;
    QDateEdit* EditShelfLife = nullptr;
    QCheckBox* CheckShelfLife = nullptr;
    QDoubleSpinBox* EditPlaceCap = nullptr;
    QCheckBox* CheckLiveneed = nullptr;
    QCheckBox* CheckMarking = nullptr;
    QDoubleSpinBox* EditPriceRegistry = nullptr;
    QLineEdit* EditBarcode = nullptr;
    QLineEdit* EditSeria = nullptr;

private:
    int TextWidth(int Chars) const;
};

// The saved reading presets, sorted; Current preselected when it has no file extension.
class TGetVarListForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetVarListForm(const QString& Current, QWidget* Owner = nullptr);
    // The chosen preset, empty when none is selected.
    QString Selected() const;

    QListWidget* List = nullptr;
};

#endif // PRICES_EDITPRICESUNIT_H
