/*
 * Checks the organisation lookups of TDMOrgs against rows written straight into a temporary
 * Firebird database. The fixture empties the tables, gives TDMOrgs a settings object over the same
 * database, and the tests then insert organisations, parents, codes and shared settings and
 * compare the answers. Much of it pins an order of fallback: the organisation itself, then its
 * parent, then the shared setting, then a built-in default. Table-driven tests call SetUp again
 * inside their loops, so that rows of one case cannot answer the next. The last two tests replace
 * the database by a registered chooser object and look at the request it receives.
 */
#include "datamodule/DBMainUnitOrgs.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmIniUnitDB.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <gtest/gtest.h>
#include <optional>
#include <utility>

namespace {

using TOrgsColumns = std::initializer_list<std::pair<const char*, QVariant>>;

// Inserts one row of the given columns.
void insertOrgsRow(TFbDatabase& DB, const char* Table, TOrgsColumns Columns)
{
    // The three lists grow in step, so the nth mark belongs to the nth value. Table and column
    // names become part of the SQL text while the values are bound: id and name give "insert into
    // orgs (id,name) values (?,?)". A column left out of the list gets whatever the table sets by
    // itself.
    QStringList names, marks;
    QVariantList values;
    for (const auto& [name, value] : Columns) {
        names << QString::fromLatin1(name);
        marks << QStringLiteral("?");
        values << value;
    }
    FibExecSQL(QStringLiteral("insert into %1 (%2) values (%3)")
                   .arg(QString::fromLatin1(Table), names.join(u','), marks.join(u',')),
               values, &DB);
}

// Turns the outcome of a call into text, so that a missing error shows up as a readable mismatch.
// Exceptions of types other than Exception pass through to the test framework.
QString orgsErrorText(const std::function<void()>& F)
{
    try {
        F();
    } catch (const Exception& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

class DMOrgsTest : public DatabaseTest
{
protected:
    // Tests also call this in the middle of their bodies to start a case afresh, so it must work
    // on tables already filled. Rows that refer to organisations are deleted before the
    // organisations themselves.
    void SetUp() override
    {
        for (const char* table : {"orgs_adv", "orgs_codes", "orgs", "producers", "ini"})
            FibExecSQL(QStringLiteral("delete from %1").arg(QString::fromLatin1(table)), {}, &db());
        // The ini rows were deleted by plain SQL, past the settings object, so its remembered
        // values have to be dropped too. Otherwise a setting of an earlier case could still be
        // answered.
        ini.ClearCash();
        orgs.SetSettingsIni(&ini);
    }
    void org(TOrgsColumns Columns) { insertOrgsRow(db(), "orgs", Columns); }
    // The settings in these tests live in the section "common"; the lookups under test read them
    // through the same ini object.
    void setting(const QString& Key, const QString& Value) { ini.WriteString(QStringLiteral("common"), Key, Value); }

    // Declared before orgs, which is given its address in SetUp. Members are destroyed in reverse
    // order, so the settings object outlives its user.
    TUIBDBIniFile ini{&db(), QStringLiteral("INI")};
    TDMOrgs orgs{&db()};
};

// GetOrgParamValue looks for a column of orgs by that name first and turns to the rows of orgs_adv
// if there is none. Blanks around the name and its letter case do not matter.
TEST_F(DMOrgsTest, ParameterIsAColumnOrAnAdditionalValue)
{
    org({{"id", 10}, {"name", QStringLiteral("Аптека №1")}, {"inn", QStringLiteral("7701234567")}, {"first_nacen_type", 3}});
    insertOrgsRow(db(), "orgs_adv", {{"id_orgs", 10}, {"name", QStringLiteral("IMPORTSCRIPT")}, {"fvalue", QStringLiteral("imp.pas")}});
    insertOrgsRow(db(), "orgs_adv", {{"id_orgs", 10}, {"name", QStringLiteral("EMPTY")}, {"fvalue", QString()}});
    // A decoy: orgs has a kpp column, which the row above leaves unfilled. The lookup must answer
    // Null and not 999, because an existing column decides even when it holds nothing.
    insertOrgsRow(db(), "orgs_adv", {{"id_orgs", 10}, {"name", QStringLiteral("KPP")}, {"fvalue", QStringLiteral("999")}});
    const struct
    {
        QString name;
        QVariant expected;
    } cases[] = {
        {QStringLiteral("NAME"), QStringLiteral("Аптека №1")},
        {QStringLiteral("name"), QStringLiteral("Аптека №1")},       // a column in another letter case
        {QStringLiteral(" Inn "), QStringLiteral("7701234567")},
        {QStringLiteral("First_Nacen_Type"), 3},
        {QStringLiteral("kpp"), VarNull()},                            // a NULL column, not orgs_adv
        {QStringLiteral("ImportScript"), QStringLiteral("imp.pas")},  // orgs_adv, name upper-cased
        {QStringLiteral("Empty"), VarNull()},                          // an empty value is Null
        {QStringLiteral("НетТакого"), VarNull()},                      // neither
    };
    // Values are compared as text, since the variant from the database need not have the same type
    // as the literal, as with the number 3. Null is tested apart, because as text it would look
    // like an empty string.
    for (const auto& c : cases) {
        const QVariant v = orgs.GetOrgParamValue(10, c.name);
        if (VarIsNull(c.expected))
            EXPECT_TRUE(VarIsNull(v)) << qPrintable(c.name) << " " << qPrintable(v.toString());
        else
            EXPECT_EQ(c.expected.toString(), v.toString()) << qPrintable(c.name);
    }
    // Each of the three calls breaks one precondition and keeps the other argument valid, so the
    // message can come from one check alone. An unknown organisation is an error here, whereas an
    // unknown parameter name above is just Null.
    EXPECT_EQ(QStringLiteral("Не указано имя параметра"), orgsErrorText([&] { orgs.GetOrgParamValue(10, QStringLiteral("  ")); }));
    EXPECT_EQ(QStringLiteral("Не указан код организации"), orgsErrorText([&] { orgs.GetOrgParamValue(0, QStringLiteral("NAME")); }));
    EXPECT_EQ(QStringLiteral("Не найдена организация с кодом 999"),
              orgsErrorText([&] { orgs.GetOrgParamValue(999, QStringLiteral("NAME")); }));
}

// SetOrgAdvVal works as insert, update and delete in one, keyed by organisation and upper-cased
// name. The row count is read by SQL to see what is really stored, not what the getters make of
// it.
TEST_F(DMOrgsTest, AdditionalValuesAreStoredUpperCasedAndAnEmptyOneDeletesTheRow)
{
    org({{"id", 10}, {"name", QStringLiteral("Склад")}});
    const auto rows = [&] {
        return FIBQueryValue(QStringLiteral("select count(*) from orgs_adv where id_orgs = 10"), {}, &db()).toInt();
    };
    // Two spellings of one name must meet in a single row: the second call changes "1" to "2" and
    // adds nothing, so the count below stays 1.
    orgs.SetOrgAdvVal(10, QStringLiteral("Marking"), QStringLiteral("1"));
    orgs.SetOrgAdvVal(10, QStringLiteral("MARKING"), QStringLiteral("2"));
    EXPECT_EQ(1, rows());
    EXPECT_EQ(QStringLiteral("MARKING"),
              FIBQueryValue(QStringLiteral("select name from orgs_adv where id_orgs = 10"), {}, &db()).toString());
    EXPECT_EQ(QStringLiteral("2"), orgs.GetOrgAdvVal(10, QStringLiteral("marking"), QStringLiteral("нет")));
    EXPECT_EQ(QStringLiteral("2"), orgs.GetOrgParamValue(10, QStringLiteral("Marking")).toString());
    // Organisation 11 was never inserted. Unlike GetOrgParamValue, this getter raises no error for
    // it and returns the caller's default.
    EXPECT_EQ(QStringLiteral("нет"), orgs.GetOrgAdvVal(11, QStringLiteral("marking"), QStringLiteral("нет")));

    // After the deletion the two getters differ: GetOrgAdvVal falls back to the default it is
    // given, GetOrgParamValue has none and answers Null.
    orgs.SetOrgAdvVal(10, QStringLiteral("marking"), QString());
    EXPECT_EQ(0, rows());
    EXPECT_EQ(QStringLiteral("нет"), orgs.GetOrgAdvVal(10, QStringLiteral("marking"), QStringLiteral("нет")));
    EXPECT_TRUE(VarIsNull(orgs.GetOrgParamValue(10, QStringLiteral("Marking"))));
}

// Both getters ask the organisation, its parent and the shared setting in turn, but treat 0
// differently. For the mark-up type 0 means "not set" and the search goes on; for the vital-drugs
// formula an own 0 is an answer.
TEST_F(DMOrgsTest, SettingsInheritedFromTheParent)
{
    // own / parent values (nullopt: no such organisation), the shared setting (empty: not written)
    // and what the organisation answers.
    struct Case
    {
        const char* what;
        // Two kinds of absence are kept apart: nullopt means that no row is inserted, while an
        // optional holding Null means a row whose column is NULL.
        std::optional<QVariant> own, parent;
        QString setting;
        int nacen, gnvls;
    };
    // Worked case: own 0, no parent, setting 5. The mark-up type passes over the 0 and takes 5,
    // while the formula stops at the own 0. With NULL in place of the 0, both come to 5.
    const Case cases[] = {
        {"own value", 3, 4, {}, 3, 3},
        {"0 asks the parent; 0 is kept for the vital-drugs formula", 0, 4, {}, 4, 0},
        {"NULL asks the parent", VarNull(), 4, {}, 4, 4},
        {"0 without a parent: the default", 0, std::nullopt, {}, 2, 0},
        {"0 without a parent: the setting", 0, std::nullopt, QStringLiteral("5"), 5, 0},
        {"nothing anywhere: the setting", VarNull(), VarNull(), QStringLiteral("5"), 5, 5},
        {"parent 0 as well: the setting", 0, 0, QStringLiteral("6"), 6, 0},
        {"no organisation: the setting", std::nullopt, 4, QStringLiteral("7"), 7, 7},
        {"no organisation, no setting: the defaults", std::nullopt, std::nullopt, {}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the rows and settings of the previous case; the ids 1 and 2 are used again in
        // each round.
        SetUp();
        if (!c.setting.isEmpty()) {
            // Both keys get the same text, so a difference between the two results comes from the
            // lookup rules and not from the data.
            setting(QStringLiteral("FirstNacenType"), c.setting);
            setting(QStringLiteral("newfirstpercentformulagnvls"), c.setting);
        }
        // The parent goes in first, because the own row refers to it by id 2. In the case with a
        // parent but no own row nothing points to the parent, so its 4 must not be found when
        // organisation 1 is asked.
        if (c.parent)
            org({{"id", 2}, {"first_nacen_type", *c.parent}, {"first_perc_formula_gnvls", *c.parent}});
        if (c.own)
            org({{"id", 1}, {"id_parent_org", c.parent ? QVariant(2) : VarNull()}, {"first_nacen_type", *c.own},
                 {"first_perc_formula_gnvls", *c.own}});
        EXPECT_EQ(c.nacen, orgs.GetFirstNacenTypeFromOrg(1));
        EXPECT_EQ(c.gnvls, orgs.GetFirstPercentFormulaGNVLSFromOrg(1));
    }
    // Only the parent is asked, not the parent's parent.
    SetUp();
    // The chain is 1, 2, 3, and the value 9 stands at the far end. Organisations 1 and 2 leave
    // both columns out, so the answers are the defaults 2 and 0 and not 9.
    org({{"id", 3}, {"first_nacen_type", 9}, {"first_perc_formula_gnvls", 9}});
    org({{"id", 2}, {"id_parent_org", 3}});
    org({{"id", 1}, {"id_parent_org", 2}});
    EXPECT_EQ(2, orgs.GetFirstNacenTypeFromOrg(1));
    EXPECT_EQ(0, orgs.GetFirstPercentFormulaGNVLSFromOrg(1));
}

// Mode 2 means without VAT and mode 1 with VAT, and both settle the question at once. The modes 0,
// 3 and NULL pass it on to the parent, and from there to the shared setting, which counts for a
// storage alone.
TEST_F(DMOrgsTest, VATModeOfTheOrganisationItsParentOrTheStorageSetting)
{
    struct Case
    {
        const char* what;
        // A default QVariant means that no parent row exists, which differs from a parent whose
        // mode is NULL.
        QVariant own, parent; // main_nds_type; parent Empty: no parent
        bool isStorage;
        QString ndsValueOut;  // empty: not written (-1)
        bool withoutNDS;
    };
    // Worked case: own 3 is undecided, the parent has 2, so the result is true without a look at
    // the setting. With own 0 and parent 0 neither decides, and a storage with NDSValueOut 0 gives
    // true.
    const Case cases[] = {
        {"storage, NDSValueOut 0", 0, {}, true, QStringLiteral("0"), true},
        {"storage, NDSValueOut 20", 0, {}, true, QStringLiteral("20"), false},
        {"storage, NDSValueOut unset", 0, {}, true, {}, false},
        {"not a storage, NDSValueOut 0", 0, {}, false, QStringLiteral("0"), false},
        {"own 2", 2, {}, false, {}, true},
        {"own 1 decides against the setting", 1, {}, true, QStringLiteral("0"), false},
        {"own 3 asks the parent: 2", 3, 2, false, {}, true},
        {"NULL asks the parent: 1", VarNull(), 1, true, QStringLiteral("0"), false},
        {"parent 0: the storage setting", 0, 0, true, QStringLiteral("0"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // An empty text leaves the setting unwritten rather than writing an empty value, so that
        // the default of the lookup itself is tested.
        if (!c.ndsValueOut.isEmpty())
            setting(QStringLiteral("NDSValueOut"), c.ndsValueOut);
        if (c.parent.isValid())
            org({{"id", 2}, {"main_nds_type", c.parent}});
        // The link to id 2 is set under the same condition that inserted the parent, so the row
        // never points at a missing organisation.
        org({{"id", 1}, {"id_parent_org", c.parent.isValid() ? QVariant(2) : VarNull()}, {"main_nds_type", c.own}});
        EXPECT_EQ(c.withoutNDS, orgs.IsWithoutNDS(1, c.isStorage));
    }
    SetUp();
    // With id 0 or an unknown id there is no row to ask, and the storage setting decides alone.
    // Neither is an error here.
    setting(QStringLiteral("NDSValueOut"), QStringLiteral("0"));
    EXPECT_TRUE(orgs.IsWithoutNDS(0, true));
    EXPECT_FALSE(orgs.IsWithoutNDS(0, false));
    EXPECT_TRUE(orgs.IsWithoutNDS(404, true));
}

// Covers finding an INN from an organisation and finding an organisation from an INN. Both follow
// the parent link, each in its own way.
TEST_F(DMOrgsTest, INNWithBranches)
{
    // The storages are inserted with falling ids 5, 3, 2, 1, so a result in id order cannot be
    // mistaken for insertion order.
    org({{"id", 5}, {"name", QStringLiteral("Склад 5")}, {"is_storage", 1}, {"inn", QStringLiteral("5555")}});
    org({{"id", 3}, {"name", QStringLiteral("Главный")}, {"is_storage", 1}, {"inn", QStringLiteral("3333")}});
    org({{"id", 2}, {"name", QStringLiteral("Без ИНН")}, {"is_storage", 1}});
    // The branch has the INN of its parent 3 and the lowest id. This lets the tests below tell a
    // main storage from a branch and see which of two equal INNs is met first.
    org({{"id", 1}, {"name", QStringLiteral("Филиал")}, {"is_storage", 1}, {"inn", QStringLiteral("3333")},
         {"id_parent_org", 3}});
    // An INN of one blank counts as empty, so the parent's INN is taken.
    org({{"id", 7}, {"name", QStringLiteral("Точка")}, {"inn", QStringLiteral(" ")}, {"id_parent_org", 5}});
    org({{"id", 8}, {"name", QStringLiteral("Клиент")}, {"inn", QStringLiteral("8888")}});

    EXPECT_EQ(QStringLiteral("8888"), orgs.GetOrgINN(8));
    EXPECT_EQ(QStringLiteral("5555"), orgs.GetOrgINN(7)); // own INN empty: the parent's
    EXPECT_EQ(QString(), orgs.GetOrgINN(2));
    EXPECT_EQ(QString(), orgs.GetOrgINN(404));
    // Id 0 stands for the own firm. Going up by id, 1 is passed over as a branch and 2 for want of
    // an INN, so 3 answers before 5.
    EXPECT_EQ(QStringLiteral("3333"), orgs.GetOrgINN(0)); // the first main storage with an INN

    // The starting values occur in no row, so the checks show that both output arguments are
    // really written.
    qint64 id = -1;
    QString name = QStringLiteral("x");
    EXPECT_TRUE(orgs.GetOrgByINN(QStringLiteral("3333"), id, name)); // the branch comes first by id
    // The row found is branch 1, yet the id returned is that of its parent, 3, while the name
    // remains the branch's. Callers get an id and a name of two different rows here.
    EXPECT_EQ(3, id);
    EXPECT_EQ(QStringLiteral("Филиал"), name);
    EXPECT_TRUE(orgs.GetOrgByINN(QStringLiteral("8888"), id, name));
    EXPECT_EQ(8, id);
    EXPECT_EQ(QStringLiteral("Клиент"), name);
    // This lookup takes the INN as given, unlike GetProducerByINN below, which trims it. On
    // failure the outputs are reset to 0 and an empty name, so nothing of the previous hit
    // remains.
    EXPECT_FALSE(orgs.GetOrgByINN(QStringLiteral(" 8888"), id, name)); // untrimmed
    EXPECT_EQ(0, id);
    EXPECT_EQ(QString(), name);

    insertOrgsRow(db(), "producers", {{"id", 40}, {"name", QStringLiteral("Фармстандарт")}, {"inn", QStringLiteral("4040")}});
    EXPECT_TRUE(orgs.GetProducerByINN(QStringLiteral(" 4040 "), id, name));
    EXPECT_EQ(40, id);
    EXPECT_EQ(QStringLiteral("Фармстандарт"), name);
    // A text of blanks is empty after trimming and finds nothing.
    EXPECT_FALSE(orgs.GetProducerByINN(QStringLiteral("   "), id, name));
    EXPECT_FALSE(orgs.GetProducerByINN(QStringLiteral("4041"), id, name));
    EXPECT_EQ(0, id);
}

// Covers orgs_codes in both directions: the code a partner uses for an own organisation, and the
// own organisation behind a code received. In the second direction the stored code serves as a
// LIKE-style pattern.
TEST_F(DMOrgsTest, PartnerCodePatterns)
{
    org({{"id", 100}, {"name", QStringLiteral("Поставщик")}});
    org({{"id", 101}, {"name", QStringLiteral("Другой поставщик")}});
    org({{"id", 1}, {"name", QStringLiteral("Аптека")}, {"inn", QStringLiteral("1111")}, {"kpp", QStringLiteral("01")}});
    org({{"id", 2}, {"name", QStringLiteral("Филиал")}, {"id_parent_org", 1}});
    org({{"id", 3}, {"name", QStringLiteral("Аптека КПП 02")}, {"inn", QStringLiteral("1111")}, {"kpp", QStringLiteral("02")}});
    org({{"id", 4}, {"name", QStringLiteral("Чужая")}, {"inn", QStringLiteral("4444")}});
    // The external id is the partner and the internal id the own organisation; either may be Null.
    // A Null partner makes the code valid for all partners.
    const auto code = [&](int id, const QVariant& external, const QVariant& internal, const QString& code, int isDefault) {
        insertOrgsRow(db(), "orgs_codes", {{"id", id}, {"id_orgs_external", external}, {"id_orgs_internal", internal},
                                       {"code", code}, {"is_default", isDefault}});
    };
    // Stored with blanks and in lower case on purpose. It must still match "АБВ123" as well as "
    // абв ", so both the pattern and the code received are trimmed and compared without regard to
    // case.
    code(1, 100, 1, QStringLiteral(" абв% "), 0);
    code(2, 100, 2, QStringLiteral("X_1"), 0);
    // Without an own organisation the row can match a code but has no id to give.
    code(3, 100, VarNull(), QStringLiteral("НИЧЕЙ"), 0);
    code(4, 100, 1, QStringLiteral("A-1"), 1);
    code(5, 101, 1, QStringLiteral(""), 1);
    code(6, 101, 1, QStringLiteral("Б-7"), 0);
    code(7, 101, VarNull(), QStringLiteral("Общий"), 1);
    // Codes valid for every partner.
    code(10, VarNull(), 1, QStringLiteral("G-%"), 0);
    // Overlaps with the wider pattern "G-%" of organisation 1. Which of the two counts depends on
    // the INN and KPP passed: "g-30" gives 3 for KPP 02, where organisation 1 is not a candidate.
    code(11, VarNull(), 3, QStringLiteral("G-3%"), 0);
    code(12, VarNull(), 4, QStringLiteral("K-%"), 0);
    code(13, VarNull(), 2, QStringLiteral("F-%"), 0);

    EXPECT_EQ(QStringLiteral("A-1"), orgs.GetExternalORGCode(1, 100));    // the default code
    EXPECT_EQ(QStringLiteral("Б-7"), orgs.GetExternalORGCode(1, 101));    // the default one is empty
    EXPECT_EQ(QStringLiteral("X_1"), orgs.GetExternalORGCode(2, 100));
    // Own organisation 0 selects the rows whose internal id is Null, here row 7.
    EXPECT_EQ(QStringLiteral("Общий"), orgs.GetExternalORGCode(0, 101)); // own 0: no own organisation
    EXPECT_EQ(QString(), orgs.GetExternalORGCode(3, 100));

    // The second code is tried when the first one leads to no organisation. For "ничей" and "x11"
    // the first matches row 3, which yields 0, so the second is tried and matches "X_1", giving 2.
    const struct
    {
        QString code, code1;
        qint64 expected;
    } byPartner[] = {
        {QStringLiteral("АБВ123"), {}, 1},           // "%" at the end, upper-cased
        {QStringLiteral("  абв "), {}, 1},
        {QStringLiteral("xa1"), {}, 2},              // "_" stands for one character
        {QStringLiteral("xa12"), {}, 0},
        {QStringLiteral("ничей"), QStringLiteral("x11"), 2}, // a row without an own organisation gives 0
        {QStringLiteral(" "), QStringLiteral("абв"), 1},
        {QStringLiteral("нет"), QStringLiteral("нет"), 0},
    };
    for (const auto& c : byPartner)
        EXPECT_EQ(c.expected, orgs.GetIDInternalFromExternalORGCode(100, c.code, c.code1)) << qPrintable(c.code + u'|' + c.code1);
    // Without a partner this overload has nothing to search in and raises an error, even for a
    // code that exists.
    EXPECT_EQ(QStringLiteral("Не указан контрагент"),
              orgsErrorText([&] { orgs.GetIDInternalFromExternalORGCode(0, QStringLiteral("A-1"), QString()); }));

    // This overload searches the codes valid for all partners. INN and KPP narrow the own
    // organisations first; an empty INN sets no limit.
    const struct
    {
        QString inn, kpp, code, code1;
        qint64 expected;
    } byInn[] = {
        {{}, {}, QStringLiteral("g-1"), {}, 1},
        {{}, {}, QStringLiteral("k-1"), {}, 4},
        {QStringLiteral("1111"), {}, QStringLiteral("k-1"), {}, 0},          // not among the INN's
        {QStringLiteral("1111"), {}, QStringLiteral("f-1"), {}, 2},          // a branch of the INN's
        {QStringLiteral("1111"), QStringLiteral("02"), QStringLiteral("g-1"), {}, 0},
        {QStringLiteral("1111"), QStringLiteral("02"), QStringLiteral("g-30"), {}, 3},
        {QStringLiteral("1111"), QStringLiteral("01"), QStringLiteral("нет"), QStringLiteral("f-2"), 2},
        {QStringLiteral("9999"), {}, QStringLiteral("g-1"), {}, 0},          // no organisation of the INN
        {{}, {}, QStringLiteral("a-1"), {}, 0},                                // a partner's code
    };
    // Worked case: INN 1111 with KPP 01 selects organisation 1 and, through the parent link, its
    // branch 2. The first code fits no pattern, the second, "f-2", fits "F-%" of the branch, so
    // the answer is 2.
    for (const auto& c : byInn)
        EXPECT_EQ(c.expected, orgs.GetIDInternalFromExternalORGCode(c.inn, c.kpp, c.code, c.code1))
            << qPrintable((QStringList{c.inn, c.kpp, c.code, c.code1}.join(u'|')));
}

// A storage is listed if it has an mdlp_sys_id and at least one branch. The data holds one storage
// for each missing condition.
TEST_F(DMOrgsTest, MainStoragesOfMDLPAndTheMainDatabase)
{
    org({{"id", 30}, {"is_storage", 1}, {"mdlp_sys_id", QStringLiteral("b1c2")}});
    org({{"id", 10}, {"is_storage", 1}, {"mdlp_sys_id", QStringLiteral("a1b2")}});
    org({{"id", 20}, {"is_storage", 1}, {"mdlp_sys_id", QStringLiteral("c3")}}); // no branch
    org({{"id", 40}, {"is_storage", 1}});                                         // not registered
    org({{"id", 50}, {"mdlp_sys_id", QStringLiteral("d4")}});                    // not a storage
    // Makes the branches 101 to 105. Parent 10 gets two of them, which must not list it twice, and
    // 30 was inserted before 10, so the expected list also shows the order by id.
    int branch = 100;
    for (int parent : {30, 10, 40, 50, 10})
        org({{"id", ++branch}, {"id_parent_org", parent}});
    EXPECT_EQ((QList<qint64>{10, 30}), orgs.MDLPGetMainOrgs());

    // The update has no condition and so changes whatever rows db_vars holds.
    const auto vars = [&](const QVariant& stid, const QVariant& main) {
        FibExecSQL(QStringLiteral("update db_vars set stid = ?, stid_main = ?"), {stid, main}, &db());
    };
    // The main database needs both numbers to be 0. A NULL stid_main does not pass for 0, as the
    // third setting shows.
    vars(0, 0);
    EXPECT_TRUE(orgs.IsMainDB());
    vars(5, 0);
    EXPECT_FALSE(orgs.IsMainDB());
    vars(0, VarNull());
    EXPECT_FALSE(orgs.IsMainDB());
    // SetUp does not touch db_vars, so the test puts the zeros back itself.
    vars(0, 0);
}

namespace {

// The organisations list as the upper layers give it: it records what it was asked and answers
// as set.
class TestOrgChooser : public IDMOrgChooser
{
public:
    bool Confirm = true;
    qint64 Choice = 0;
    QList<TOrgChooserRequest> Asked;

    // Writes the choice even when it answers false. That lets the test see that SelectOrg drops
    // the id of a choice that was not confirmed.
    bool ChooseOrg(const TOrgChooserRequest& Request, qint64& ResultOrg) override
    {
        Asked << Request;
        ResultOrg = Choice;
        return Confirm;
    }
};

} // namespace

// SelectOrg turns a type and a name into a request and passes the remaining arguments through
// unchanged. For each type the test checks the filter name, the caption and the search text.
TEST_F(DMOrgsTest, ChooserIsAskedWithFilterCaptionSearchTextINNAndId)
{
    const struct
    {
        TOrgType type;
        QString name, caption;
        const char* filter;
        // The caption joins the given caption, or a standard one, with the untouched name. The
        // search text is the first word of the name without leading blanks and less one trailing
        // comma: " \tРомашка,, ЗАО" gives "Ромашка,".
        QString expectedCaption, search;
    } cases[] = {
        {TOrgType::atStorage, {}, {}, "FilterIsStorage", {}, {}},
        {TOrgType::atInOrg, {}, QStringLiteral("Поставщики"), "FilterIsInOrgs", QStringLiteral("Поставщики"), {}},
        {TOrgType::atOutOrg, QStringLiteral("Аптека, ООО"), {}, "FilterIsOutOrgs",
         QStringLiteral("Поиск контрагента : Аптека, ООО"), QStringLiteral("Аптека")},
        {TOrgType::atAgent, QStringLiteral(" \tРомашка,, ЗАО"), QStringLiteral("Агент"), "FilterIsAgent",
         QStringLiteral("Агент :  \tРомашка,, ЗАО"), QStringLiteral("Ромашка,")},
        {TOrgType::atFinance, QStringLiteral("ФСС\r\nРФ"), {}, "FilterIsSourceFinance",
         QStringLiteral("Поиск контрагента : ФСС\r\nРФ"), QStringLiteral("ФСС")},
        {TOrgType::atCashClient, {}, {}, "FilterIsCashClient", {}, {}},
        {TOrgType::atParentOrg, {}, {}, "FilterIsParentOrg", {}, {}},
        {TOrgType::atNone, {}, {}, "", {}, {}},
        {TOrgType::atAllAgents, {}, {}, "", {}, {}},
        {TOrgType::atChL, {}, {}, "", {}, {}},
    };
    TestOrgChooser chooser;
    // Declared after the chooser, so the registration ends before the object it points to is
    // destroyed.
    TRegistration<IDMOrgChooser> registration(&chooser);
    chooser.Choice = 77;
    for (const auto& c : cases) {
        chooser.Asked.clear();
        EXPECT_EQ(77, orgs.SelectOrg(c.type, c.name, 12, QStringLiteral("7701"), c.caption));
        // Must stop the test on failure, because the next line takes the first element of the
        // list.
        ASSERT_EQ(1, chooser.Asked.size());
        const TOrgChooserRequest& r = chooser.Asked.first();
        EXPECT_EQ(c.type, r.OrgType);
        EXPECT_EQ(QString::fromLatin1(c.filter), r.DefaultFilter);
        EXPECT_EQ(c.expectedCaption, r.Caption);
        EXPECT_EQ(c.search, r.SearchText);
        EXPECT_EQ(QStringLiteral("7701"), r.INN);
        EXPECT_EQ(12, r.CurrentID);
    }
    // Choice is still 77, so the zeros below come from the refusal and not from the chooser. The
    // overload without an output argument reports a refusal as 0 as well.
    chooser.Confirm = false;
    qint64 result = -1;
    EXPECT_FALSE(orgs.SelectOrg(TOrgType::atStorage, {}, 12, {}, {}, result));
    EXPECT_EQ(0, result);
    EXPECT_EQ(0, orgs.SelectOrg(TOrgType::atStorage, {}, 12, {}, {}));
    chooser.Confirm = true;
    EXPECT_TRUE(orgs.SelectOrg(TOrgType::atStorage, {}, 12, {}, {}, result));
    EXPECT_EQ(77, result);
}

// With nullptr registered, SelectOrg has no one to ask. It must answer as for a refusal, resetting
// the result from -1 to 0, and not fail.
TEST_F(DMOrgsTest, NothingIsChosenWithoutAChooser)
{
    TRegistration<IDMOrgChooser> none(nullptr);
    qint64 result = -1;
    EXPECT_FALSE(orgs.SelectOrg(TOrgType::atStorage, QStringLiteral("Аптека"), 5, {}, {}, result));
    EXPECT_EQ(0, result);
    EXPECT_EQ(0, orgs.SelectOrg(TOrgType::atStorage, QStringLiteral("Аптека"), 5, {}, {}));
}
