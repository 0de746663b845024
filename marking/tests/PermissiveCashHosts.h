// The permissive mode on for a cash desk's test database: the program's check registered, a token
// of the storage, the goods put in a group whose marks are checked, the stand-in CDN listing one
// stand-in host; undone when it goes.
#ifndef MARKING_TESTS_PERMISSIVECASHHOSTS_H
#define MARKING_TESTS_PERMISSIVECASHHOSTS_H

#include "marking/tests/PermissiveStandIn.h"

#include "cash/CashUnit.h"
#include "marking/GisMTCashSale.h"

#include <gtest/gtest.h>

class PermissiveCashHosts
{
public:
    PermissiveCashHosts(TFbDatabase& Db, qint64 Storage, qint64 Goods) : FDb(Db)
    {
        TGisMTCashUtils::ResetHostTable();
        exec("insert into goods_groups (id, name, gismt_group, gismt_check) values (50, 'Обувь', 'shoes', 1)");
        exec("insert into goods_groups_ref (id_goods, id_goods_groups) values (?, 50)", {Goods});
        exec("insert into orgs_tokens (id_orgs, token, token_type, dt_end) values (?, 'perm-token-7f3a', 'GISMT_CASH', "
             "dateadd(1 day to current_timestamp))",
             {Storage});
        EXPECT_TRUE(Cdn.Start());
        EXPECT_TRUE(Host.Start());
        Cdn.Hosts << Host.Name();
        AppIniFile().WriteString(QStringLiteral("HTTP_GISMT"), QStringLiteral("CdnInfoHost"), Cdn.Url());
        TGisMTCashUtils::SetServerTimeout(5);
        TCashForm::SetGisMTActive(true);
    }
    ~PermissiveCashHosts()
    {
        TCashForm::SetGisMTActive(FGisMTWas);
        TGisMTCashUtils::ResetHostTable();
        for (const char* table : {"ORGS_TOKENS", "GOODS_GROUPS_REF", "GOODS_GROUPS"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
    }
    PermissiveCashHosts(const PermissiveCashHosts&) = delete;
    PermissiveCashHosts& operator=(const PermissiveCashHosts&) = delete;

    // The host's answer for a code found, valid and sold: the cashier is asked, or the sale blocked.
    static QJsonObject SoldAnswer(const QString& Code)
    {
        return QJsonObject{{QStringLiteral("cis"), Code},        {QStringLiteral("found"), true},
                           {QStringLiteral("valid"), true},      {QStringLiteral("verified"), true},
                           {QStringLiteral("realizable"), true}, {QStringLiteral("utilised"), true},
                           {QStringLiteral("sold"), true},       {QStringLiteral("isOwner"), true},
                           {QStringLiteral("reqTimestamp"), QJsonValue(qint64(1765000000000))}};
    }

private:
    void exec(const QString& Sql, const QVariantList& Values = {}) { FibExecSQL(Sql, Values, &FDb); }
    void exec(const char* Sql, const QVariantList& Values = {}) { exec(QString::fromUtf8(Sql), Values); }

    TFbDatabase& FDb;
    const bool FGisMTWas = TCashForm::GisMTActive();
    const TGisMTCashSaleRegistration FRegistration;
    const TScopedSetting<QString> FCa{SetCurlCaFile, PermissiveTls().CaFile};

public:
    PermissiveCdn Cdn{PermissiveTls()};
    PermissiveHost Host{PermissiveTls()};
};

#endif // MARKING_TESTS_PERMISSIVECASHHOSTS_H
