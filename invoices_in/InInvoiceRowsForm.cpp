// The incoming invoice window's operations on its rows that other windows call.
#include "invoices_in/InInvoiceUnit.h"

#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceGoodsEntry.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceRowsView.h"

#include "core/Exception.h"
#include "gui/kmShowHintUnit.h"

#include <QToolButton>

namespace {

// Runs a goods entry step; its refusals become warnings.
template <class F> void entryStep(F Body)
{
    // Only exceptions derived from std::exception stop here; anything else goes on to the caller.
    try {
        Body();
    } catch (const std::exception& e) {
        CreateHintW(ExceptionMessage(e));
    }
}

} // namespace

void TInInvoiceForm::AddFromRefGoods(qint64 ID_GOODS)
{
    entryStep([&] { FData->Rows()->GoodsEntry->AddFromRefGoods(ID_GOODS); });
}

void TInInvoiceForm::RefreshBalancesGoods()
{
    // The view's refresh also restores the selected column and the scroll position; without a view
    // the rows are refreshed directly.
    if (FRowsView)
        FRowsView->RefreshBalances();
    else
        FData->Rows()->RefreshBalancesGoods();
}

void TInInvoiceForm::SetRowFromOutJournalGoods(qint64 ID, TRational& Quantity)
{
    // A failure here is shown as an error, not as the warning that entryStep gives. Quantity goes
    // in by reference, so the goods entry can change the caller's value.
    try {
        FData->Rows()->GoodsEntry->SetRowFromOutJournalGoods(ID, Quantity);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

void TInInvoiceForm::SetAutoShowSumma(bool Value)
{
    // The bottom panel's toggle keeps the rows' flag and shows the totals when switched on.
    if (FRowsView && FRowsView->BtnAutoPeresOstat)
        FRowsView->BtnAutoPeresOstat->setChecked(Value);
    // Written directly as well, because the button may not exist and setChecked emits nothing when
    // its state stays the same.
    FData->Rows()->AutoShowSumma = Value;
}

bool TInInvoiceForm::GetAutoShowSumma()
{
    return FData->Rows()->AutoShowSumma;
}

void TInInvoiceForm::SetBarcode(const QString& Value)
{
    if (!IsOpened() || Value.trimmed().isEmpty())
        return;
    entryStep([&] { FData->Rows()->GoodsEntry->SetBarcode(Value.trimmed()); });
}

QString TInInvoiceForm::GetBarcode()
{
    return IsOpened() ? FData->Rows()->GoodsEntry->GetBarcode() : QString();
}

void TInInvoiceForm::SetCodeGoods(const QString& Value)
{
    if (!IsOpened() || Value.trimmed().isEmpty())
        return;
    // The trim above only tests for blank text; the code itself is passed on as it was given.
    entryStep([&] { FData->Rows()->GoodsEntry->SetCodeGoods(Value); });
}

QString TInInvoiceForm::GetCodeGoods()
{
    return IsOpened() ? FData->Rows()->GoodsEntry->GetCodeGoods() : QString();
}

void TInInvoiceForm::SetIDGoods(qint64 Value)
{
    // Zero means no goods, so it is ignored and does not clear the row.
    if (!IsOpened() || Value == 0)
        return;
    entryStep([&] { FData->Rows()->GoodsEntry->SetIDGoods(Value); });
}

qint64 TInInvoiceForm::GetIDGoods()
{
    return IsOpened() ? FData->Rows()->GoodsEntry->GetIDGoods() : 0;
}
