// The data module's business look-ups as scripts call them, on fixture rows of a real database.
#include "scripting/modules/DBMainScriptsLookups.h"

#include "core/Currency.h"
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "core/Variants.h"
#include "datamodule/tests/DMLookupTest.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStringList.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Connects the script engine to the look-ups: the engine calls it with the name and arguments of a
// declared function, and the returned QVariant becomes that function's value in the script.
QVariant lookupsCall(QObject*, TfsClassVariable* ClassType, const QString& Name, TfsMethodParams& Params)
{
    QVariant result;
    // False means the name is not a look-up at all, and only that raises an error. A known name
    // that leaves the result unset passes through as an invalid QVariant.
    if (!DBMainScriptsCallLookup(Name, Params, result))
        RaiseScriptMethodNotFound(QStringLiteral("Tcallmethodclass"), ClassType, Name);
    return result;
}

// The script's Result, or "error: " and the message when it fails.
QString runLookups(const QString& text, bool js = false, const std::function<void(TfsScript&)>& prepare = {})
{
    // A new engine for each run, so script variables never carry over from one call to the next.
    // Rows written to the database do, and the tests rely on that.
    TfsScript s;
    s.SyntaxType = js ? QStringLiteral("JScript") : QStringLiteral("PascalScript");
    s.AddRegisteredModules();
    // The data module's script module declares these too once it is listed; the first declaration stays.
    DBMainScriptsDeclareLookups(&s, lookupsCall);
    // Has to run before Compile, because a name the script uses, such as the L list added by the
    // enumeration test, must be known by then.
    if (prepare)
        prepare(s);
    s.Lines = text.split(u'\n');
    // A compile failure is returned as text too, so a failed comparison prints the message and its
    // position.
    if (!s.Compile())
        return QStringLiteral("compile error: ") + s.ErrorMsg + u' ' + s.ErrorPos;
    try {
        s.Execute();
    } catch (const std::exception& e) {
        return QStringLiteral("error: ") + ExceptionMessage(e);
    }
    // Whatever type the look-up returned is turned into text here, so a count of 3 is compared as
    // "3". Checks on the type itself have to call the dispatcher directly.
    return s.GetVariable(QStringLiteral("Result")).toString();
}

QString pascalExpr(const QString& expr)
{
    return QStringLiteral("var Result: Variant;\nbegin\n  Result := ") + expr + QStringLiteral(";\nend.");
}

QString jsExpr(const QString& expr) { return QStringLiteral("var Result = ") + expr + u';'; }

} // namespace

class DBMainScriptsLookupsTest : public DMLookupTest
{
protected:
    void SetUp() override
    {
        // Tables whose rows point at others are named first: orgs_adv before orgs,
        // registry_prices_reg before registry_prices and goods. The rows go before the base class
        // does its own set-up.
        clear({QStringLiteral("orgs_adv"), QStringLiteral("orgs"), QStringLiteral("enums"),
               QStringLiteral("goods_discounts"), QStringLiteral("registry_prices_reg"),
               QStringLiteral("registry_prices"), QStringLiteral("goods")});
        DMLookupTest::SetUp();
    }
    // The expression in both dialects.
    // JScript calls a function without arguments with "()": jsText then differs.
    void expectBoth(const QString& expr, const QString& expected, const QString& jsText = QString())
    {
        // The expression runs twice on the same rows, first as Pascal and then as JScript, so it
        // must not change what it reads.
        EXPECT_EQ(expected, runLookups(pascalExpr(expr))) << expr.toStdString();
        EXPECT_EQ(expected, runLookups(jsExpr(jsText.isEmpty() ? expr : jsText), true)) << expr.toStdString();
    }
};

TEST_F(DBMainScriptsLookupsTest, OrganisationValues)
{
    exec(QStringLiteral("insert into orgs (id, name, inn, first_nacen_type) values (10, 'Аптека', '7701234567', 3)"));
    exec(QStringLiteral("insert into orgs_adv (id_orgs, name, fvalue) values (10, 'IMPORTSCRIPT', 'imp.pas')"));
    // A Null column comes back as an empty text, not Null.
    EXPECT_EQ(QStringLiteral("[]"), runLookups(pascalExpr(QStringLiteral("'[' + GetOrgParamValue(10, 'KPP') + ']'"))));
    // One function reads two places: INN is a column of orgs, while ImportScript is a row of
    // orgs_adv. That row is stored as IMPORTSCRIPT, so the case of the name does not matter.
    expectBoth(QStringLiteral("GetOrgParamValue(10, 'INN') + '|' + GetOrgParamValue(10, 'ImportScript')"),
               QStringLiteral("7701234567|imp.pas"));
    EXPECT_EQ(QStringLiteral("error: Не найдена организация с кодом 99"),
              runLookups(pascalExpr(QStringLiteral("GetOrgParamValue(99, 'NAME')"))));
    // A missing value gives the default; stored, it is read back; an empty value deletes the row.
    expectBoth(QStringLiteral("GetOrgAdvVal(10, 'Contract', 'нет') + '|' + GetOrgAdvVal(10, 'importscript')"),
               QStringLiteral("нет|imp.pas"));
    EXPECT_EQ(QStringLiteral("Д-15"),
              runLookups(QStringLiteral("var Result: Variant;\nbegin\n  SetOrgAdvVal(10, 'Contract', 'Д-15');\n"
                                        "  Result := GetOrgAdvVal(10, 'CONTRACT');\nend.")));
    // Counted in the table itself: the IMPORTSCRIPT row from the fixture plus the new Contract
    // row. The next count drops to 1, which shows that an empty value removes the row rather than
    // blanking it.
    EXPECT_EQ(2, value(QStringLiteral("select count(*) from orgs_adv where id_orgs = 10")).toInt());
    EXPECT_EQ(QStringLiteral("нет"),
              runLookups(QStringLiteral("var Result: Variant;\nbegin\n  SetOrgAdvVal(10, 'Contract', '');\n"
                                        "  Result := GetOrgAdvVal(10, 'Contract', 'нет');\nend.")));
    EXPECT_EQ(1, value(QStringLiteral("select count(*) from orgs_adv where id_orgs = 10")).toInt());
    expectBoth(QStringLiteral("GetOrgINN(10)"), QStringLiteral("7701234567"));
}

TEST_F(DBMainScriptsLookupsTest, SharedSettingsAndSixteenBitResults)
{
    exec(QStringLiteral("insert into orgs (id, name, first_nacen_type) values (10, 'Аптека', 3)"));
    // Must come before the share calls below: without a stored setting the result is -1, and after
    // DefaultInvoiceRound is shared as 2 the same call gives 2.
    expectBoth(QStringLiteral("DefaultInvoiceRound"), QStringLiteral("-1"), QStringLiteral("DefaultInvoiceRound()"));
    share(QStringLiteral("common"), QStringLiteral("mainorg"), QStringLiteral("123"));
    share(QStringLiteral("common"), QStringLiteral("DefaultInvoiceRound"), QStringLiteral("2"));
    expectBoth(QStringLiteral("GET_ID_ORG_MAIN"), QStringLiteral("123"), QStringLiteral("GET_ID_ORG_MAIN()"));
    expectBoth(QStringLiteral("DefaultInvoiceRound"), QStringLiteral("2"), QStringLiteral("DefaultInvoiceRound()"));
    expectBoth(QStringLiteral("GetFirstNacenTypeFromOrg(10)"), QStringLiteral("3"));
    // The markup settings come back as 16-bit integers.
    for (const char* name : {"GETFIRSTNACENTYPEFROMORG", "GETFIRSTPERCENTFORMULAGNVLSFROMORG"}) {
        // Calls the dispatcher without a script, since runLookups would turn the value into text
        // and hide its integer width.
        TfsMethodParams params;
        params.Append(qint64(10));
        QVariant result;
        ASSERT_TRUE(DBMainScriptsCallLookup(QString::fromLatin1(name), params, result));
        EXPECT_EQ(QMetaType::Short, result.metaType().id()) << name;
    }
}

TEST_F(DBMainScriptsLookupsTest, EnumerationsListsAndDistances)
{
    exec(QStringLiteral("insert into enums (name, fvalues) values ('Буквы', 'A,B,C')"));
    expectBoth(QStringLiteral("GetEnum('буквы') + '|' + GetEnum('нет такого')"), QStringLiteral("A,B,C|"));
    TfsStringList list;
    // An old item is put in first to show that GetEnumList replaces the contents: the count is 3,
    // not 4.
    list.List.Add(QStringLiteral("старое"));
    // The script works on this very list through its address, so the list must outlive the run,
    // and its new items can be read here afterwards.
    EXPECT_EQ(QStringLiteral("3"), runLookups(QStringLiteral("var Result: Variant;\nbegin\n  GetEnumList('Буквы', L);\n"
                                                             "  Result := L.Count;\nend."),
                                              false, [&](TfsScript& s) { s.AddObject(QStringLiteral("L"), &list); }));
    EXPECT_EQ(QStringLiteral("A|B|C"), list.List.Text().remove(u'\r').trimmed().replace(u'\n', u'|'));

    struct Case { const char* expr; const char* expected; };
    // A negative index counts from the end: in '10;20,5;30', -1 is 30 and -2 is 20,5, while 1 is
    // the first item. 'flaw' becomes 'lawn' in 2 steps, dropping f and adding n. After 199 equal
    // characters LeveDist still counts 3 (a to b, then c and d added), but LeveDist1 gives 0, so
    // differences that far along do not count for it.
    const Case cases[] = {
        {"GetCurrencyFromList('10;20,5;30', -1)", "30"},
        {"GetCurrencyFromList('10;20,5;30', -2)", "20.5"},
        {"GetCurrencyFromList('10;20,5;30', 1)", "10"},
        {"GetCurrencyListSize('10;20,5;30')", "3"},
        {"LeveDist('flaw', 'lawn')", "2"},
        {"LeveDist('', 'abc')", "3"},
        {"LeveDist('a', 'A')", "1"},
        {"LeveDist1(StringOfChar('x', 199) + 'a', StringOfChar('x', 199) + 'bcd')", "0"},
        {"LeveDist(StringOfChar('x', 199) + 'a', StringOfChar('x', 199) + 'bcd')", "3"},
        {"DBGetAdvPricesInSQL('r.id_cards', '')",
         ",cast((select list(price,';') from cards_prices_in where id_cards =r.id_cards) as varchar(200)) as adv_prices_in"},
        {"DBGetAdvPricesInSQL('c.id', 'p') + AdvPricesInDelimiter",
         ",cast((select list(price,';') from cards_prices_in where id_cards =c.id) as varchar(200)) as p;"},
    };
    for (const Case& c : cases)
        expectBoth(QString::fromUtf8(c.expr), QString::fromUtf8(c.expected));
}

TEST_F(DBMainScriptsLookupsTest, BarcodesRegistryPricesAndFixedDiscounts)
{
    // The prefix has to be stored before GetBarcode runs, because the generated code is expected
    // to begin with it.
    share(QStringLiteral("common"), QStringLiteral("PrefixBarcodeGoods"), QStringLiteral("26"));
    exec(QStringLiteral("insert into goods (id, name) values (345, 'Аспирин')"));
    const QString barcode = runLookups(pascalExpr(QStringLiteral("GetBarcode(345, idtGoods)")));
    EXPECT_EQ(13, barcode.size()) << barcode.toStdString();
    EXPECT_TRUE(barcode.startsWith(QStringLiteral("26"))) << barcode.toStdString();
    // A round trip: the code made for goods 345 gives back both the id and the type, even when the
    // caller passes idtUnknown. A code that matches nothing gives 0. The single arg call fills
    // both places marked %1.
    expectBoth(QStringLiteral("IntToStr(GetIDByBarcode('%1', idtUnknown)) + '|' + IntToStr(GetIDTypeByBarcode('%1', "
                              "idtUnknown)) + '|' + IntToStr(GetIDByBarcode('0000000000000', idtGoods))")
                   .arg(barcode),
               QStringLiteral("345|%1|0").arg(int(TIDType::idtGoods)));

    // The generated id is kept because the link row and the expected text below both need it.
    const qint64 reg = FibExecSQL(QStringLiteral("insert into registry_prices (code, name, barcode, price, reg_date, date_start) "
                                            "values ('C1', 'Аспирин', '4600001', 99.12345, '2023-01-10', '2024-01-01') "
                                            "returning id"), {}, &db())
                           .toLongLong();
    exec(QStringLiteral("insert into registry_prices_reg (id_registry_prices, id_goods, id_producers) values (?, 345, 77)"),
         {reg});
    // Links of goods and producer, then the barcode.
    exec(QStringLiteral("update db_vars set registrypricesalgorithm = 3, checkreestronlyforliveneed = 0"));
    // The declarations keep their quirk "pID_Producers: ind64".
    expectBoth(QStringLiteral("IntToStr(GetRegistryPriceID(345, 77, '', '', EncodeDate(2024, 3, 1), 0)) + '|' + "
                              "FloatToStr(GetRegistryPrice(0, 0, ' 4600001 ', '', EncodeDate(2024, 3, 1), 0)) + '|' + "
                              "IntToStr(GetRegistryPriceID(345, 77, '', '', EncodeDate(2023, 12, 31), 0))"),
               QStringLiteral("%1|99,1235|0").arg(reg).replace(u',', FormatSettings.DecimalSeparator));

    exec(QStringLiteral("insert into goods_discounts (id_goods, discount, discount_summary) values (345, 7.5, 12.34)"));
    expectBoth(QStringLiteral("FloatToStr(GetFixedDiscountsValue(345)) + '|' + FloatToStr(GetFixedDiscountsSummaryValue(345, "
                              "0, 0, 0, 0, '', false, 0, false)) + '|' + FloatToStr(GetFixedDiscountsValue(0))"),
               QStringLiteral("7,5|12,34|0").replace(u',', FormatSettings.DecimalSeparator));
}

TEST_F(DBMainScriptsLookupsTest, WithoutTheDataModuleNothingHappens)
{
    exec(QStringLiteral("insert into orgs (id, name) values (10, 'Аптека')"));
    // Only the data module goes away; the fixture's own queries still work, as the count below
    // needs.
    dm.reset();
    ASSERT_EQ(nullptr, DM);
    // The engine gives the declared type's empty value.
    EXPECT_EQ(QStringLiteral("нет?|0"),
              runLookups(QStringLiteral("var Result: Variant;\nbegin\n  SetOrgAdvVal(10, 'X', 'Y');\n"
                                        "  Result := 'нет' + GetOrgAdvVal(10, 'X', 'нет') + '?|' + IntToStr(LeveDist('a', 'b'));\nend.")));
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from orgs_adv")).toInt());
    // Starts with a valid value, so the check below proves that the call cleared it.
    QVariant result = 1;
    TfsMethodParams params;
    params.Append(QStringLiteral("a"));
    params.Append(QStringLiteral("b"));
    // A known name still returns true without the data module, so scripts get an empty value
    // rather than a "method not found" error. False is kept for unknown names.
    ASSERT_TRUE(DBMainScriptsCallLookup(QStringLiteral("LEVEDIST"), params, result));
    EXPECT_FALSE(result.isValid());
    EXPECT_FALSE(DBMainScriptsCallLookup(QStringLiteral("NOSUCHLOOKUP"), params, result));
}
