#include "journals/CardsFileThread.h"

#include "core/kmMath.h"
#include "core/kmRationalUnit.h"
#include "datamodule/DBMainUnitHelpers.h"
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

qint64 cardsLarge(TDataSet* D, const char* Name)
{
    const TField* f = D->FindField(QString::fromLatin1(Name));
    return f && !f->IsNull() ? f->AsLargeInt() : 0;
}

bool cardsIsNull(TDataSet* D, const char* Name)
{
    const TField* f = D->FindField(QString::fromLatin1(Name));
    return !f || f->IsNull();
}

Currency cardsMoney(TDataSet* D, const char* Name)
{
    return Currency::fromDouble(cardsFloat(D, Name));
}

void cardsSet(TDataSet* D, const char* Name, const QVariant& Value)
{
    if (TField* f = D->FindField(QString::fromLatin1(Name)))
        f->SetAsVariant(Value);
}

} // namespace

void CalcCardsRowColumns(TDataSet* D, int FormulaGNVLS, int NacenType)
{
    using namespace TaxSummary;
    const int ndsOut = cardsInt(D, "NDS_OUT"), ndsCards = cardsInt(D, "NDS_CARDS"), nds = cardsInt(D, "NDS");
    const int liveNeed = cardsInt(D, "ISLIVENEED_GOODS"), narcotic = cardsInt(D, "ISNARCOTIC_GOODS");
    const int wholesale = cardsInt(D, "IS_WHOLESALE_STORAGE");
    const qint64 parentOrg = cardsLarge(D, "ID_PARENT_ORG_STORAGE"), storage = cardsLarge(D, "ID_STORAGE_II");
    const Currency priceCards = cardsMoney(D, "PRICE_CARDS"), priceFirst = cardsMoney(D, "PRICE_FIRST_CARDS");
    const Currency priceOut = cardsMoney(D, "PRICE_OUT"), priceReg = cardsMoney(D, "PRICE_REGISTRY_CARDS");
    const Currency priceRP = cardsMoney(D, "PRICE_RP");

    cardsSet(D, "PERCENT_IN",
             GetMarkupPercent(priceFirst.toDouble() * (ndsCards / 100.0 + 1), priceCards.toDouble(), -2));
    cardsSet(D, "PERCENT", GetNacenPercent(ndsOut, ndsCards, priceOut, priceCards));
    // A 0 of the storage reads the shared setting here; below a null does.
    const int formula0 = cardsInt(D, "FIRST_PERC_FORMULA_GNVLS") != 0 ? cardsInt(D, "FIRST_PERC_FORMULA_GNVLS") : FormulaGNVLS;
    const int type0 = cardsInt(D, "FIRST_NACEN_TYPE") != 0 ? cardsInt(D, "FIRST_NACEN_TYPE") : NacenType;
    cardsSet(D, "PERCENT_FIRST",
             kmRoundTo(GetFirstPercent(priceOut, priceCards, priceFirst, priceRP, priceReg, ndsOut, ndsCards, liveNeed,
                                       wholesale, type0, formula0),
                       -2));
    const Currency registry = GetRegistryPriceByPriority(priceRP, priceReg);
    cardsSet(D, "PERCENT_REGISTRY", GetMarkupPercent(registry.toDouble(), priceOut.toDouble(), -1));
    const double maxPercent = CheckMaxPercent(cardsFloat(D, "MAXPERCENT_GOODS"), priceFirst, liveNeed != 0,
                                              narcotic != 0, wholesale != 0, storage, parentOrg);
    cardsSet(D, "MAXPERCENT", maxPercent);
    const double maxPercentOpt = GetMaxPercentOpt(priceFirst, liveNeed != 0, narcotic != 0, storage, parentOrg);
    cardsSet(D, "MAXPERCENT_OPT", maxPercentOpt);
    const int formula1 = cardsIsNull(D, "FIRST_PERC_FORMULA_GNVLS") ? FormulaGNVLS : cardsInt(D, "FIRST_PERC_FORMULA_GNVLS");
    const int type1 = cardsIsNull(D, "FIRST_NACEN_TYPE") ? NacenType : cardsInt(D, "FIRST_NACEN_TYPE");
    const Currency maxPrice = GetOutPriceFromFirstPercent(maxPercent, priceCards, priceFirst, priceRP, priceReg, ndsOut,
                                                          nds, liveNeed, narcotic, wholesale, type1, formula1);
    cardsSet(D, "MAXPRICE_OUT", maxPrice.toDouble());
    const Currency maxPriceReg = GetMaxPriceFromRegistry(maxPercent, maxPercentOpt, priceRP, priceReg, ndsOut, nds,
                                                         liveNeed, narcotic, type1);
    cardsSet(D, "MAXPRICE_OUT_REG", maxPriceReg.toDouble());
    const int boxType = cardsInt(D, "BOX_TYPE_GOODS");
    cardsSet(D, "BOX_TYPE_NAME", boxType >= 0 && boxType <= 2 ? GetBoxTypeName(quint8(boxType))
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
