// "Товар": the edit form of the goods book. The goods element moves the values between its
// record and these controls (Tr7RefElementGoods::OnGetValues, OnSetValues); the form itself fills
// its lists, keeps the dosage-form bar, takes barcode scans, shows the producer's country and
// finds new codes.
#ifndef REFBOOKS_R7EDITGOODSUNIT_H
#define REFBOOKS_R7EDITGOODSUNIT_H

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TkmComboEdit;
class TkmRefElement;
class TTreeViewHelperGoodsGroups;
class TVirtualStringTree;

class TEditGoodsForm : public QDialog
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditGoodsForm(QWidget* Owner = nullptr);

    // The character position in the name where the dosage form begins, kept as the bar's pixel
    // position in the name's font: writing P puts the bar at the width of the first P - 1
    // characters plus 2; reading gives the fewest characters whose width reaches the bar, 0 for 1
    // or 2 and for a bar beyond the end of the name (no form part).
    int FormPos() const;
    void SetFormPos(int Value);
    // Moves the bar to the start of the word at or before its position (0 for a word start of 2
    // or less).
    void SnapFormPos();

    // A non-empty scan replaces the barcode and shows the page "Производитель".
    void ScanBarcode(const QString& Code);
    // "Создать новый симв.код": the next code after the typed code's group prefix, or after "AUTO"
    // for an empty code.
    void NewCode();
    // The producers element of EditProducer.
    TkmRefElement* ProducerElement() const;
    // The ids of the groups checked in the categories of the group tree, comma-separated.
    QString CheckedGroupIDs() const;

    QTabWidget* Pages = nullptr;
    // "Основные"
    QLineEdit* EditCODE = nullptr;
    QToolButton* SpeedButtonNewGroup = nullptr;
    QToolButton* SpeedButtonNewCode = nullptr;
    QLineEdit* EditName = nullptr;
    QToolButton* BtnToUpper = nullptr;
    QToolButton* BtnToLower = nullptr;
    QToolButton* SpeedButton11 = nullptr;
    QSlider* EditFormPos = nullptr;
    QComboBox* EditNDS = nullptr;
    QComboBox* EditED = nullptr;
    QLineEdit* EditID = nullptr;
    QLineEdit* EditArticle = nullptr;
    QLineEdit* EditVCode = nullptr;
    QSpinBox* EditEm = nullptr;
    QSpinBox* EditDivNum = nullptr;
    QLineEdit* EditMaxDiscount = nullptr;
    QComboBox* EditNNBox_Type = nullptr;
    QCheckBox* CheckNeedProducerInPreq = nullptr;
    QCheckBox* CheckIsPartial_Discount = nullptr;
    // "Доп.атрибуты"
    QLabel* LabNameStorage = nullptr;
    QLineEdit* EditBox = nullptr;
    QLineEdit* EditBoxStorage = nullptr;
    QLineEdit* EditMinQuantity = nullptr;
    QLineEdit* EditMinQuantityStorage = nullptr;
    QLineEdit* EditMinPrice = nullptr;
    QLineEdit* EditMinPriceStorage = nullptr;
    QLineEdit* EditMaxPrice = nullptr;
    QLineEdit* EditMaxPriceStorage = nullptr;
    QCheckBox* CheckIsRequired = nullptr;
    QCheckBox* CheckIsRequiredStorage = nullptr;
    QLineEdit* EditMinLot = nullptr;
    QLineEdit* EditMinLotStorage = nullptr;
    QLineEdit* EditMinLotStart = nullptr;
    QLineEdit* EditMinLotStartStorage = nullptr;
    // "Товарные группы"
    TVirtualStringTree* ListGoodsGroups = nullptr;
    TTreeViewHelperGoodsGroups* GoodsGroupsHelper = nullptr;
    // "Аннотация"
    QPlainTextEdit* EditInfo = nullptr;
    // "Фармацевтика"
    QLineEdit* EditTag1162 = nullptr;
    QComboBox* EditMNN = nullptr;
    QComboBox* EditMaxProcent = nullptr;
    QCheckBox* CheckIsLiveNeed = nullptr;
    QCheckBox* CheckIsNarcotic = nullptr;
    QCheckBox* CheckIsRecepted = nullptr;
    QCheckBox* CheckIsNeedRecept = nullptr;
    QCheckBox* CheckIsPril = nullptr;
    QCheckBox* CheckIsProtocol = nullptr;
    QCheckBox* CheckIsPrecursor = nullptr;
    // "Алк."
    QDoubleSpinBox* EditExcise = nullptr;
    QDoubleSpinBox* EditAlcohol = nullptr;
    QDoubleSpinBox* EditLitres = nullptr;
    // "Весы"
    QLineEdit* EditCODE_FLOAT = nullptr;
    QCheckBox* CheckIsFloatBarCODE = nullptr;
    // "Производитель"
    TkmComboEdit* EditProducer = nullptr;
    QLineEdit* EditCountry = nullptr;
    QLineEdit* EditBarcode = nullptr;
    // "Доп.наименования"
    QLineEdit* EditNameEng = nullptr;
    QLineEdit* EditName_SMALL = nullptr;
    QToolButton* BtnCopyName = nullptr;

    QCheckBox* CheckIsEnabled = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ChooseCodeGroup();
    void ProducerChanged(TkmRefElement* Sender);
    void FillMNN();
    int TextWidth(int Count) const;
    bool FMNNFilled = false;
};

#endif // REFBOOKS_R7EDITGOODSUNIT_H
