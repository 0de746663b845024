#include "invoices_in/InvoiceRowQuantity.h"

#include "core/Currency.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/kmMath.h"
#include "core/kmRationalUnit.h"
#include "platform/dataset/DataSet.h"

#include <climits>
#include <cmath>

namespace InvoiceRowQuantity {

const char* const Fields[12] = {
    "QUANTITY_STRING", "QUANTITY", "QUANTITY_DNMR", "PLACE_CAP", "PLACE_CAP1", "QUANTITY_PLACES",
    "QUANTITY_SCATTERED_STRING", "QUANTITY_SCATTERED", "QUANTITY_SCATTERED_DNMR", "QUANTITY_DIV_INVOICE_STRING",
    "QUANTITY_DIV_INVOICE", "QUANTITY_DIV_INVOICE_DNMR"};

namespace invoiceRowQuantity {
namespace {

QVariant textOrNull(const TRational& r)
{
    const QString s = RationalToString(r, -1, true);
    return s.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
}

} // namespace
} // namespace invoiceRowQuantity

void CheckText(const QString& Text)
{
    QString t = Text.trimmed();
    if (!t.contains(u'/') && !t.contains(u':'))
        return;
    // The program writes a whole part with its fraction as "2 (1/2)".
    t.remove(u'(').remove(u')');
    if (ParseStringToRational(t).Denominator <= 0)
        throw Exception(QStringLiteral("Количество «%1» не записано: знаменатель дроби должен быть целым числом больше "
                                       "нуля, например 1/2.")
                            .arg(Text.trimmed()));
}

void GuardTexts(TDataSet* DS)
{
    for (const char* name : {"QUANTITY_STRING", "QUANTITY_SCATTERED_STRING", "QUANTITY_DIV_INVOICE_STRING"})
        if (TField* f = DS->FindField(QLatin1String(name)))
            f->OnValidate = [](TField* Sender) { CheckText(Sender->AsString()); };
}

TResult QuantityChange(TField* Sender, bool AutoShowSumma, const std::function<bool(TDataSet*)>& Refused)
{
    TDataSet* ds = Sender->DataSet();
    TResult res;
    auto setT = [&] { res.T = AutoShowSumma; };
    const QString name = Sender->FieldName().toUpper();
    TField* fQ = ds->FieldByName(QStringLiteral("QUANTITY"));
    TField* fQD = ds->FieldByName(QStringLiteral("QUANTITY_DNMR"));
    TField* fQS = ds->FieldByName(QStringLiteral("QUANTITY_STRING"));
    TField* fL = ds->FieldByName(QStringLiteral("QUANTITY_SCATTERED"));
    TField* fLD = ds->FieldByName(QStringLiteral("QUANTITY_SCATTERED_DNMR"));
    TField* fLS = ds->FieldByName(QStringLiteral("QUANTITY_SCATTERED_STRING"));
    TField* fN = ds->FieldByName(QStringLiteral("QUANTITY_PLACES"));
    auto write = [](TField* num, TField* den, TField* text, const TRational& r) {
        num->SetValue(r.Numerator);
        den->SetValue(r.DenominatorAsVariant());
        text->SetValue(invoiceRowQuantity::textOrNull(r));
    };
    auto readPair = [](TField* num, TField* den) { return TRational(num->AsLargeInt(), qint32(den->AsInteger())); };
    const bool quantitySender = name == u"QUANTITY" || name == u"QUANTITY_DNMR" || name == u"QUANTITY_STRING";
    const bool looseSender = name.startsWith(u"QUANTITY_SCATTERED");

    // 1. Text and number.
    if (name == u"QUANTITY_STRING") {
        write(fQ, fQD, fQS, ParseStringToRational(fQS->AsString()));
        res.S = true;
    } else if (name == u"QUANTITY" || name == u"QUANTITY_DNMR") {
        fQS->SetValue(invoiceRowQuantity::textOrNull(readPair(fQ, fQD)));
        res.S = true;
    } else if (name == u"QUANTITY_SCATTERED_STRING") {
        write(fL, fLD, fLS, ParseStringToRational(fLS->AsString()));
    } else if (looseSender) {
        fLS->SetValue(invoiceRowQuantity::textOrNull(readPair(fL, fLD)));
    } else if (name.startsWith(u"QUANTITY_DIV_INVOICE")) {
        TField* n = ds->FieldByName(QStringLiteral("QUANTITY_DIV_INVOICE"));
        TField* d = ds->FieldByName(QStringLiteral("QUANTITY_DIV_INVOICE_DNMR"));
        TField* t = ds->FieldByName(QStringLiteral("QUANTITY_DIV_INVOICE_STRING"));
        if (name == u"QUANTITY_DIV_INVOICE_STRING")
            write(n, d, t, ParseStringToRational(t->AsString()));
        else
            t->SetValue(invoiceRowQuantity::textOrNull(readPair(n, d)));
        setT();
    }

    // 2. The window's own checks of the quantity.
    bool skipPlaces = false;
    if (Refused && Refused(ds)) {
        fQ->Clear();
        fQS->Clear();
        res.S = true;
        skipPlaces = true;
    }

    const int C = ds->FieldByName(QStringLiteral("PLACE_CAP"))->AsInteger();
    auto placesTimesCap = [&] {
        const qint64 product = qint64(fN->AsInteger()) * C;
        if (product > INT_MAX || product < INT_MIN)
            throw EIntOverflow();
        return TRational(product);
    };
    TRational Q = readPair(fQ, fQD);
    const TRational L = readPair(fL, fLD);
    auto placesOf = [&](const TRational& q) { return C == 0 ? 0 : int(std::trunc(RationalToFloat(q) / C)); };

    if (!skipPlaces) {
        // 3. Places to quantity.
        if (looseSender) {
            if (L + placesTimesCap() != Q) {
                Q = L + placesTimesCap();
                write(fQ, fQD, fQS, Q);
                res.S = true;
                setT();
            }
        } else if (C > 0 && !quantitySender && !(name == u"PLACE_CAP" && fQ->AsLargeInt() != 0)) {
            if (placesOf(Q) != fN->AsInteger()) {
                Q = L + placesTimesCap();
                write(fQ, fQD, fQS, Q);
                res.S = true;
                setT();
            }
        }
    }
    // 4. Quantity to places.
    if (C >= 1 && placesOf(Q) != fN->AsInteger()
        && (quantitySender || (name == u"PLACE_CAP" && fQ->AsLargeInt() != 0))) {
        fN->SetValue(placesOf(Q));
        res.S = true;
        setT();
    } else if (C == 0 && fN->AsInteger() != 0) {
        fN->SetValue(0);
        res.S = true;
        setT();
    }
    // 5. Loose remainder.
    if (L + placesTimesCap() != Q) {
        write(fL, fLD, fLS, Q - placesTimesCap());
        setT();
    }
    return res;
}

void RowSummary(TDataSet* DS)
{
    const double q = RationalToFloat(TRational(DS->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(),
                                               qint32(DS->FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsInteger())));
    auto sums = [&](const char* price, const char* nds, const char* sum, const char* sumNds, const char* sumWo) {
        const Currency s = Currency::fromDouble(
            kmRoundTo(DS->FieldByName(QLatin1String(price))->AsCurrency().toDouble() * q, -4, rpDefault));
        const int rate = DS->FieldByName(QLatin1String(nds))->AsInteger();
        const Currency vat = rate == -100
            ? Currency()
            : Currency::fromDouble(kmRoundTo(s.toDouble() * rate / (rate + 100), -4, rpDefault));
        DS->FieldByName(QLatin1String(sum))->SetAsCurrency(s);
        DS->FieldByName(QLatin1String(sumNds))->SetAsCurrency(vat);
        DS->FieldByName(QLatin1String(sumWo))->SetAsCurrency(s - vat);
    };
    sums("PRICE", "NDS", "SUMMARY", "SUMMARY_NDS", "SUMMARY_WITHOUT_NDS");
    sums("PRICE_OUT", "NDS_OUT", "SUMMARY_OUT", "SUMMARY_NDS_OUT", "SUMMARY_WITHOUT_NDS_OUT");
}

} // namespace InvoiceRowQuantity
