// The batch and quantity picker ("Карточки товаров по параметру: ..."): the batches of one
// searched code with their balances and prices; the user types a quantity into one or more rows
// and accepts (result Accepted), and the caller takes every row with a chosen quantity (THQUANTITY not 0). Before
// showing it a caller may ask HasRecords / HasMultiRecords / HasDivNum.
#ifndef JOURNALS_GETNNKOLUNIT_H
#define JOURNALS_GETNNKOLUNIT_H

#include "core/Currency.h"
#include "core/kmRationalUnit.h"
#include <QDialog>
#include "gui/kmGraphicsDraw.h"
#include "journals/CardsQuery.h"

#include <QStringList>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TClientDataSet;
class TDM;
class TField;
class TkmDBGrid;
struct TGridFont;

// The shared and workstation settings the picker reads when it is created.
struct TGetNNKolSettings
{
    int ChooseCardShortCut = 0;
    int ChooseCardOne = 0;
    bool CanChooseWithoutKart = false;
    bool CanChooseWithoutKartCurrent = false;
    QStringList MinusGroups;
    bool CannotMinusOstat = false;
    bool RosnOnlyIntegerKOL = false;
    bool RosnOnlyIntegerDivNum = false;
    bool MDLPNoDivide = true;
    QString MDLPNoDivideExcl;
    int FirstNacenType = 2;
    int FirstPercentFormulaGNVLS = 0;
};

// A typed quantity: a whole number, a decimal fraction, or a whole part followed by n/d or n:d.
// False for any other text.
bool ReadQuantityText(const QString& Text, TRational& Value);

class TGetNNKolForm : public QDialog
{
    Q_OBJECT
public:
    // Dm: the data module of the look-ups (basis and goods filters).
    explicit TGetNNKolForm(TDM& Dm, QWidget* Owner = nullptr);
    ~TGetNNKolForm() override;

    // ---- The search: each setter sets the type, then the code, which searches at once
    QString Code() const { return FCode; }
    void SetCode(const QString& Value);
    TCodeTypeEnum CodeType() const { return FCodeType; }
    void SetCodeType(TCodeTypeEnum Value) { FCodeType = Value; }
    void SetID_GOODS(qint64 Value);
    void SetCodeGoods(const QString& Value);
    void SetBarCode(const QString& Value);
    void SetPrice(const Currency& Value);
    void SetPricePartial(const Currency& Value);
    void SetSeria(const QString& Value);
    void SetNameLike(const QString& Value);
    void SetGoodsJoinCash(const QString& Value);
    void SetMNN(const QString& Value);
    void SetMNNLike(const QString& Value);
    void SetID_Cards(qint64 Value);

    // ---- Questions on a second walk; the current row stays
    bool HasRecords();
    bool HasMultiRecords();
    bool HasDivNum();

    // The chosen quantity of the current row; the row is posted (and checked).
    void SetQuantity(const TRational& Value);
    // "Принять".
    void ActionEnterExecute();
    // What the dialog over a cell returned, as if typed into Column of the current row; false when
    // the text is no quantity ("Неверно введено количество" shown).
    bool ApplyCellValue(const QString& Column, const QString& Text);

    qint64 ThID = 0;
    qint64 ThSTORAGE = 0;
    // The counterparty of a return document (0 otherwise).
    qint64 ThORG = 0;
    bool CanFreeChoise = false;
    bool NoCheckBalances = false;
    TRational DefaultQuantity{1, 1};
    qint64 DublicateID_GOODS = 0;
    TRational DublicateQuantity;
    Currency DublicatePrice;
    QString DublicateSeria;
    qint64 CurrBuffID_GOODS = 0;
    QString CurrBuffNN;
    Currency CurrBuffPrice;
    TGetNNKolSettings Settings;

    TClientDataSet* TaThis = nullptr;
    TkmDBGrid* DBGrid1 = nullptr;
    QComboBox* EditNull = nullptr;
    QComboBox* EditOrder = nullptr;
    QLineEdit* EditSelected = nullptr;
    QPushButton* BtnEnter = nullptr;
    QPushButton* BtnCancel = nullptr;
    QAction* ActionEnter = nullptr;
    QAction* ActionSel = nullptr;
    QLabel* LabRecNo = nullptr;

protected:
    // The dialog over the current cell: a text (quantity column) or a whole number; false when
    // cancelled. Key: the key that closed it. Tests answer here.
    virtual bool AskCellValue(const QString& Column, QString& Text, int& Key);
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // FormActivate: the grid takes the focus.
    void changeEvent(QEvent* Event) override;

private:
    void CreateControls();
    void RegisterColorRules();
    void Search();
    void PositionList();
    void TaThisBeforePost();
    void TaThisAfterPost();
    void TaThisCalcFields();
    void TaThisAfterOpen();
    // The goods, code and price of the current row, for rows the grid inserts.
    void TakeCurrBuff();
    void GridGetCellParams(TField* Field, TGridFont& AFont, TColor& Background);
    bool GridKeyPress(int Key, const QString& Text);
    bool WithoutBatchAllowed(const QString& CodeGoods) const;
    bool BasisDisabled(const QString& Code) const;
    // Walks every row on a second pass; the current row comes back.
    void WalkRows(const std::function<bool()>& Row);
    TRational RowRational(const char* Numerator, const char* Denominator) const;

    TDM* FDM = nullptr;
    QString FCode;
    TCodeTypeEnum FCodeType = TCodeTypeEnum::ctID_GOODS;
    bool FChecksOn = true;
};

#endif // JOURNALS_GETNNKOLUNIT_H
