/*
 * Runs the organisations element against a database: rows are inserted with plain SQL, the element
 * is driven through SetID, SetValue and the detail calls, and the result is read back both from
 * the element and straight from the tables. Reading the tables separately matters because the
 * element keeps current values of its own, which could look right while the stored row is wrong.
 * The element works on one current organisation and one current account, so within a test the
 * order of SetID calls is part of what is checked. The id normalisers are static and are tested
 * without any element or rows.
 */
#include "refbooks/r7RefElementOrgsUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/kmFib.h"
#include "refbooks/kmRefControlInterfaceUnit.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/IniFiles.h"
#include "testkit/TempDatabase.h"

#include <QCoreApplication>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// A list window with an accounts grid as the organisations element sees it.
class TTestOrgsListOwner : public QObject, public IkmRefControlInterface, public IkmRefControlInterfaceDetail
{
    Q_OBJECT
    Q_INTERFACES(IkmRefControlInterface IkmRefControlInterfaceDetail)
public:
    // Log of the calls made by the element, in call order, each as the method name, a space and
    // the id. The accounts test relies on the order when it looks at the last entry.
    QStringList Calls;
    QString GetID() override { return {}; }
    void SetID(const QString&) override {}
    qint64 GetIDInt() override { return 0; }
    void SetIDInt(qint64) override {}
    void Open() override {}
    qint64 GetMultiSelectIDCount() override { return 0; }
    QString GetMultiSelectID(qint64) override { return {}; }
    QString GetFilterString() override { return {}; }
    void SetFilterString(const QString&) override {}
    QString GetIDdetail() override { return {}; }
    void SetIDdetail(const QString&) override {}
    qint64 GetIDIntDetail() override { return 0; }
    void SetIDIntDetail(qint64) override {}
    QString GetElementClassName() override { return QStringLiteral("tr7RefElementOrgs"); }
    // Answers true for whatever id is asked, so the element sees a list in which the record is
    // always found.
    bool FindRec(const QString& ID) override
    {
        Calls << QStringLiteral("FindRec ") + ID;
        return true;
    }
    void CheckSetIDEvent() override {}
    void RefreshRecord(const QString& ID) override { Calls << QStringLiteral("RefreshRecord ") + ID; }
    bool FindRecDetail(const QString&) override { return true; }
    void CheckSetIDEventDetail() override {}
    void OpenDetail(const QString& ID) override { Calls << QStringLiteral("OpenDetail ") + ID; }
};

class OrgsElementTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"INVOICES_PRINT_PACK_ORGS", "INVOICES_PRINT_PACK", "ORGS_ACCOUNTS", "BANKS", "CITIES",
                                  "COUNTRIES", "ORGS_ADV", "ORGS", "ORGS_GROUPS"});
    }


};

TEST_F(OrgsElementTest, MDLPIdsAreNormalisedOrRefused)
{
    struct Case
    {
        QString typed;
        // Left as an invalid variant in the refused cases, where it is not compared.
        QVariant stored;  // Null: stored as NULL
        QString error;
    };
    const QString badInt = QStringLiteral("Неправильный формат целого");
    // The stored form is 14 digits. Outer spaces are trimmed, shorter input is padded with zeros
    // on the left ("123" gets eleven of them), and longer input keeps its first 14 digits, so
    // 1234567890123456 loses the final 56. A letter, a sign or an inner space is refused, while
    // blank input is not an error but NULL.
    const QList<Case> storage = {
        {"", VarNull(), {}},
        {"   ", VarNull(), {}},
        {"123", QStringLiteral("00000000000123"), {}},
        {" 123 ", QStringLiteral("00000000000123"), {}},
        {"1234567890123456", QStringLiteral("12345678901234"), {}},
        {"00000000000001", QStringLiteral("00000000000001"), {}},
        {"12A", {}, badInt},
        {"-12", {}, badInt},
        {"1 2", {}, badInt},
    };
    for (const Case& c : storage) {
        QVariant got;
        // The call runs inside a lambda so that its error text can be compared as a value; "(no
        // error)" stands for a call that returned normally. After a refusal nothing has been
        // assigned to got, which is why the value checks below are skipped.
        EXPECT_EQ(c.error.isEmpty() ? QStringLiteral("(no error)") : c.error,
                  message([&] { got = tr7RefElementOrgs::MDLPStorageIDValue(c.typed); }))
            << c.typed.toStdString();
        if (c.error.isEmpty()) {
            // Nullness is compared separately because a null variant and an empty string both turn
            // into "" with toString, so the text check alone would accept '' where NULL is
            // required.
            EXPECT_EQ(VarIsNull(c.stored), VarIsNull(got)) << c.typed.toStdString();
            EXPECT_EQ(c.stored.toString(), got.toString()) << c.typed.toStdString();
        }
    }

    const QString badUuid = QStringLiteral("Неверный формат SYS_ID (должен быть корректный UUID)");
    // Only the hyphenated form without braces passes, after trimming. The same digits without
    // hyphens, in braces, with a non-hex letter or one digit short are all refused, even though
    // some UUID parsers would accept braces.
    const QList<Case> sys = {
        {"", VarNull(), {}},
        {" 0a1b2c3d-4e5f-6789-abcd-ef0123456789 ", QStringLiteral("0a1b2c3d-4e5f-6789-abcd-ef0123456789"), {}},
        {"0a1b2c3d4e5f6789abcdef0123456789", {}, badUuid},
        {"{0a1b2c3d-4e5f-6789-abcd-ef0123456789}", {}, badUuid},
        {"0a1b2c3d-4e5f-6789-abcd-ef012345678g", {}, badUuid},
        {"0a1b2c3d-4e5f-6789-abcd-ef012345678", {}, badUuid},
    };
    for (const Case& c : sys) {
        QVariant got;
        EXPECT_EQ(c.error.isEmpty() ? QStringLiteral("(no error)") : c.error,
                  message([&] { got = tr7RefElementOrgs::MDLPSysIDValue(c.typed); }))
            << c.typed.toStdString();
        if (c.error.isEmpty()) {
            EXPECT_EQ(VarIsNull(c.stored), VarIsNull(got)) << c.typed.toStdString();
            EXPECT_EQ(c.stored.toString(), got.toString()) << c.typed.toStdString();
        }
    }
}

TEST_F(OrgsElementTest, RoleFlagsNameTheTypeAndTheSelectHidesTheSecret)
{
    struct Case
    {
        // Column names separated by commas without spaces, as they are split and pasted into the
        // insert as they stand.
        const char* flags;  // columns set to 1
        QString typeName;
    };
    // Each flag column occurs in exactly one case, and the expected names are joined with a comma
    // and a space. With no flag set the type name is empty.
    const QList<Case> cases = {
        {"", ""},
        {"is_storage", "Склад"},
        {"is_in_orgs,is_out_orgs", "Поставщик, Покупатель"},
        {"is_source_finance,is_agent,is_cash_client", "Источник финансирования, Менеджер, Клиент дисконтной системы"},
        {"is_division,is_performer,is_consign,is_curator", "Зал/Отдел, Исполнитель, Грузополучатель, Куратор"},
    };
    // These lookup rows and the parent organisation 9 go in first, since each organisation
    // inserted below points at them by id.
    exec(QStringLiteral("insert into countries (id, name) values (1, 'Россия')"));
    exec(QStringLiteral("insert into cities (id, name, id_countries) values (2, 'Тверь', 1)"));
    exec(QStringLiteral("insert into orgs_groups (id, name) values (3, 'Опт')"));
    exec(QStringLiteral("insert into orgs (id, name) values (9, 'Головная')"));
    auto* e = CreateRefElement<tr7RefElementOrgs>(&owner);
    EXPECT_EQ(QStringList{QStringLiteral("FILTERISDISABLEDNOT")}, e->GetDefaultSelectFilterActions());
    EXPECT_EQ(QStringLiteral("A"), e->AliasName());
    EXPECT_FALSE(e->SQLText().contains(QStringLiteral("SECRET"), Qt::CaseInsensitive));
    qint64 id = 100;
    for (const Case& c : cases) {
        const QStringList flags = QString::fromLatin1(c.flags).split(u',', Qt::SkipEmptyParts);
        // Both strings begin every item with a comma, so they can be appended to the fixed column
        // list. For "is_in_orgs,is_out_orgs" they become ",is_in_orgs,is_out_orgs" and ",1,1";
        // with no flags both stay empty and the statement is still valid.
        QString columns, values;
        for (const QString& f : flags) {
            columns += u',' + f;
            values += QStringLiteral(",1");
        }
        exec(QStringLiteral("insert into orgs (id, name, id_countries, id_cities, id_orgs_groups, id_parent_org, "
                            "mdlp_sent_type, mdlp_client_secret%1) values (?, 'Орг', 1, 2, 3, 9, 1, 'tajna'%2)")
                 .arg(columns, values),
             {++id});
        // The id was raised before the insert, so the cases use 101 to 105 and each SetID moves to
        // a row not loaded before.
        e->SetID(QString::number(id));
        EXPECT_EQ(c.typeName, e->AsString(QStringLiteral("NAME_ORG_TYPE"))) << c.flags;
        for (const QString& f : flags)
            EXPECT_TRUE(e->AsBool(f)) << c.flags;
    }
    // The element still stands on the last case, row 105. The names come from the related rows
    // inserted above, and the sent type 1 is shown as text.
    EXPECT_EQ(QStringLiteral("Россия"), e->AsString(QStringLiteral("name_country")));
    EXPECT_EQ(QStringLiteral("Тверь"), e->AsString(QStringLiteral("name_city")));
    EXPECT_EQ(QStringLiteral("Опт"), e->AsString(QStringLiteral("name_orgs_groups")));
    EXPECT_EQ(QStringLiteral("Головная"), e->AsString(QStringLiteral("name_org_parent")));
    EXPECT_EQ(QStringLiteral("Обратный акцепт"), e->AsString(QStringLiteral("MDLP_SENT_TYPE_NAME")));
    // The client id next to it must be present, which shows that the secret alone is held back and
    // not the whole group of columns.
    EXPECT_FALSE(e->ValueExists(QStringLiteral("MDLP_CLIENT_SECRET")));
    EXPECT_TRUE(e->ValueExists(QStringLiteral("MDLP_CLIENT_ID")));

    // Saving the card leaves the secret as it is, and its history never holds it.
    e->SetValue(QStringLiteral("NAME"), QStringLiteral("Орг 2"));
    e->Update();
    // The secret is read from the table because the element has no such value. An Update that
    // wrote the column anyway would have replaced 'tajna'.
    EXPECT_EQ(QStringLiteral("tajna"), value(QStringLiteral("select mdlp_client_secret from orgs where id = ?"), {id}).toString());
    // This change goes past the element, so it checks that the history also omits the secret when
    // the secret itself is what changes.
    exec(QStringLiteral("update orgs set mdlp_client_secret = 'drugaya' where id = ?"), {id});
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from orgs_logs where old_mdlp_client_secret is not null")).toInt());
    // Both the Update and the direct statement must have left a history row. Without this check
    // the zero count above would also pass with an empty log.
    EXPECT_GE(value(QStringLiteral("select count(*) from orgs_logs where old_id = ?"), {id}).toInt(), 2);
}

TEST_F(OrgsElementTest, AccountsFollowTheDefaultAccount)
{
    exec(QStringLiteral("insert into cities (id, name) values (2, 'Тверь')"));
    // Bank 5 has a city and bank 6 has none; the difference is used below to check the detail
    // select.
    exec(QStringLiteral("insert into banks (id, name, corr_account, id_cities) values (5, 'Банк', '301', 2)"));
    exec(QStringLiteral("insert into banks (id, name, corr_account) values (6, 'Другой', '302')"));
    exec(QStringLiteral("insert into orgs (id, name) values (10, 'Альфа')"));
    exec(QStringLiteral("insert into orgs (id, name) values (11, 'Бета')"));
    TTestOrgsListOwner list;
    auto* e = CreateRefElement<tr7RefElementOrgs>(&list);
    e->SetID(QStringLiteral("10"));
    // With no accounts yet, there is no current account and its id reads as an empty string.
    EXPECT_EQ(QString(), e->IDDetail());

    // Two accounts of the organisation.
    qint64 accounts[2] = {};
    const int banks[2] = {5, 6};
    for (int i = 0; i < 2; ++i) {
        // Drops the values of the previous account, so that the second insert starts from nothing
        // and not from a copy of the first.
        e->ClearValuesDetail();
        e->SetValueDetail(QStringLiteral("ID_ORGS"), e->IDInt());
        e->SetValueDetail(QStringLiteral("ACCOUNT"), QStringLiteral("4070%1").arg(i));
        e->SetValueDetail(QStringLiteral("ID_BANKS"), banks[i]);
        e->SetValueDetail(QStringLiteral("COMMENTS"), VarNull());
        e->InsertDetail();
        // The id is not supplied by the test; it is available from the element once the insert is
        // done. The pair ends up as 40700 at bank 5 and 40701 at bank 6.
        accounts[i] = e->IDIntDetail();
        EXPECT_GT(accounts[i], 0);
    }
    EXPECT_EQ(QStringLiteral("40701"), e->DetailAsString(QStringLiteral("ACCOUNT")));
    // Limits the count to organisation 10. The filter stays set, and the count after the deletion
    // at the end of the test depends on it.
    e->SetFilterParamDetail(QStringLiteral("ID_ORGS"), 10, false);
    EXPECT_EQ(2, e->CountDetail());

    // The detail select of the accounts grid: bank and its city by name.
    TFbTransaction tr(&db());
    tr.setParams(false, false, false);
    tr.start();
    TFbQuery q(&tr);
    // The sort makes the row order certain: 40700 comes first, with the bank that has a city, then
    // 40701. The organisation is bound through ID_MASTER.
    q.setSQL(e->SQLTextDetail() + QStringLiteral(" order by a.account"));
    q.setParam(QStringLiteral("ID_MASTER"), 10);
    q.execute();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(QStringLiteral("Банк"), q.value(QStringLiteral("NAME_BANK")).toString());
    EXPECT_EQ(QStringLiteral("301"), q.value(QStringLiteral("CORR_ACCOUNT")).toString());
    EXPECT_EQ(QStringLiteral("Тверь"), q.value(QStringLiteral("NAME_BANK_CITY")).toString());
    q.next();
    // A bank without a city must still give a row, with the city name null; an inner join to
    // cities would lose the account from the grid.
    EXPECT_TRUE(q.value(QStringLiteral("NAME_BANK_CITY")).isNull());
    q.close();
    tr.commit();

    // Forgets what earlier steps logged, so the checks below see just the calls caused by setting
    // the default account.
    list.Calls.clear();
    e->SetDefault_ACC(QString::number(accounts[1]));
    EXPECT_EQ(accounts[1], value(QStringLiteral("select id_account_default from orgs where id = 10")).toLongLong());
    EXPECT_TRUE(list.Calls.contains(QStringLiteral("RefreshRecord 10"))) << list.Calls.join(u'|').toStdString();
    // Reopening the accounts has to come last and name the new default, so the grid ends up
    // standing on that account.
    EXPECT_EQ(QStringLiteral("OpenDetail ") + QString::number(accounts[1]), list.Calls.last());

    // Another organisation and back: the current account is the default one again.
    e->SetID(QStringLiteral("11"));
    EXPECT_EQ(QString(), e->IDDetail());
    // Puts a non-default account in place while organisation 11 is current, so the next SetID must
    // replace it with the default and cannot pass by leaving it untouched.
    e->SetIDDetail(QString::number(accounts[0]));
    e->SetID(QStringLiteral("10"));
    EXPECT_EQ(QString::number(accounts[1]), e->IDDetail());
    EXPECT_EQ(QStringLiteral("40701"), e->DetailAsString(QStringLiteral("ACCOUNT")));
    // The same id again keeps the account the user chose.
    e->SetIDDetail(QString::number(accounts[0]));
    e->SetID(QStringLiteral("10"));
    EXPECT_EQ(QString::number(accounts[0]), e->IDDetail());

    // Removes the account that is not the default, leaving 40701 as the one row under the filter
    // set earlier.
    e->DeleteDetail(QString::number(accounts[0]));
    EXPECT_EQ(1, e->CountDetail());
}

TEST_F(OrgsElementTest, PrintPacksAreBoundPerDocumentKind)
{
    exec(QStringLiteral("insert into invoices_print_pack (id, name, invoice_type) values (1, 'Приход А', 0)"));
    exec(QStringLiteral("insert into invoices_print_pack (id, name, invoice_type) values (2, 'Приход Б', 0)"));
    exec(QStringLiteral("insert into invoices_print_pack (id, name, invoice_type) values (3, 'Расход', 1)"));
    exec(QStringLiteral("insert into orgs (id, name) values (10, 'Альфа')"));
    exec(QStringLiteral("insert into orgs (id, name) values (11, 'Бета')"));
    auto* e = CreateRefElement<tr7RefElementOrgs>(&owner);
    // Packs are listed by document kind: 1 and 2 belong to kind 0, and 3 to kind 1. The size is
    // asserted before indexing, since a short list would be read past its end.
    const QList<TOrgPrintPack> incoming = e->PrintPacks(0);
    ASSERT_EQ(2, incoming.size());
    EXPECT_EQ(1, incoming[0].ID);
    EXPECT_EQ(QStringLiteral("Приход Б"), incoming[1].Name);
    ASSERT_EQ(1, e->PrintPacks(1).size());

    // Organisation 11 gets pack 2 first and is looked at again at the end, to show that the
    // changes made for organisation 10 did not reach it.
    e->SetID(QStringLiteral("11"));
    EXPECT_TRUE(e->SetPrintPack(0, 0, 2));
    e->SetID(QStringLiteral("10"));
    // Zero means that no pack is bound; it is also what SetPrintPack takes as the old value for a
    // first binding and as the new value to remove one.
    EXPECT_EQ(0, e->GetPrintPack(0));
    EXPECT_TRUE(e->SetPrintPack(0, 0, 1));
    // Organisation 10 has a single binding at this point, so the query needs no condition on the
    // kind.
    const qint64 incomingRow = value(QStringLiteral("select id from invoices_print_pack_orgs where id_orgs = 10")).toLongLong();

    struct Step
    {
        int kind;
        qint64 from, to;
        // Expected result of SetPrintPack, which tells whether anything was written.
        bool writes;
        qint64 packIn, packOut;  // bindings of organisation 10 afterwards
    };
    // The steps build on each other, starting from pack 1 for kind 0 and none for kind 1. The
    // third, for example, moves kind 0 from 1 to 2 and must leave pack 3 on kind 1.
    const QList<Step> steps = {
        {1, 0, 3, true, 1, 3},
        {0, 1, 1, false, 1, 3},   // unchanged: nothing written
        {0, 1, 2, true, 2, 3},
        {1, 3, 0, true, 2, 0},    // "- не указано - " removes the binding
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.writes, e->SetPrintPack(s.kind, s.from, s.to));
        EXPECT_EQ(s.packIn, e->GetPrintPack(0));
        EXPECT_EQ(s.packOut, e->GetPrintPack(1));
        // Holds for the first step alone. Comparing the row id, and not just the pack, also
        // catches a binding that was deleted and inserted again with the same value.
        if (s.kind == 1 && s.packIn == 1) {  // changing the outgoing pack left the incoming row alone
            EXPECT_EQ(incomingRow, value(QStringLiteral("select id from invoices_print_pack_orgs where id_orgs = 10 "
                                                        "and invoice_type = 0")).toLongLong());
        }
    }
    e->SetID(QStringLiteral("11"));
    EXPECT_EQ(2, e->GetPrintPack(0));
    // One row means that the binding of organisation 11 was neither duplicated nor removed.
    EXPECT_EQ(1, value(QStringLiteral("select count(*) from invoices_print_pack_orgs where id_orgs = 11")).toInt());
}

TEST_F(OrgsElementTest, ACodeChangeMergesThroughChangeIdOrgs)
{
    exec(QStringLiteral("insert into orgs (id, name) values (20, 'Старая')"));
    exec(QStringLiteral("insert into orgs (id, name) values (21, 'Новая')"));
    // Organisation 22 refers to 20 in three separate columns, and each of them has to follow the
    // change of code.
    exec(QStringLiteral("insert into orgs (id, name, id_parent_org, id_manager, id_curator) values (22, 'Филиал', 20, 20, 20)"));
    exec(QStringLiteral("insert into orgs_accounts (id, id_orgs, account) values (30, 20, '1')"));
    // Both organisations have a pack for kind 0, so moving the binding of 20 over to 21 would
    // collide with the one already there.
    exec(QStringLiteral("insert into invoices_print_pack_orgs (id, id_orgs, invoice_type, id_invoices_print_pack) values (40, 20, 0, 1)"));
    exec(QStringLiteral("insert into invoices_print_pack_orgs (id, id_orgs, invoice_type, id_invoices_print_pack) values (41, 21, 0, 2)"));
    auto* e = CreateRefElement<tr7RefElementOrgs>(&owner);
    e->SetID(QStringLiteral("20"));
    // The new code already belongs to another organisation, so this is a merge and not a plain
    // renumbering.
    e->SetValue(QStringLiteral("ID"), QStringLiteral("21"));
    e->Update();
    EXPECT_EQ(QStringLiteral("21"), e->ID());
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from orgs where id = 20")).toInt());
    // The surviving row has the code of 21 but the name of the organisation that was edited.
    EXPECT_EQ(QStringLiteral("Старая"), value(QStringLiteral("select name from orgs where id = 21")).toString());
    const QVariantList refs = FIBQueryValues(QStringLiteral("select id_parent_org, id_manager, id_curator from orgs where id = 22"),
                                             QVariantList(), &db());
    // Guards the loop below, which would check nothing if the list came back empty.
    ASSERT_EQ(3, refs.size());
    for (const QVariant& ref : refs)
        EXPECT_EQ(21, ref.toLongLong());
    EXPECT_EQ(21, value(QStringLiteral("select id_orgs from orgs_accounts where id = 30")).toLongLong());
    // The new code keeps its own print pack of the kind.
    EXPECT_EQ(2, value(QStringLiteral("select id_invoices_print_pack from invoices_print_pack_orgs where id_orgs = 21")).toInt());
}

#include "r7RefElementOrgsUnitTest.moc"
