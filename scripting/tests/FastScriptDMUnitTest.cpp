// The evened prices of the data module run real scripts through the script object.
#include "scripting/FastScriptDMUnit.h"

#include "core/ScopedValue.h"
#include "core/TStringList.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "datamodule/DBMainUnitPrices.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmIniUnitDB.h"
#include "scripting/FastScriptUnit.h"
#include "services/NoticeHook.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

Currency money(double value) { return Currency::fromDouble(value); }

} // namespace

class EqualPricesScriptTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        FibExecSQL(QStringLiteral("delete from ini"), {}, &db());
        ini.ClearCash();
        orgs.SetSettingsIni(&ini);
        ini.WriteString(QStringLiteral("common"), QStringLiteral("EqualCensPercent"), QStringLiteral("10"));
    }

    QString script(const QString& name, const QString& text)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("\xEF\xBB\xBF" + text.toUtf8());  // UTF-8 with its mark (without one a script is ANSI)
        return path;
    }
    void use(const QString& key, const QString& name) { ini.WriteString(QStringLiteral("common"), key, name); }
    Currency in(double currValue) { return prices.GetEqualPricesFromScript(7, money(currValue), money(50), 20); }

    TDMFastScripts engine;
    const TRegistration<IDMScripts> registration{&engine};
    QList<QPair<QString, QString>> notices;
    const TScopedSetting<NoticeFunc> noticeHook{SetNoticeFunc, [this](const QString& m, const QString& h, int, int) {
                                                    notices << qMakePair(h, m);
                                                }};
    QTemporaryDir dir;
    TUIBDBIniFile ini{&db(), QStringLiteral("INI")};
    TDMOrgs orgs{&db()};
    TDMPrices prices{&db(), &ini, nullptr, &orgs};
};

TEST_F(EqualPricesScriptTest, IncomingScriptEvensThePrice)
{
    EXPECT_EQ(money(100), in(100));  // no script set
    const QString path = script(QStringLiteral("even.pas"),
                                QStringLiteral("var Result, EqualPricesPercent, Price, NDS, ID_GOODS: Variant;\n"
                                               "begin\n"
                                               "  if Result > 90 then\n"
                                               "    Result := Price * (1 + EqualPricesPercent / 100) + NDS + ID_GOODS / 1000;\n"
                                               "end.\n"));
    use(QStringLiteral("EqualCensScript"), u'"' + path + u'"');
    EXPECT_EQ(money(75.007), in(100));
    EXPECT_EQ(money(80), in(80));  // the script keeps Result as it came

    // Kept between calls: a changed file is not read again ...
    script(QStringLiteral("even.pas"), QStringLiteral("var Result: Variant; begin Result := 1; end."));
    EXPECT_EQ(money(75.007), in(100));
    // ... until the setting names another file.
    use(QStringLiteral("EqualCensScript"), script(QStringLiteral("other.pas"),
                                                  QStringLiteral("var Result: Variant; begin Result := 2; end.")));
    EXPECT_EQ(money(2), in(100));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(EqualPricesScriptTest, OutgoingScriptGetsItsVariables)
{
    // The storage's own first mark-up type; without one the shared setting FirstNacenType.
    const qint64 storage = FibExecSQL(QStringLiteral("insert into orgs (name, is_storage, first_nacen_type) "
                                                     "values ('Склад', 1, 3) returning id"),
                                      {}, &db())
                               .toLongLong();
    ini.WriteInteger(QStringLiteral("common"), QStringLiteral("FirstNacenType"), 1);
    ini.WriteInteger(QStringLiteral("common"), QStringLiteral("newfirstpercentformula"), 4);
    use(QStringLiteral("EqualRSCensScript"),
        script(QStringLiteral("out.pas"),
               QStringLiteral("var Result, EqualPricesPercent, Price, NDS, ID_GOODS, FirstPrice, FirstPercentFormula,"
                              " FirstPercentType: Variant;\n"
                              "begin\n"
                              "  Result := FirstPrice * 1000 + Price + EqualPricesPercent / 100 + NDS / 1000"
                              " + FirstPercentFormula * 10 + FirstPercentType + ID_GOODS / 10000;\n"
                              "end.\n")));
    EXPECT_EQ(money(12000 + 34 + 0.1 + 0.01 + 40 + 3 + 0.0007),
              prices.GetEqualOutPricesFromScript(7, money(1), money(12), money(34), 10, storage));
    EXPECT_EQ(money(12000 + 34 + 0.1 + 0.01 + 40 + 1 + 0.0007),
              prices.GetEqualOutPricesFromScript(7, money(1), money(12), money(34), 10, 0));
    // The incoming script is another setting.
    EXPECT_EQ(money(1), in(1));
}

TEST_F(EqualPricesScriptTest, FailuresKeepThePrice)
{
    use(QStringLiteral("EqualCensScript"), script(QStringLiteral("bad.pas"), QStringLiteral("begin Result := ; end.")));
    EXPECT_EQ(money(100), in(100));
    EXPECT_EQ(money(90), in(90));
    // The compile error shows once, with the script's error text.
    ASSERT_EQ(1, notices.size());
    EXPECT_TRUE(notices[0].second.startsWith(QStringLiteral("Ошибка : "))) << notices[0].second.toStdString();

    use(QStringLiteral("EqualCensScript"),
        script(QStringLiteral("raises.pas"),
               QStringLiteral("var Result: Variant; begin Result := 1; raise Exception.Create('нет цены'); end.")));
    EXPECT_EQ(money(100), in(100));
    ASSERT_EQ(2, notices.size());
    EXPECT_EQ(QStringLiteral("Ошибка при выполнении скрипта"), notices[1].first);
    EXPECT_TRUE(notices[1].second.contains(QStringLiteral("нет цены"))) << notices[1].second.toStdString();

    use(QStringLiteral("EqualCensScript"), dir.filePath(QStringLiteral("missing.pas")));
    EXPECT_THROW(in(100), Exception);
}

// A relative name is read from the database file store's "scripts\" first.
TEST_F(EqualPricesScriptTest, ScriptFromTheFileStore)
{
    TDM dm;
    dm.UIBDB()->setDatabaseName(database().path());
    dm.FibDB()->setDatabaseName(database().path());
    dm.Connect(false);
    TStringList lines{QStringLiteral("var Result: Variant;"), QStringLiteral("begin Result := 42; end.")};
    dm.DBFileFromStrings(QStringLiteral("scripts\\even_db.pas"), lines, {}, ptNone);
    use(QStringLiteral("EqualCensScript"), QStringLiteral("even_db.pas"));
    EXPECT_EQ(money(42), in(100));

    TMyFastScript s;
    s.LoadFromFile(QStringLiteral("SCRIPTS\\even_db.pas"));
    EXPECT_EQ(QStringLiteral("SCRIPTS\\even_db.pas"), s.FileName);
    EXPECT_EQ(QStringLiteral("PascalScript"), s.SyntaxType);
    dm.DBFileDelete(QStringLiteral("scripts\\even_db.pas"));
    dm.Disconnect();
}
