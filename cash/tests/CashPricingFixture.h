// A check's rows over a real database's shared settings, for the pay-type and pricing tests:
// a TClientDataSet with the row fields that pricing reads, the pay type and client mode of the
// check, its pricing, and the notices shown meanwhile.
#ifndef CASH_TESTS_CASHPRICINGFIXTURE_H
#define CASH_TESTS_CASHPRICINGFIXTURE_H

#include "cash/CashPayTypes.h"
#include "cash/CashPricing.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnitDiscounts.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmIniUnitDB.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/IniFiles.h"
#include "services/NoticeHook.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/TempDatabase.h"

#include <cmath>
#include <memory>

class CashPricingFixture : public DatabaseTest
{
protected:
    struct TNotice
    {
        QString Text, Header;
        int Kind = 0;
    };
    // One check row; NaN / INT_MIN leave the optional fields null.
    struct TRow
    {
        double PriceOut = 100, PriceSup = 50;
        qint64 Quantity = 1;
        int Dnmr = 1;
        int Vital = 0, Partial = 1;
        double Fixed = NAN, FixedSumm = NAN;
        int MaxDiscount = INT_MIN;
        int DrDscOff = 0;
        bool Gift = false;
    };

    void SetUp() override
    {
        shared().EraseSection(QStringLiteral("common"));
        shared().EraseSection(QStringLiteral("cashform"));
        shared().EraseSection(QStringLiteral("pricecashscripts"));
        exec("delete from orgs_cash_discounts");
        exec("delete from discount_coupons");
        exec("delete from discount_coupon_types");
        rows = std::make_unique<TClientDataSet>();
        TFieldDefs& defs = rows->FieldDefs();
        defs.Add(QStringLiteral("IDPRIMARY"), ftInteger);
        defs.Add(QStringLiteral("IDPRIMARY_PARENT"), ftInteger);
        for (const char* name : {"PRICE", "PRICE_OUT", "PRICE_SUP", "FIXED_DISCOUNTS_SUMMARY"})
            defs.Add(QString::fromLatin1(name), ftCurrency);
        defs.Add(QStringLiteral("QUANTITY"), ftLargeint);
        defs.Add(QStringLiteral("QUANTITY_DNMR"), ftInteger);
        for (const char* name : {"ISLIVENEED", "ISPARTIALDISCOUNT", "DR_DSC_OFF"})
            defs.Add(QString::fromLatin1(name), ftSmallint);
        defs.Add(QStringLiteral("FIXED_DISCOUNTS"), ftFloat);
        defs.Add(QStringLiteral("MAXDISCOUNT"), ftInteger);
        rows->CreateDataSet();
        modes = std::make_unique<TCashModes>(shared(), local);
        discounts = std::make_unique<TDMDiscounts>(&db(), &shared().IniFile());
        pricing = std::make_unique<TCashPricing>(rows.get(), *modes, shared(), discounts.get());
    }
    void TearDown() override
    {
        pricing.reset();
        ResetCashDiscountPercentScript();
    }

    void addRow(const TRow& r)
    {
        rows->Append();
        const auto set = [&](const char* name, const QVariant& v) { rows->FieldByName(QString::fromLatin1(name))->SetAsVariant(v); };
        set("IDPRIMARY", rows->RecordCount() + 1);
        if (r.Gift)
            set("IDPRIMARY_PARENT", 1);
        rows->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Currency::fromDouble(r.PriceOut));
        rows->FieldByName(QStringLiteral("PRICE_OUT"))->SetAsCurrency(Currency::fromDouble(r.PriceOut));
        rows->FieldByName(QStringLiteral("PRICE_SUP"))->SetAsCurrency(Currency::fromDouble(r.PriceSup));
        set("QUANTITY", r.Quantity);
        set("QUANTITY_DNMR", r.Dnmr);
        set("ISLIVENEED", r.Vital);
        set("ISPARTIALDISCOUNT", r.Partial);
        set("DR_DSC_OFF", r.DrDscOff);
        if (!std::isnan(r.Fixed))
            set("FIXED_DISCOUNTS", r.Fixed);
        if (!std::isnan(r.FixedSumm))
            rows->FieldByName(QStringLiteral("FIXED_DISCOUNTS_SUMMARY"))->SetAsCurrency(Currency::fromDouble(r.FixedSumm));
        if (r.MaxDiscount != INT_MIN)
            set("MAXDISCOUNT", r.MaxDiscount);
        rows->Post();
    }
    QList<double> prices()
    {
        QList<double> result;
        for (rows->First(); !rows->Eof(); rows->Next())
            result.append(rows->FieldByName(QStringLiteral("PRICE"))->AsCurrency().toDouble());
        return result;
    }
    void setting(const char* key, const QString& value, const char* section = "common")
    {
        shared().WriteString(QString::fromLatin1(section), QString::fromLatin1(key), value);
    }

    static void exec(const char* sql, const QVariantList& values = {}) { FibExecSQL(QString::fromUtf8(sql), values, &db()); }
    TMyDBIniFile& shared()
    {
        if (!sharedIni)
            sharedIni = std::make_unique<TMyDBIniFile>(nullptr, &db());
        return *sharedIni;
    }

    TMemIniFile local{QString()};
    std::unique_ptr<TMyDBIniFile> sharedIni;
    std::unique_ptr<TClientDataSet> rows;
    std::unique_ptr<TCashModes> modes;
    std::unique_ptr<TDMDiscounts> discounts;
    std::unique_ptr<TCashPricing> pricing;
    QList<TNotice> notices;
    const TScopedSetting<NoticeFunc> noticeHook{SetNoticeFunc, [this](const QString& text, const QString& header, int,
                                                                        int kind) { notices.append({text, header, kind}); }};
};

#endif // CASH_TESTS_CASHPRICINGFIXTURE_H
