// The incoming invoice window's operations on its rows that other windows call.
#include "invoices_in/InInvoiceUnit.h"

#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceGoodsEntry.h"
#include "invoices_in/InInvoiceRows.h"

#include "core/Exception.h"
#include "gui/kmShowHintUnit.h"

void TInInvoiceForm::AddFromRefGoods(qint64 ID_GOODS)
{
    try {
        FData->Rows()->GoodsEntry->AddFromRefGoods(ID_GOODS);
    } catch (const std::exception& e) {
        CreateHintW(ExceptionMessage(e));
    }
}

void TInInvoiceForm::RefreshBalancesGoods()
{
    FData->Rows()->RefreshBalancesGoods();
}
