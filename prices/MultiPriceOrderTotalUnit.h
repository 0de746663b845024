// "Итого заказов:": the quantities typed in the multi-price window summed per supplier, branch and
// price list, with a mark per would-be request (make it), its readiness and a comment, and the
// totals per branch above. The marks live in the caller's copy of the dataset between calls.
#ifndef PRICES_MULTIPRICEORDERTOTALUNIT_H
#define PRICES_MULTIPRICEORDERTOTALUNIT_H

#include "gui/Forms.h"
#include "prices/IMultiPriceOrderTotal.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QCheckBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QSplitter;
class TClientDataSet;
class TDataSet;
class TkmDBGrid;

// What the dialog takes from the window that owns the typed orders (the multi-price window).
class IMultiPriceOrderOwner
{
public:
    virtual ~IMultiPriceOrderOwner() = default;
    // The own branches whose quantities are typed; 0 for no branch.
    virtual QList<qint64> BranchesList() const = 0;
    // The typed orders' field of the branch: "PREQ_FLD", or "PREQ_FLD_" + the branch's id.
    virtual QString GetPreqFieldName(qint64 Branch) const = 0;
    // Clears the branch's quantities of the supplier's typed orders.
    virtual void ClearPreqbyORG(qint64 Branch, qint64 Supplier) = 0;
    // Shows the typed orders' total.
    virtual void SetSumLblCaption() = 0;
};
#define IMultiPriceOrderOwner_iid "ostprice.IMultiPriceOrderOwner"
Q_DECLARE_INTERFACE(IMultiPriceOrderOwner, IMultiPriceOrderOwner_iid)

// "Выбор комментария": one text for all.
class TGetCommentForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetCommentForm(QWidget* Owner = nullptr);
    QLineEdit* EditComment = nullptr;
};

class TMultiPriceOrderTotalForm : public TForm, public IMultiPriceOrderTotal
{
    Q_OBJECT
    Q_INTERFACES(IMultiPriceOrderTotal)
public:
    Q_INVOKABLE explicit TMultiPriceOrderTotalForm(QWidget* Owner = nullptr);
    ~TMultiPriceOrderTotalForm() override;

    // Per supplier, branch and price list (CDS) and per branch (CDSTotal).
    TClientDataSet* CDS() const { return FCDS; }
    TClientDataSet* CDSTotal() const { return FCDSTotal; }

    // Computes both datasets from the typed orders DS (the nearest of its parents that implements
    // IMultiPriceOrderOwner is the window they belong to) and shows the totals. The caller may copy
    // its saved data into CDS first.
    void CalcTotals(TClientDataSet* DS);

    // IMultiPriceOrderTotal; the branches are the owner's.
    void SetPreviousTotals(TDataSet* Previous) override;
    void CalcTotals(TDataSet* TypedOrders, const QList<qint64>& Branches) override;
    TClientDataSet* Totals() override { return FCDS; }
    int ShowModalTotals() override { return ShowModalForm(); }
    void ShowSummary();
    // Shows the dialog modally; QDialog::Accepted on "Принять".
    int ShowModalForm();
    int ModalResult() const { return FModalResult; }

    // Toggles CHECKED or CAN_USE of the current row (a click on its cell).
    void ToggleCurrent(const QString& FieldName);
    // The comment of the current branch and of every row in view.
    void SetBranchComment(const QString& Text);
    // "Продублировать комментарий для всех остальных".
    void N2Click();
    // "Отказаться от заявки по этому поставщику (удалить)".
    void ActionRefuseExecute();
    void ApplyBranchFilter();

    TkmDBGrid* GridTop = nullptr;
    TkmDBGrid* Grid = nullptr;
    QSplitter* Splitter = nullptr;
    QCheckBox* CheckFilterBranches = nullptr;
    QLabel* LabSumma = nullptr;
    QLabel* LabSummaChecked = nullptr;
    QLabel* LabRecNo = nullptr;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void CreateCDS();
    void SetupGrids();
    void Finish(int Result);

    TClientDataSet* FCDS = nullptr;
    TClientDataSet* FCDSTotal = nullptr;
    QPointer<TClientDataSet> FDS;
    IMultiPriceOrderOwner* FOwnerForm = nullptr;
    int FModalResult = QDialog::Rejected;
    QEventLoop* FLoop = nullptr;
    bool FInSummary = false;
};

#endif // PRICES_MULTIPRICEORDERTOTALUNIT_H
