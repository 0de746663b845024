/*
 * Checks what TDMDocReasons answers about the bases of documents, on a real test database. The
 * fixture empties four tables, then a test inserts doc_reasons rows, writes settings through ini
 * and compares what reasons returns. The orgs and reasons objects are given the same ini and the
 * same connection, so they see what a test has just written. The current day comes from a field of
 * the fixture instead of the clock, which keeps the date limits at fixed numbers.
 */
#include "datamodule/DBMainUnitDocReasons.h"

#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmIniUnitDB.h"
#include "services/NoticeHook.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestUser.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

class DMDocReasonsTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        for (const char* table : {"doc_reasons", "orgs_adv", "orgs", "ini"})
            FibExecSQL(QStringLiteral("delete from %1").arg(QString::fromLatin1(table)), {}, &db());
        // The rows above went away past the ini object, so values it may have read earlier have to
        // be dropped too. DateLimits depends on this when it runs SetUp again between its cases.
        ini.ClearCash();
        orgs.SetSettingsIni(&ini);
        reasons.SetSettingsIni(&ini);
        reasons.SetToday([this] { return today; });
    }
    void reason(qint64 id, const QString& code, const QVariant& type, const QVariant& out = 0, const QVariant& mix = 0)
    {
        FibExecSQL(QStringLiteral("insert into doc_reasons (id, code, name, invoice_type, mdlp_out_disabled, "
                                  "mdlp_out_mix_disabled) values (?, ?, ?, ?, ?, ?)"),
                   {id, code, QStringLiteral("Основание ") + code, type, out, mix}, &db());
    }
    void setting(const QString& Key, const QString& Value) { ini.WriteString(QStringLiteral("common"), Key, Value); }

    QDate today{2024, 3, 15};
    // The order of these members matters: orgs and reasons are given the address of ini, and
    // reasons also takes orgs, so what they refer to is built before them and destroyed after
    // them.
    TUIBDBIniFile ini{&db(), QStringLiteral("INI")};
    TDMOrgs orgs{&db()};
    TDMDocReasons reasons{&db(), orgs};
};

// Type 2 makes a basis a return and type 1 a transfer; 0, Null and a missing row are neither. The
// two flags are separate columns, so rows 2 and 3 set one each to catch a mix-up.
TEST_F(DMDocReasonsTest, ReturnsTransfersAndMDLPFlags)
{
    reason(1, QStringLiteral("01"), 0);
    reason(2, QStringLiteral("ВОЗ"), 2, 1, 0);
    reason(3, QStringLiteral("ПЕР"), 1, 0, 1);
    reason(4, QStringLiteral("NUL"), VarNull(), VarNull(), VarNull());
    const struct
    {
        qint64 id;
        int type;
        bool isReturn, isTransfer, outDisabled, mixDisabled;
    } cases[] = {
        {1, 0, false, false, false, false},
        {2, 2, true, false, true, false},
        {3, 1, false, true, false, true},
        {4, 0, false, false, false, false},   // NULL reads 0 and false
        {404, 0, false, false, false, false}, // no such basis
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.type, reasons.GetDocReasonType(c.id));
        EXPECT_EQ(c.isReturn, reasons.IsReturn(c.id));
        EXPECT_EQ(c.isTransfer, reasons.IsTransfer(c.id));
        EXPECT_EQ(c.isReturn || c.isTransfer, reasons.IsReturnOrTransfer(c.id));
        EXPECT_EQ(c.isReturn || c.isTransfer, reasons.IsTransferOrReturn(c.id));
        EXPECT_EQ(c.outDisabled, reasons.MDLPDocReasonOutIsDisabled(c.id));
        EXPECT_EQ(c.mixDisabled, reasons.MDLPDocReasonOutMixIsDisabled(c.id));
    }
    // The same flags asked by code instead of id: ВОЗ is row 2 with 1 and 0, ПЕР is row 3 with 0
    // and 1, and an unknown code reads as not disabled.
    EXPECT_TRUE(reasons.MDLPDocReasonOutIsDisabled(QStringLiteral("ВОЗ")));
    EXPECT_FALSE(reasons.MDLPDocReasonOutMixIsDisabled(QStringLiteral("ВОЗ")));
    EXPECT_FALSE(reasons.MDLPDocReasonOutIsDisabled(QStringLiteral("НЕТ")));
    EXPECT_TRUE(reasons.MDLPDocReasonOutMixIsDisabled(QStringLiteral("ПЕР")));
    EXPECT_EQ(3, reasons.GetIDDocReasons(QStringLiteral("ПЕР")));
    // Codes are compared with their letter case, so the lower-case spelling finds no row and gives
    // 0.
    EXPECT_EQ(0, reasons.GetIDDocReasons(QStringLiteral("пер")));
    EXPECT_EQ(QStringLiteral("ПЕР"), reasons.GetOsnov(3));
    EXPECT_EQ(QString(), reasons.GetOsnov(404));
}

// The setting is split at commas and semicolons, and its blanks are treated in two ways. The check
// by code and the list of ids look past the blank before 05, while the quoted list keeps it.
TEST_F(DMDocReasonsTest, SwitchedOffBasesAreParsedAndQuoted)
{
    reason(7, QStringLiteral("07"), 0);
    reason(1, QStringLiteral("01"), 0);
    reason(5, QStringLiteral("05"), 0);
    reason(9, QStringLiteral("O'K"), 0);
    // A semicolon and a blank after the first code, a comma after the second.
    setting(QStringLiteral("DisabledPrOsnov"), QStringLiteral("01; 05,07"));
    // Whole codes are compared: 5 and 0 are parts of listed codes and still not disabled. The code
    // asked about is taken as it is, so a leading blank makes it another code.
    const struct
    {
        QString code;
        bool disabled;
    } cases[] = {
        {QStringLiteral("01"), true}, {QStringLiteral("05"), true}, {QStringLiteral("07"), true},
        {QStringLiteral("5"), false}, {QStringLiteral(" 05"), false}, {QStringLiteral("0"), false},
        {QString(), false},           {QStringLiteral("  "), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.disabled, reasons.DocReasonIsDisabled(c.code)) << qPrintable(c.code);
    // The blank stays inside the quotes, so the query below counts 2 rows out of 3: 01 and 07
    // match, ' 05' does not.
    EXPECT_EQ(QStringLiteral("'01',' 05','07'"), reasons.GetDocReasonDisabledCodes());
    EXPECT_EQ(QStringLiteral("1,5,7"), reasons.GetDocReasonDisabledIDS());
    // The quoted list is SQL the server takes.
    EXPECT_EQ(2, FIBQueryValue(QStringLiteral("select count(*) from doc_reasons where code in (%1)")
                                   .arg(reasons.GetDocReasonDisabledCodes()),
                               {}, &db())
                     .toInt());

    // An apostrophe in a code is doubled for SQL, and the empty part between the commas becomes an
    // empty literal. Neither that part nor ХХ has a row, so the ids skip both and come as 9,7, in
    // the order of the setting and not of the ids.
    setting(QStringLiteral("DisabledPrOsnov"), QStringLiteral("O'K,,ХХ;07"));
    EXPECT_EQ(QStringLiteral("'O''K','','ХХ','07'"), reasons.GetDocReasonDisabledCodes());
    EXPECT_EQ(QStringLiteral("9,7"), reasons.GetDocReasonDisabledIDS());
    EXPECT_TRUE(reasons.DocReasonIsDisabled(QStringLiteral("O'K")));
    EXPECT_EQ(2, FIBQueryValue(QStringLiteral("select count(*) from doc_reasons where code in (%1)")
                                   .arg(reasons.GetDocReasonDisabledCodes()),
                               {}, &db())
                     .toInt());

    // With an empty setting the lists are empty strings as well; a caller that puts one into in
    // (...) has to leave the condition out, since in () is not valid SQL.
    setting(QStringLiteral("DisabledPrOsnov"), QString());
    EXPECT_FALSE(reasons.DocReasonIsDisabled(QStringLiteral("07")));
    EXPECT_EQ(QString(), reasons.GetDocReasonDisabledCodes());
    EXPECT_EQ(QString(), reasons.GetDocReasonDisabledIDS());
}

// The excluded bases are stored with the organisation that finances, not in the common settings.
// The text is split like DisabledPrOsnov, but here the blank stays part of the code: ' 02' is
// excluded and 02 is not. Finance id 0 and an id without a row exclude nothing.
TEST_F(DMDocReasonsTest, FinanceSourceExcludesItsBases)
{
    FibExecSQL(QStringLiteral("insert into orgs (id, name) values (50, 'ФОМС')"), {}, &db());
    orgs.SetOrgAdvVal(50, QStringLiteral("FilterFinanceOsn"), QStringLiteral("01, 02;03"));
    const struct
    {
        qint64 finance;
        QString code;
        bool disabled;
    } cases[] = {
        {50, QStringLiteral("01"), true},   {50, QStringLiteral(" 02"), true}, // parts are not trimmed
        {50, QStringLiteral("02"), false},  {50, QStringLiteral("03"), true},
        {50, QStringLiteral("04"), false},  {0, QStringLiteral("01"), false},
        {51, QStringLiteral("01"), false},  // no such organisation
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.disabled, reasons.FinanceIsDisabledForDocReason(c.finance, c.code)) << c.finance << qPrintable(c.code);
}

// A limit of N days counts today as the first, so the earliest day allowed is today minus N-1: 30
// days from 15 March 2024 give 15 February. A limit given as a date allows that day itself, and
// when both are set the later one counts.
TEST_F(DMDocReasonsTest, DateLimits)
{
    const QDateTime noon(today, QTime(12, 0));
    const auto back = [&](int days) { return noon.addDays(-days); };
    struct Case
    {
        const char* what;
        QString minDate, minDays;                 // settings, empty: not written
        QDateTime date;
        bool seen;
        // The date itself where it may be seen, otherwise midnight of the earliest day allowed.
        QDateTime corrected;
    };
    const Case see[] = {
        {"no limit", {}, {}, back(1000), true, back(1000)},
        {"30 days: 29 back may be seen", {}, QStringLiteral("30"), back(29), true, back(29)},
        {"30 days: 30 back may not", {}, QStringLiteral("30"), back(30), false, QDateTime(today.addDays(-29), QTime(0, 0))},
        {"a date: the day itself", QStringLiteral("01.03.2024"), {}, QDateTime(QDate(2024, 3, 1), QTime(0, 0)), true,
         QDateTime(QDate(2024, 3, 1), QTime(0, 0))},
        {"a date: the day before", QStringLiteral("01.03.2024"), {}, QDateTime(QDate(2024, 2, 29), QTime(23, 59)), false,
         QDateTime(QDate(2024, 3, 1), QTime(0, 0))},
        {"date and days: the later one", QStringLiteral("01.03.2024"), QStringLiteral("5"), back(6), false,
         QDateTime(today.addDays(-4), QTime(0, 0))},
        {"date and days: the date is later", QStringLiteral("14.03.2024"), QStringLiteral("30"), back(2), false,
         QDateTime(QDate(2024, 3, 14), QTime(0, 0))},
        {"a future date is seen", {}, QStringLiteral("1"), noon.addDays(3), true, noon.addDays(3)},
        {"one day: only today", {}, QStringLiteral("1"), back(1), false, QDateTime(today, QTime(0, 0))},
    };
    for (const Case& c : see) {
        SCOPED_TRACE(c.what);
        // Clears the settings of the case before, since a case writes only the limits it names.
        SetUp();
        if (!c.minDate.isEmpty())
            setting(QStringLiteral("mindateseedoc"), c.minDate);
        if (!c.minDays.isEmpty())
            setting(QStringLiteral("mindaysseedoc"), c.minDays);
        EXPECT_EQ(c.seen, reasons.CheckMinDateSeeDoc(c.date));
        EXPECT_EQ(c.corrected, reasons.CorrectMinDateSeeDoc(c.date));
    }

    QStringList notices;
    // Kind and text go into one string, so a single comparison checks both. The list is declared
    // before the hook because the hook writes into it by reference.
    const TScopedSetting<NoticeFunc> hook{SetNoticeFunc, [&](const QString& m, const QString&, int, int k) {
                                              notices << QString::number(k) + u'|' + m;
                                          }};
    const struct
    {
        const char* what;
        QString minDate, minDays;
        QDateTime date;
        bool editable;
    } edit[] = {
        {"no limit", {}, {}, back(1000), true},
        {"a date: the day itself", QStringLiteral("10.03.2024"), {}, QDateTime(QDate(2024, 3, 10), QTime(9, 0)), true},
        {"a date: the day before", QStringLiteral("10.03.2024"), {}, QDateTime(QDate(2024, 3, 9), QTime(9, 0)), false},
        {"10 days: 9 back", {}, QStringLiteral("10"), back(9), true},
        {"10 days: 10 back", {}, QStringLiteral("10"), back(10), false},
        {"both: the date forbids", QStringLiteral("14.03.2024"), QStringLiteral("10"), back(2), false},
        {"both: the days forbid", QStringLiteral("01.01.2024"), QStringLiteral("10"), back(11), false},
        {"both allow", QStringLiteral("01.01.2024"), QStringLiteral("10"), back(1), true},
    };
    for (const auto& c : edit) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (!c.minDate.isEmpty())
            setting(QStringLiteral("mindatedocsedit"), c.minDate);
        if (!c.minDays.isEmpty())
            setting(QStringLiteral("mindaysdocsedit"), c.minDays);
        notices.clear();
        // Asked silently first: the list must stay empty even for a refusal, and the second call
        // then has to add exactly one notice. Its text names the date of the document, not the
        // limit.
        EXPECT_EQ(c.editable, reasons.CheckMinDateDocsEdit(c.date, false));
        EXPECT_TRUE(notices.isEmpty());
        EXPECT_EQ(c.editable, reasons.CheckMinDateDocsEdit(c.date, true));
        if (c.editable)
            EXPECT_TRUE(notices.isEmpty());
        else
            EXPECT_EQ(QStringList{QString::number(nkWarning)
                                  + QStringLiteral("|Действует ограничение на редактирование документов с указанными "
                                                   "датами: ")
                                  + DateToStr(c.date.date())},
                      notices);
    }
}

// The four limits all forbid the date of 2020, so the outcome depends on the user alone. The user
// object is not passed to reasons, which finds the current one itself; the block ends the ordinary
// user's life before the administrator is created.
TEST_F(DMDocReasonsTest, AdministratorIsNeverLimited)
{
    setting(QStringLiteral("mindateseedoc"), QStringLiteral("14.03.2024"));
    setting(QStringLiteral("mindaysseedoc"), QStringLiteral("1"));
    setting(QStringLiteral("mindatedocsedit"), QStringLiteral("14.03.2024"));
    setting(QStringLiteral("mindaysdocsedit"), QStringLiteral("1"));
    QStringList notices;
    const TScopedSetting<NoticeFunc> hook{SetNoticeFunc,
                                          [&](const QString& m, const QString&, int, int) { notices << m; }};
    const QDateTime old(QDate(2020, 1, 1), QTime(10, 0));
    {
        TestUser user(QCoreApplication::instance());
        EXPECT_FALSE(reasons.CheckMinDateSeeDoc(old));
        EXPECT_FALSE(reasons.CheckMinDateDocsEdit(old, true));
        // One notice for two refusals: the check for seeing tells the user nothing.
        EXPECT_EQ(1, notices.size());
    }
    notices.clear();
    TestUser admin(QCoreApplication::instance());
    admin.Admin = true;
    EXPECT_TRUE(reasons.CheckMinDateSeeDoc(old));
    EXPECT_EQ(old, reasons.CorrectMinDateSeeDoc(old));
    EXPECT_TRUE(reasons.CheckMinDateDocsEdit(old, true));
    EXPECT_TRUE(notices.isEmpty());
}
