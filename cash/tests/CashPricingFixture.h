// A check over a real database's shared settings, for the pay-type and pricing tests: the check
// with its rows, its pay type and client mode, its pricing, and the notices shown meanwhile.
#ifndef CASH_TESTS_CASHPRICINGFIXTURE_H
#define CASH_TESTS_CASHPRICINGFIXTURE_H

#include "cash/CashCheck.h"
#include "cash/CashPayTypes.h"
#include "cash/CashPricing.h"
#include "datamodule/DBMainUnitDiscounts.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmIniUnitDB.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/IniFiles.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/DatabaseSqlTest.h"

#include <cmath>
#include <memory>

class CashPricingFixture : public DatabaseSqlTest
{
protected:
    // One check row; NaN / INT_MIN leave the optional fields null.
    struct TRow
    {
        double PriceOut = 100, PriceSup = 50;
        qint64 Quantity = 1;
        int Dnmr = 1;
        int Vital = 0, Partial = 1;
        // NaN marks an absent value because 0 is a possible discount; MaxDiscount uses INT_MIN for
        // the same reason, as 0 there forbids any discount.
        double Fixed = NAN, FixedSumm = NAN;
        int MaxDiscount = INT_MIN;
        int DrDscOff = 0;
        bool Gift = false;
    };

    // Can be called again inside a test to get a fresh check, which the table of row prices does
    // for each case. Anything taken from the earlier check is invalid afterwards.
    void SetUp() override
    {
        shared().EraseSection(QStringLiteral("common"));
        shared().EraseSection(QStringLiteral("cashform"));
        shared().EraseSection(QStringLiteral("pricecashscripts"));
        exec("delete from orgs_cash_discounts");
        exec("delete from discount_coupons");
        exec("delete from discount_coupon_types");
        // Pricing refers to the modes and the modes refer to the check, so they are released in
        // that order before the check is replaced.
        pricing.reset();
        modes.reset();
        check = std::make_unique<TCashCheck>();
        check->OpenEmpty();
        // No rounding by default, so that expected prices follow from the percent alone.
        check->CurrRovnParam = check->CurrRovnParamIsLiveneed = 0;
        // A borrowed pointer into the current check; it has to be taken again whenever the check
        // is replaced.
        rows = check->TaThis();
        modes = std::make_unique<TCashModes>(shared(), local, *check);
        discounts = std::make_unique<TDMDiscounts>(&db(), &shared().IniFile());
        pricing = std::make_unique<TCashPricing>(*modes, shared(), discounts.get());
        CloseHints();
    }
    void TearDown() override
    {
        CloseHints();
        pricing.reset();
        // The compiled script is kept outside the fixture's objects, so without this the next test
        // could run the script of this one.
        ResetCashDiscountPercentScript();
    }

    // The notices on show as "header: text", the oldest first.
    static QStringList hints()
    {
        QStringList shown;
        for (TDesktopAlert* a : HintStack()->Alerts())
            shown << a->HeaderText() + QStringLiteral(": ") + a->MessageText();
        return shown;
    }

    void addRow(const TRow& r)
    {
        rows->Append();
        const auto set = [&](const char* name, const QVariant& v) { rows->FieldByName(QString::fromLatin1(name))->SetAsVariant(v); };
        if (r.Gift)
            set("IDPRIMARY_PARENT", 1);
        // PRICE starts equal to the sale price; repricing changes PRICE, while PRICE_OUT stays as
        // the value it is worked out from.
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
    // Walks the dataset to its end, so the current row is lost: a test that edits a row must
    // position itself again.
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

    // Created on first use and then kept, so a repeated SetUp clears its sections but goes on with
    // the same object.
    TMyDBIniFile& shared()
    {
        if (!sharedIni)
            sharedIni = std::make_unique<TMyDBIniFile>(nullptr, &db());
        return *sharedIni;
    }

    TMemIniFile local{QString()};
    // Members are destroyed in reverse order, so the two settings stores and the check outlive the
    // modes and pricing that refer to them.
    std::unique_ptr<TMyDBIniFile> sharedIni;
    std::unique_ptr<TCashCheck> check;
    TDataSet* rows = nullptr;
    std::unique_ptr<TCashModes> modes;
    std::unique_ptr<TDMDiscounts> discounts;
    std::unique_ptr<TCashPricing> pricing;
};

#endif // CASH_TESTS_CASHPRICINGFIXTURE_H
