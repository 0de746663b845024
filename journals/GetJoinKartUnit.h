// "Карточки товара:": the batch cards of one goods item with their balances and prices, from which
// the outgoing invoice's "Перераспределение карточек" picks the card a row is tied to. A modal
// window registered by class name; "Связать" accepts the current card.
#ifndef JOURNALS_GETJOINKARTUNIT_H
#define JOURNALS_GETJOINKARTUNIT_H

#include "core/Currency.h"
#include "core/kmRationalUnit.h"
#include "gui/Forms.h"
#include "invoices_out/OutInvoiceJoin.h"

#include <QPointer>

class QAction;
class QComboBox;
class QEventLoop;
class QLabel;
class QPushButton;
class TClientDataSet;
class TDM;
class TField;
class TkmDBGrid;
struct TGridFont;

class TGetJoinKartForm : public TForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TGetJoinKartForm(QWidget* Owner = nullptr);
    ~TGetJoinKartForm() override;

    // The data module of the query; the program's one unless set.
    void SetDM(TDM* Dm) { FDM = Dm; }
    // Loads the cards of the goods item (nothing when it is the one shown).
    void SetThID_GOODS(qint64 Value);
    qint64 ThIDStorage = 0;
    Currency thPRICE;
    QString ThName;

    // Shows the window modally; true on "Связать" with a current card.
    bool Execute();
    // "Связать".
    void ActionJoinExecute();
    bool Accepted() const { return FAccepted; }

    TClientDataSet* TaThis = nullptr;
    TkmDBGrid* Grid = nullptr;
    QComboBox* EditFilterOstat = nullptr;
    QComboBox* EditChoiceOstat = nullptr;
    QLabel* LabOstat = nullptr;
    QPushButton* BtnJoin = nullptr;
    QAction* ActionJoin = nullptr;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void Load();
    void CalcRows();
    void GridGetCellParams(TField* Field, TGridFont& AFont);

    TDM* FDM = nullptr;
    qint64 FThID_GOODS = 0;
    TRational FTotal{0, 1};
    bool FAccepted = false;
    QPointer<QEventLoop> FLoop;
};

// The outgoing invoice's picker: the window above for the goods at the storage.
class TGetJoinKartPicker final : public IOutInvoiceJoinPicker
{
public:
    bool PickJoinBatch(qint64 Storage, qint64 Goods, TJoinBatch& Batch, bool& AllRequired) override;
};

#endif // JOURNALS_GETJOINKARTUNIT_H
