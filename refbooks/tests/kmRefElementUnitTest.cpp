/*
 * Tests the reference-book element TkmRefElement through three small subclasses, checking both the
 * element's own state and the rows it leaves in a Firebird database. The fixture empties the
 * tables and connects a fresh TDM before a test; the test then inserts rows, creates an element
 * with CreateRefElement, drives it and reads the tables back with separate SQL. SetID loads the
 * element's values from its book's select, while Insert, Update, Delete and the join methods
 * change the table and the last operation kind tells how a write ended. The owner given to the
 * element matters too: one that implements IkmRefControlInterface can be notified of changes.
 */
#include "refbooks/kmRefElementUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/kmFib.h"
#include "refbooks/kmRefControlInterfaceUnit.h"
#include "services/IniFiles.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <QCoreApplication>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Organisations that are not storages, with the name of their group: a select with a WHERE
// condition of its own, a join, and an alias for the book's table.
class TTestOrgsElement : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTestOrgsElement(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("ORGS"); }
    QString SQLText() override
    {
        // The left join keeps organisations whose group is null. Both tables have a NAME column,
        // so the element has to qualify its own as o.NAME, using the alias found in this text.
        // GROUP_NAME must stay the last column, because a test looks it up by the last index.
        return QStringLiteral("select o.*, g.name as group_name from orgs o "
                              "left join orgs_groups g on g.id = o.id_orgs_groups where o.is_storage = 0 order by o.name");
    }

protected:
    // The list is separated by semicolons and comes back from the element as two upper-cased
    // names.
    void InitElement() override { AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot;FilterIsInOrgs")); }
};

// A book with the base's select and no merge procedure in the database.
class TTestCertifiersElement : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTestCertifiersElement(QObject* Owner) : TkmRefElement(Owner) {}
    // SQLText is not overridden, so the alias falls back to the table name itself, CERTIFIERS.
    QString TableName() override { return QStringLiteral("CERTIFIERS"); }
};

// A book whose table name makes the merge procedure's name longer than Firebird's 31 characters.
class TTestLongNameElement : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTestLongNameElement(QObject* Owner) : TkmRefElement(Owner) {}
    // The name has 27 characters, and the prefix CHANGE_ID_ adds 10. Cutting the 37 to 31 drops
    // "_NAMES" from the end.
    QString TableName() override { return QStringLiteral("REF_ELEMENT_TEST_LONG_NAMES"); }
};

// A list window as the element sees it: it records what it was told.
class TTestListOwner : public QObject, public IkmRefControlInterface
{
    Q_OBJECT
    Q_INTERFACES(IkmRefControlInterface)
public:
    // The element compares this with its own class before it tells the list anything. A test sets
    // another name here to see the list left alone.
    QString ElementClass = QStringLiteral("TTestOrgsElement");
    // Kept in call order, since the tests compare the whole list and not just its contents.
    QStringList Calls;
    QString GetElementClassName() override { return ElementClass; }
    bool FindRec(const QString& ID) override
    {
        // Success is reported for whatever ID is asked, as by a list that has the row.
        Calls << QStringLiteral("FindRec ") + ID;
        return true;
    }
    void CheckSetIDEvent() override { Calls << QStringLiteral("CheckSetIDEvent"); }
    void RefreshRecord(const QString& ID) override { Calls << QStringLiteral("RefreshRecord ") + ID; }
};

// Fixture for all the element tests. The extra table and procedure are created once for the suite,
// whereas rows and the data module are renewed for each test, so no test depends on rows left by
// another.
class RefElementTest : public DatabaseTest
{
protected:
    class THost : public IDMHost
    {
    public:
        TMemIniFile Ini{QString()};
        TCustomIniFile* AppIni() override { return &Ini; }
    };

    static void SetUpTestSuite()
    {
        DatabaseTest::SetUpTestSuite();
        exec(QStringLiteral("create table REF_ELEMENT_TEST_LONG_NAMES (ID bigint not null primary key, NAME varchar(50))"));
        // The name is exactly the 31 characters that the element computes from the table name; a
        // change to either must be made in both places. The body merges by simply deleting the old
        // row.
        exec(QStringLiteral("create procedure CHANGE_ID_REF_ELEMENT_TEST_LONG (OLD_ID bigint, NEW_ID bigint) as "
                            "begin delete from REF_ELEMENT_TEST_LONG_NAMES where ID = :OLD_ID; end"));
    }

    void SetUp() override
    {
        // Rows that refer to others go first: invoices and ORGS_ADV point to ORGS by ID_ORGS, and
        // ORGS points to ORGS_GROUPS. This order holds under foreign keys as well.
        for (const char* table : {"IN_INVOICES", "ORGS_ADV", "ORGS", "ORGS_GROUPS", "CERTIFIERS", "REF_ELEMENT_TEST_LONG_NAMES"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        dm = std::make_unique<TDM>(QCoreApplication::instance());
        // Both database components get the path of the same test database, and they need it before
        // Connect.
        dm->UIBDB()->setDatabaseName(database().path());
        dm->FibDB()->setDatabaseName(database().path());
        dm->Connect(false);
    }
    void TearDown() override { dm.reset(); }

    static void exec(const QString& sql, const QVariantList& values = {}) { FibExecSQL(sql, values, &db()); }
    static QVariant value(const QString& sql, const QVariantList& values = {})
    {
        return FIBQueryValue(sql, values, &db());
    }
    // A row of ORGS with the given id.
    static void org(qint64 id, const QString& name, int isStorage = 0, const QVariant& group = VarNull())
    {
        exec(QStringLiteral("insert into ORGS (ID, NAME, IS_STORAGE, ID_ORGS_GROUPS) values (?, ?, ?, ?)"),
             {id, name, isStorage, group});
    }
    // Runs the body and returns the text of the Exception it throws. A body that throws nothing
    // gives "(no error)", which matches no expected message, so a missing error fails the
    // comparison readably. Exceptions of other types pass through to the test framework.
    static QString message(const std::function<void()>& body)
    {
        try {
            body();
        } catch (const Exception& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }

    THost host;
    // Holds a pointer to host, so it is declared after it: members are destroyed in reverse order
    // and the registration goes first. TearDown has already released the data module by then.
    const TRegistration<IDMHost> hostRegistration{&host};
    std::unique_ptr<TDM> dm;
    // Owner for the elements of tests that need no list window. The tests never delete an element
    // themselves.
    QObject owner;
};

TEST_F(RefElementTest, SetIDCleansTheIDAndReadsTheBooksSelect)
{
    exec(QStringLiteral("insert into ORGS_GROUPS (ID, NAME) values (7, 'Оптовики')"));
    org(15, QStringLiteral("Альфа"), 0, 7);
    org(16, QStringLiteral("Склад"), 1);
    auto* e = CreateRefElement<TTestOrgsElement>(&owner);
    EXPECT_EQ(QStringList({QStringLiteral("FILTERISDISABLEDNOT"), QStringLiteral("FILTERISINORGS")}),
              e->GetDefaultSelectFilterActions());
    EXPECT_EQ(QStringLiteral("o"), e->AliasName());
    // The name is qualified because the joined group has a NAME too. Order field 0 is the name,
    // compared in upper case; 1 is the ID; 2 is past the end and gives an empty string instead of
    // an error.
    EXPECT_EQ(QStringLiteral("o.NAME"), e->GetNameFieldName());
    EXPECT_EQ(QStringLiteral("upper(o.NAME)"), e->GetOrderFieldExpression(0));
    EXPECT_EQ(QStringLiteral("ID"), e->GetOrderFieldName(1));
    EXPECT_EQ(QString(), e->GetOrderFieldName(2));

    struct Case
    {
        QString given, id, name;
    };
    // An ID is trimmed, and one made of zeros counts as no ID. An ID without a row in the book,
    // such as 999, is still kept as the current ID, but with no values.
    const QList<Case> cases = {
        {" 15 ", "15", "Альфа"},
        {" 000 ", "", ""},
        {"0", "", ""},
        {"", "", ""},
        // The book's own condition holds: a storage is not in this book.
        {"16", "16", ""},
        {"999", "999", ""},
    };
    for (const Case& c : cases) {
        // Loads a real row first, so that values left over from 15 would show up as "Альфа" in the
        // cases that should end empty.
        e->SetID(QStringLiteral("15"));
        e->SetID(c.given);
        EXPECT_EQ(c.id, e->ID()) << c.given.toStdString();
        EXPECT_EQ(c.name, e->AsString(QStringLiteral("name"))) << c.given.toStdString();
        // Where no row was read, the values of 15 must be gone altogether, not merely blank: the
        // count has to be 0.
        EXPECT_EQ(c.name.isEmpty() ? 0 : e->GetValueCount(), e->GetValueCount());
    }
    e->SetID(QStringLiteral(" 15 "));
    EXPECT_EQ(15, e->IDInt());
    EXPECT_EQ(QStringLiteral("Оптовики"), e->AsString(QStringLiteral("GROUP_NAME")));
    EXPECT_EQ(QStringLiteral("GROUP_NAME"), e->GetValueName(e->GetValueCount() - 1));
    EXPECT_TRUE(e->IsValidID());
    EXPECT_TRUE(e->IsValidID(QStringLiteral("16")));  // the count reads the table, not the select
    EXPECT_FALSE(e->IsValidID(QString()));
    // A failed FindKey returns false but still makes 17 the current ID, just as SetID does with an
    // unknown one.
    EXPECT_FALSE(e->FindKey(QStringLiteral("17")));
    EXPECT_EQ(QStringLiteral("17"), e->ID());
}

TEST_F(RefElementTest, AccessorsOfTheValues)
{
    auto* e = CreateRefElement<TTestCertifiersElement>(&owner);
    struct Case
    {
        QVariant value;
        double asDouble;
        int asInteger;
        bool isNull;
    };
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. The last two
    // rows differ on purpose: a VarNull value is null, an invalid QVariant is not, though both
    // read as 0.
    const QList<Case> cases = {
        {2.5, 2.5, 2, false},
        {3.5, 3.5, 4, false},
        {-2.5, -2.5, -2, false},
        {QVariant(qint64(7)), 7, 7, false},
        {true, 1, 1, false},
        {QStringLiteral("12"), 0, 0, false},  // a text is no number here
        {VarNull(), 0, 0, true},
        {QVariant(), 0, 0, false},
    };
    for (const Case& c : cases) {
        // Written as "x" and read as "X": names ignore case, so all eight cases reuse one value
        // and the count afterwards is 1.
        e->SetValue(QStringLiteral("x"), c.value);
        EXPECT_EQ(c.asDouble, e->AsDouble(QStringLiteral("X"))) << c.value.toString().toStdString();
        EXPECT_EQ(c.asInteger, e->AsInteger(QStringLiteral("X"))) << c.value.toString().toStdString();
        EXPECT_EQ(c.asInteger != 0, e->AsBool(QStringLiteral("X")));
        EXPECT_EQ(c.isNull, e->IsNull(QStringLiteral("x")));
    }
    EXPECT_EQ(1, e->GetValueCount());
    EXPECT_EQ(QStringLiteral("X"), e->GetValueName(0));
    // An unknown name reads as null, and as 0 through AsDouble, without an error.
    EXPECT_TRUE(VarIsNull(e->GetValue(QStringLiteral("missing"))));
    EXPECT_TRUE(e->IsNull(QStringLiteral("missing")));
    EXPECT_EQ(0, e->AsDouble(QStringLiteral("missing")));
    e->SetValue(QStringLiteral("X"), 1.23456);
    // Currency keeps four decimals as a scaled integer, so 1.23456 rounds to 1.2346, raw 12346.
    EXPECT_EQ(Currency::fromRaw(12346), e->AsCurrency(QStringLiteral("x")));
    e->SetValue(QStringLiteral("X"), 3e9);
    // 3e9 is above the 32-bit maximum of 2147483647. AsInteger must throw and not wrap round,
    // while AsInt64 returns the number.
    EXPECT_THROW(e->AsInteger(QStringLiteral("X")), ERangeError);
    EXPECT_EQ(qint64(3000000000), e->AsInt64(QStringLiteral("X")));
    // Writing by index never adds a value. There is one value, at index 0, so 1 is out of range;
    // no detail value has been set, so there even 0 is.
    EXPECT_EQ(QStringLiteral("Неправильно указан индекс поля"), message([&] { e->SetValue(1, 5); }));
    EXPECT_EQ(QStringLiteral("Неправильно указан индекс поля"), message([&] { e->SetValueDetail(0, 5); }));

    e->SetParam(QStringLiteral("sum"), 2);
    // Adding depends on the type: numbers are summed, 2 + 3 = 5, and texts are joined. Names
    // ignore case and are listed in upper case.
    e->AddParamValue(QStringLiteral("SUM"), 3);
    e->AddParamValue(QStringLiteral("text"), QStringLiteral("ab"));
    e->AddParamValue(QStringLiteral("Text"), QStringLiteral("cd"));
    EXPECT_EQ(5, e->GetParam(QStringLiteral("Sum")).toInt());
    EXPECT_EQ(QStringLiteral("abcd"), e->GetParam(QStringLiteral("TEXT")).toString());
    EXPECT_EQ(QStringList({QStringLiteral("SUM"), QStringLiteral("TEXT")}), e->GetParamNames());
    e->AddParamMacroValue(QStringLiteral("p_filter"), QStringLiteral("a=1"));
    // Macro text is appended as it stands, so the caller supplies the " and " with its leading
    // space.
    e->AddParamMacroValue(QStringLiteral("P_FILTER"), QStringLiteral(" and b=2"));
    EXPECT_EQ(QStringLiteral("a=1 and b=2"), e->GetParamMacro(QStringLiteral("p_Filter")));

    // Enable is called once before any Disable and once more after the pair. The surplus calls
    // must not leave the element counted as disabled.
    e->EnableControls();
    e->DisableControls();
    e->EnableControls();
    e->EnableControls();
    EXPECT_FALSE(e->ControlsDisabled());
    e->SetMultiSelectID(0, QStringLiteral("1"));
    // The list grows on demand: setting the count to 3 keeps item 0, reading index 5 gives an
    // empty string without growing it, and writing index 5 makes the count 6.
    e->SetMultiSelectIDCount(3);
    EXPECT_EQ(QString(), e->GetMultiSelectID(5));
    e->SetMultiSelectID(5, QStringLiteral("6"));
    EXPECT_EQ(6, e->MultiSelectIDCount());
    EXPECT_EQ(QStringLiteral("1"), e->GetMultiSelectID(0));

    e->SetFilterString(QStringLiteral("поиск\r\nвторая"));
    // Lines of the filter string are numbered from 1 and separated by CR LF, so number 2 replaces
    // the second line and leaves the first.
    e->SetFilterStringNum(2, QStringLiteral("другая"));
    EXPECT_EQ(QStringLiteral("поиск"), e->GetFilterStringNum(1));
    EXPECT_EQ(QStringLiteral("поиск\r\nдругая"), e->FilterString());
}

TEST_F(RefElementTest, LocateArguments)
{
    org(1, QStringLiteral("Альфа"));
    exec(QStringLiteral("update ORGS set INN = '7701' where ID = 1"));
    org(2, QStringLiteral("Бета"));
    auto* e = CreateRefElement<TTestOrgsElement>(&owner);
    struct Case
    {
        QString names;
        QVariant values;
        QString error;  // empty: no error
        bool found;
        QString id;
    };
    // One field takes a bare value or a list of one; several fields need a list of exactly the
    // same length. A search that finds nothing clears the current ID, whereas wrong arguments
    // throw before the element is touched, so ID 2 stays.
    const QList<Case> cases = {
        {"NAME", QStringLiteral("Бета"), "", true, "2"},
        {"NAME", QVariantList{QStringLiteral("Альфа")}, "", true, "1"},
        {"NAME;INN", QVariantList{QStringLiteral("Альфа"), QStringLiteral("7701")}, "", true, "1"},
        {"NAME;INN", QVariantList{QStringLiteral("Бета"), QStringLiteral("7701")}, "", false, ""},
        {"NAME", QStringLiteral("Гамма"), "", false, ""},
        {"NAME;INN", QStringLiteral("Альфа"), "Несовпадение наборов параметров", false, "2"},
        {"NAME", QVariantList{QStringLiteral("Альфа"), QStringLiteral("Бета")}, "Несовпадение наборов параметров", false, "2"},
        {"NAME;INN;ID", QVariantList{QStringLiteral("Альфа"), QStringLiteral("7701")}, "Несовпадение наборов параметров", false, "2"},
        {"", QStringLiteral("Альфа"), "Недостаточно параметров", false, "2"},
    };
    for (const Case& c : cases) {
        e->SetID(QStringLiteral("2"));
        bool found = false;
        // Only the cases that expect an error go through message(). In the others an unexpected
        // exception reaches the test framework directly. When Locate throws, the assignment never
        // happens and found stays false.
        const QString error = c.error.isEmpty() ? QString() : message([&] { found = e->Locate(c.names, c.values); });
        if (c.error.isEmpty())
            found = e->Locate(c.names, c.values);
        EXPECT_EQ(c.error, error) << c.names.toStdString();
        EXPECT_EQ(c.found, found) << c.names.toStdString();
        EXPECT_EQ(c.id, e->ID()) << c.names.toStdString();
    }
}

TEST_F(RefElementTest, InsertWithAndWithoutTheCallersID)
{
    TTestListOwner list;
    auto* e = CreateRefElement<TTestOrgsElement>(&list);
    int events = 0;
    // Counts the signal separately from the list's calls, because the two are suppressed under
    // different conditions, as the end of this test shows.
    QObject::connect(e, &TkmRefElement::OnSetID, [&](TkmRefElement* sender) {
        EXPECT_EQ(e, sender);
        ++events;
    });

    e->ClearValues();
    // A null ID asks for a generated one; the element must then adopt it as its current ID.
    e->SetValue(QStringLiteral("ID"), VarNull());
    e->SetValue(QStringLiteral("NAME"), QStringLiteral("Новая"));
    // Needed for the reload: the book's select takes rows with is_storage = 0, so the new row has
    // to satisfy it to be read back.
    e->SetValue(QStringLiteral("IS_STORAGE"), false);
    e->SetValue(QStringLiteral("NOT_A_COLUMN"), 5);  // not written
    e->Insert();
    const qint64 made = value(QStringLiteral("select max(ID) from ORGS where NAME = 'Новая'")).toLongLong();
    ASSERT_GT(made, 0);
    EXPECT_EQ(QString::number(made), e->ID());
    EXPECT_EQ(TLastOperationKind::lokInsert, e->LastOperationKind());
    EXPECT_EQ(QStringLiteral("Новая"), e->AsString(QStringLiteral("NAME")));
    EXPECT_FALSE(e->ValueExists(QStringLiteral("NOT_A_COLUMN")));  // reloaded from the database
    // The order is part of the check: the list looks for the new row and hears of the ID, then
    // refreshes that record and looks for it again.
    EXPECT_EQ(QStringList({"FindRec " + e->ID(), "CheckSetIDEvent", "RefreshRecord " + e->ID(), "FindRec " + e->ID()}),
              list.Calls);
    EXPECT_EQ(1, events);

    list.Calls.clear();
    e->ClearValues();
    // With an ID given by the caller, here as text, the row is written under that very ID.
    e->SetValue(QStringLiteral("ID"), QStringLiteral("15"));
    e->SetValue(QStringLiteral("NAME"), QStringLiteral("С кодом"));
    e->Insert();
    EXPECT_EQ(QStringLiteral("15"), e->ID());
    EXPECT_EQ(QStringLiteral("С кодом"), value(QStringLiteral("select NAME from ORGS where ID = 15")).toString());

    // Without a name nothing is written and the last operation is unknown.
    e->ClearValues();
    e->SetValue(QStringLiteral("NAME"), QString());
    EXPECT_EQ(QStringLiteral("Не введено наименование"), message([&] { e->Insert(); }));
    EXPECT_EQ(TLastOperationKind::lokUnknown, e->LastOperationKind());

    // A caller's ID that exists fails with the database's error and changes nothing.
    e->ClearValues();
    e->SetValue(QStringLiteral("ID"), 15);
    e->SetValue(QStringLiteral("NAME"), QStringLiteral("Дубль"));
    // The insert must not turn into an update of row 15, hence the check below that its name is
    // unchanged.
    EXPECT_THROW(e->Insert(), Exception);
    EXPECT_EQ(TLastOperationKind::lokUnknown, e->LastOperationKind());
    EXPECT_EQ(QStringLiteral("С кодом"), value(QStringLiteral("select NAME from ORGS where ID = 15")).toString());

    // Another class's list window is not told; a disabled element tells nobody.
    list.Calls.clear();
    list.ElementClass = QStringLiteral("TOther");
    e->SetID(QStringLiteral("15"));
    e->DisableControls();
    e->SetID(QString::number(made));
    e->EnableControls();
    EXPECT_EQ(QStringList(), list.Calls);
    // Three in all: the two successful inserts and SetID("15"), which signals even though the list
    // belongs to another class. SetID under DisableControls adds none, and EnableControls does not
    // make up for it.
    EXPECT_EQ(3, events);
}

TEST_F(RefElementTest, UpdateSavesInsertsAndMergesAChangedCode)
{
    org(1, QStringLiteral("Старая"));
    org(2, QStringLiteral("Новая"));
    const QString adv = QStringLiteral("insert into ORGS_ADV (ID_ORGS, NAME, FVALUE) values (?, ?, ?)");
    // Prepares a collision for the merge below: both organisations have an X, and just
    // organisation 1 has a Y. Afterwards 2 must keep its own X, "kept", and take over Y, "moved".
    exec(adv, {1, QStringLiteral("X"), QStringLiteral("old")});
    exec(adv, {1, QStringLiteral("Y"), QStringLiteral("moved")});
    exec(adv, {2, QStringLiteral("X"), QStringLiteral("kept")});
    exec(QStringLiteral("insert into IN_INVOICES (NUMBER_DOC, ID_ORGS) values ('1', 1)"));
    exec(QStringLiteral("insert into IN_INVOICES (NUMBER_DOC, ID_ORGS) values ('2', 2)"));
    auto* e = CreateRefElement<TTestOrgsElement>(&owner);

    // The plain save.
    e->SetID(QStringLiteral("2"));
    // The ID value is left as loaded, so it equals the current ID and Update saves in place.
    e->SetValue(QStringLiteral("NAME"), QStringLiteral("Новая 2"));
    e->SetValue(QStringLiteral("IS_STORAGE"), false);
    e->Update();
    EXPECT_EQ(TLastOperationKind::lokUpdate, e->LastOperationKind());
    EXPECT_EQ(QStringLiteral("Новая 2"), value(QStringLiteral("select NAME from ORGS where ID = 2")).toString());

    // No current ID and a new code: inserted; an existing code: saved there.
    e->SetID(QString());
    e->SetValue(QStringLiteral("ID"), 30);
    e->SetValue(QStringLiteral("NAME"), QStringLiteral("Тридцатая"));
    e->Update();
    EXPECT_EQ(TLastOperationKind::lokInsert, e->LastOperationKind());
    EXPECT_EQ(QStringLiteral("30"), e->ID());
    // The same steps as before, but code 30 now exists, so Update saves into that row and reports
    // lokUpdate instead of lokInsert.
    e->SetID(QString());
    e->SetValue(QStringLiteral("ID"), 30);
    e->SetValue(QStringLiteral("NAME"), QStringLiteral("Тридцатая 2"));
    e->Update();
    EXPECT_EQ(TLastOperationKind::lokUpdate, e->LastOperationKind());
    EXPECT_EQ(QStringLiteral("Тридцатая 2"), value(QStringLiteral("select NAME from ORGS where ID = 30")).toString());

    // The code of organisation 1 changed to 2: everything of 1 moves to 2, then 1 goes, and the
    // record is saved under 2.
    e->SetID(QStringLiteral("1"));
    // A value of ID that differs from the current ID, 2 against 1, is what turns Update into a
    // merge.
    e->SetValue(QStringLiteral("ID"), QStringLiteral("2"));
    e->SetValue(QStringLiteral("NAME"), QStringLiteral("Объединённая"));
    e->Update();
    EXPECT_EQ(TLastOperationKind::lokUpdate, e->LastOperationKind());
    EXPECT_EQ(QStringLiteral("2"), e->ID());
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from ORGS where ID = 1")).toInt());
    EXPECT_EQ(QStringLiteral("Объединённая"), value(QStringLiteral("select NAME from ORGS where ID = 2")).toString());
    // One invoice was there already and one came over from organisation 1.
    EXPECT_EQ(2, value(QStringLiteral("select count(*) from IN_INVOICES where ID_ORGS = 2")).toInt());
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from ORGS_ADV where ID_ORGS = 1")).toInt());
    EXPECT_EQ(QStringLiteral("kept"), value(QStringLiteral("select FVALUE from ORGS_ADV where ID_ORGS = 2 and NAME = 'X'")).toString());
    EXPECT_EQ(QStringLiteral("moved"), value(QStringLiteral("select FVALUE from ORGS_ADV where ID_ORGS = 2 and NAME = 'Y'")).toString());

    // Merging into a code that does not exist is refused and changes nothing.
    e->SetID(QStringLiteral("30"));
    e->SetValue(QStringLiteral("ID"), QStringLiteral("31"));
    // The merge fails before anything is written, so organisation 30 must still be there under its
    // own code.
    EXPECT_EQ(QStringLiteral("Не найден один из объединяемых кодов"), message([&] { e->Update(); }));
    EXPECT_EQ(TLastOperationKind::lokUnknown, e->LastOperationKind());
    EXPECT_EQ(1, value(QStringLiteral("select count(*) from ORGS where ID = 30")).toInt());

    // JoinWithID merges the current code into the given one and moves there.
    e->SetID(QStringLiteral("30"));
    e->JoinWithID(QStringLiteral("2"));
    EXPECT_EQ(QStringLiteral("2"), e->ID());
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from ORGS where ID = 30")).toInt());
}

TEST_F(RefElementTest, BookWithoutAMergeProcedure)
{
    exec(QStringLiteral("insert into CERTIFIERS (ID, NAME) values (1, 'Первый')"));
    exec(QStringLiteral("insert into CERTIFIERS (ID, NAME) values (2, 'Второй')"));
    auto* e = CreateRefElement<TTestCertifiersElement>(&owner);
    EXPECT_EQ(QStringLiteral("CERTIFIERS"), e->AliasName());
    // An empty name means that the database has no merge procedure for this table; JoinIDs then
    // refuses with a message.
    EXPECT_EQ(QString(), e->GetJoinProcName());
    EXPECT_EQ(QStringLiteral("Функция объединения кодов не реализована для данного типа справочников"),
              message([&] { e->JoinIDs(QStringLiteral("1"), QStringLiteral("2")); }));
    e->SetID(QStringLiteral("2"));
    // Changes code 2 to the existing 1, so Update needs a merge and fails with the same message as
    // JoinIDs. Both rows must survive.
    e->SetValue(QStringLiteral("ID"), 1);
    EXPECT_EQ(QStringLiteral("Функция объединения кодов не реализована для данного типа справочников"),
              message([&] { e->Update(); }));
    EXPECT_EQ(2, value(QStringLiteral("select count(*) from CERTIFIERS")).toInt());
    // The codes are checked before the procedure: 3 does not exist, so this message comes first
    // even though the book could not merge anyway.
    EXPECT_EQ(QStringLiteral("Не найден один из объединяемых кодов"),
              message([&] { e->JoinIDs(QStringLiteral("1"), QStringLiteral("3")); }));

    // A long table name: the procedure's name is cut to 31 characters.
    auto* longName = CreateRefElement<TTestLongNameElement>(&owner);
    EXPECT_EQ(QStringLiteral("CHANGE_ID_REF_ELEMENT_TEST_LONG"), longName->GetJoinProcName());
    exec(QStringLiteral("insert into REF_ELEMENT_TEST_LONG_NAMES (ID, NAME) values (1, 'a')"));
    exec(QStringLiteral("insert into REF_ELEMENT_TEST_LONG_NAMES (ID, NAME) values (2, 'b')"));
    longName->JoinIDs(QStringLiteral("1"), QStringLiteral("2"));
    EXPECT_EQ(1, value(QStringLiteral("select count(*) from REF_ELEMENT_TEST_LONG_NAMES")).toInt());
}

TEST_F(RefElementTest, FilterParametersCountAndDelete)
{
    org(1, QStringLiteral("Альфа"));
    org(2, QStringLiteral("Бета"), 1);
    org(3, QStringLiteral("Гамма"), 1);
    auto* e = CreateRefElement<TTestOrgsElement>(&owner);
    // Counts the table and not the book's select, so the two storages are included.
    EXPECT_EQ(3, e->Count());
    // With false as the last argument the parameter is a column compared with a value; IsValidID
    // obeys it as well, so organisation 1 stops being valid.
    e->SetFilterParam(QStringLiteral("is_storage"), 1, false);
    EXPECT_EQ(2, e->Count());
    EXPECT_FALSE(e->IsValidID(QStringLiteral("1")));
    EXPECT_TRUE(e->IsValidID(QStringLiteral("2")));
    // With true the text goes into the condition as it is, and a leading "and" is optional: the
    // next call leaves it out. Together with is_storage = 1 this leaves organisation 3.
    e->SetFilterParam(QStringLiteral("NAME_COND"), QStringLiteral("and NAME starting with 'Г'"), true);
    EXPECT_EQ(1, e->Count());
    // The name ignores case, so this replaces the previous condition: the count of parameters
    // stays 2 and the row found is now 2.
    e->SetFilterParam(QStringLiteral("name_cond"), QStringLiteral("NAME starting with 'Б'"), true);
    EXPECT_EQ(2, e->GetFilterParamCount());
    EXPECT_EQ(1, e->Count());
    EXPECT_TRUE(e->IsValidID(QStringLiteral("2")));
    EXPECT_TRUE(e->GetFilterParam(QStringLiteral("Name_Cond")).IsMacro);
    // An unknown name gives a blank parameter, with an empty name and IsMacro true, and no error.
    EXPECT_EQ(QString(), e->GetFilterParam(QStringLiteral("none")).Name);
    EXPECT_TRUE(e->GetFilterParam(QStringLiteral("none")).IsMacro);

    // The column is not checked when the parameter is set. The error appears when a query uses it,
    // and IsValidID puts its own prefix before the message.
    e->SetFilterParam(QStringLiteral("NO_SUCH_COLUMN"), 1, false);
    const QString error = message([&] { e->IsValidID(QStringLiteral("2")); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Ошибка в IsValidID: "))) << error.toStdString();
    // The bad column would otherwise break the Count further down.
    e->ClearFilterParams();

    e->SetID(QStringLiteral("3"));
    e->Delete();
    EXPECT_EQ(TLastOperationKind::lokDelete, e->LastOperationKind());
    EXPECT_EQ(QStringLiteral("3"), e->ID());  // the current ID stays
    // Deletes a given ID instead of the current one. With 3 and 2 gone, organisation 1 is the row
    // left.
    e->Delete(QStringLiteral("2"));
    EXPECT_EQ(1, e->Count());
    // A blank ID deletes nothing, and the last operation becomes unknown instead of staying
    // lokDelete.
    e->Delete(QStringLiteral("  "));
    EXPECT_EQ(TLastOperationKind::lokUnknown, e->LastOperationKind());
}

#include "kmRefElementUnitTest.moc"
