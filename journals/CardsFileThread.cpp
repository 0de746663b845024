#include "journals/CardsFileThread.h"

#include "core/kmMath.h"
#include "core/kmRationalUnit.h"
#include "datamodule/DBMainUnitHelpers.h"
#include "datamodule/TaxSummaryRows.h"
#include "datamodule/TaxSummaryUnit.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

namespace {

double cardsFloat(TDataSet* D, const char* Name)
{
    const TField* f = D->FindField(QString::fromLatin1(Name));
    return f && !f->IsNull() ? f->AsFloat() : 0.0;
}

int cardsInt(TDataSet* D, const char* Name)
{
    const TField* f = D->FindField(QString::fromLatin1(Name));
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

Currency cardsMoney(TDataSet* D, const char* Name)
{
    return Currency::fromDouble(cardsFloat(D, Name));
}

} // namespace

void CalcCardsRowColumns(TDataSet* D, int FormulaGNVLS, int NacenType)
{
    CalcBatchMarkupColumns(D, FormulaGNVLS, NacenType);
    const int boxType = cardsInt(D, "BOX_TYPE_GOODS");
    if (TField* f = D->FindField(QStringLiteral("BOX_TYPE_NAME")))
        f->SetAsVariant(boxType >= 0 && boxType <= 2 ? GetBoxTypeName(quint8(boxType))
                                                     : QString::number(boxType) + QStringLiteral(" : ?"));
}

TDBCardsThread::TDBCardsThread(bool CreateSuspended, QObject* parent) : TDBThread(CreateSuspended, enUIB, parent)
{
    // Rates are read by the summary on the main thread, before the run.
    FSummary = new TSummary(nullptr, QString(), nullptr);
    const TTaxSummaryValues v = TaxSummaryValues();
    FFirstPercentFormulaGNVLS = v.FirstPercentFormulaGNVLS;
    FFirstNacenType = v.FirstNacenType;
}

TDBCardsThread::~TDBCardsThread()
{
    delete FSummary;
}

void TDBCardsThread::DoGetRecord(TDataSet* Sender, bool& CanAdd)
{
    TDBThread::DoGetRecord(Sender, CanAdd);
    TRational q;
    q.FromFloat(cardsFloat(Sender, "BALANCE_DBL"), -9);
    FSummary->CurrQuantity = q;
    FSummary->CurrPriceOut = kmRoundTo(cardsMoney(Sender, "PRICE_OUT"), -4);
    FSummary->CurrNDSOut = cardsInt(Sender, "NDS_OUT");
    FSummary->CurrPriceSup = cardsMoney(Sender, "PRICE_CARDS");
    FSummary->CurrNDSSup = cardsInt(Sender, "NDS_CARDS");
    FSummary->CurrPriceIn = cardsMoney(Sender, "PRICE");
    FSummary->CurrNDSIn = cardsInt(Sender, "NDS");
    FSummary->Add();
}

void TDBCardsThread::DoPostRecord(TDataSet* Sender)
{
    TDBThread::DoPostRecord(Sender);
    CalcCardsRowColumns(Sender, FFirstPercentFormulaGNVLS, FFirstNacenType);
}
