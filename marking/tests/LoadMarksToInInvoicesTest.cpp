// The bulk fill of incoming invoices' marks from their later documents on a real database: a
// transfer chain that comes back to its first row, the period in both signs of Days, the storages'
// flag, invoices with marks skipped (only MDLP rows counting when asked), and the named lock held
// by a second attachment, also through the script procedure.
#include "marking/LoadMarksFromOtherInvoicesUnit.h"
#include "marking/tests/MarksDatabaseTest.h"

#include "datamodule/DBMainUnit.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmFib.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "core/kmStringUtilsCodePage.h"
#include "marking/MarkingRegistration.h"
#include "scripting/FastScriptUnit.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TempDatabase.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>

namespace {

class LoadMarksTest : public MarksDatabaseTest
{
protected:
    void SetUp() override
    {
        RegisterMarking();
        MarksDatabaseTest::SetUp();
        flagged = Exec("insert into orgs (name, is_storage, is_auto_load_marks) values ('Аптека', 1, 1) returning id");
        plain = Exec("insert into orgs (name, is_storage) values ('Филиал', 1) returning id");
        goods = Exec("insert into goods (name) values ('Аспирин') returning id");
    }
    qint64 Invoice(qint64 Storage, int DaysAgo)
    {
        return Exec("insert into in_invoices (number_doc, date_doc, id_storage) values ('N', ?, ?) returning id",
                    {QDate::currentDate().addDays(-DaysAgo), Storage});
    }
    qint64 InRow(qint64 Invoice, qint64 Goods)
    {
        return Exec("insert into in_invoices_rows (id_in_invoices, id_goods) values (?, ?) returning id", {Invoice, Goods});
    }
    // The outgoing row shipped from an incoming row.
    qint64 Ships(qint64 InRow) { return Exec("insert into out_invoices_rows (id_in_invoices_rows) values (?) returning id", {InRow}); }
    // An incoming row made from an outgoing one.
    void Joins(qint64 InRow, qint64 OutRow)
    {
        Exec("insert into in_invoices_rows_join (id_in_invoices_rows, id_out_invoices_rows) values (?, ?) returning id",
             {InRow, OutRow});
    }
    static QVariant text(const char* Value) { return Value ? QVariant(QString::fromLatin1(Value)) : QVariant(); }
    void OutMark(qint64 Row, const char* Barcode, const char* Sgtin)
    {
        Exec("insert into out_invoices_marks (id_out_invoices_rows, barcode, sgtin) values (?, ?, ?) returning id",
             {Row, text(Barcode), text(Sgtin)});
    }
    void InMark(qint64 Row, const char* Barcode, const char* Sgtin)
    {
        Exec("insert into in_invoices_marks (id_in_invoices_rows, barcode, sgtin) values (?, ?, ?) returning id",
             {Row, text(Barcode), text(Sgtin)});
    }
    // The row's stored marks as "BARCODE|SGTIN", sorted.
    QStringList Marks(qint64 Row)
    {
        QStringList out;
        for (const QVariant& v : dm.QueryValuesRows(QStringLiteral("select coalesce(barcode, '') || '|' || coalesce(sgtin, '') "
                                                                   "from in_invoices_marks where id_in_invoices_rows = :id"),
                                                    {QStringLiteral("id")}, {Row}))
            out << v.toString();
        out.sort();
        return out;
    }
    // A row with a chain behind it that holds one mark.
    qint64 RowWithALaterMark(qint64 Invoice, qint64 Goods, const char* Sgtin)
    {
        const qint64 row = InRow(Invoice, Goods);
        OutMark(Ships(row), nullptr, Sgtin);
        return row;
    }
    qint64 MDLPGoods()
    {
        const qint64 g = Exec("insert into goods (name) values ('Лекарство') returning id");
        const qint64 group = Exec("insert into goods_groups (name, id_goods_groups_cat, is_mdlp) values ('МДЛП', 1, 1) returning id");
        Exec("insert into goods_groups_ref (id_goods, id_goods_groups) values (?, ?) returning id", {g, group});
        return g;
    }

    qint64 flagged = 0, plain = 0, goods = 0;
};

} // namespace

TEST_F(LoadMarksTest, MarksAlongATransferChainThatComesBackFillTheInvoice)
{
    // A ships B; C is made from B and ships D; A itself is "made" from D: the chain comes back.
    const qint64 invoice = Invoice(flagged, 3);
    const qint64 a = InRow(invoice, goods);
    const qint64 b = Ships(a);
    OutMark(b, "T1", "S1");
    OutMark(b, nullptr, "S2");
    const qint64 c = InRow(Invoice(plain, 2), goods);
    Joins(c, b);
    InMark(c, "T2", "S2");
    InMark(c, "T3", nullptr);
    const qint64 d = Ships(c);
    OutMark(d, "T1", "S1");
    Joins(a, d);
    // A second row of the invoice whose chain repeats a mark of the first.
    const qint64 second = InRow(invoice, goods);
    OutMark(Ships(second), "T3", nullptr);
    // Older than the period, an unflagged storage's invoice.
    const qint64 old = RowWithALaterMark(Invoice(flagged, 8), goods, "S8");
    const qint64 other = RowWithALaterMark(Invoice(plain, 1), goods, "S9");

    const TLoadMarksResult r = LoadMarksToInInvoices(dm, -7, false, nullptr);
    EXPECT_FALSE(r.Failed) << r.Text.toStdString();
    EXPECT_EQ(QStringLiteral("Операция завершена, новых накладных: 1 марок: 3"), r.Text);
    EXPECT_EQ((QStringList{QStringLiteral("T1|S1"), QStringLiteral("T2|S2"), QStringLiteral("T3|")}), Marks(a));
    EXPECT_EQ(QStringList(), Marks(second));
    EXPECT_EQ(QStringList(), Marks(old));
    EXPECT_EQ(QStringList(), Marks(other));
    QFile log(TLogFile(QStringLiteral("LoadMarksToInInvoices")).Filename());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Накладная: ID = %1, дата: %2, номер: N, склад: %3, марок добавлено: 3")
                                                     .arg(invoice)
                                                     .arg(QDate::currentDate().addDays(-3).toString(QStringLiteral("dd.MM.yyyy")))
                                                     .arg(flagged)));

    // The filled invoice now has marks; Days of either sign reach as far back.
    const TLoadMarksResult again = LoadMarksToInInvoices(dm, 7, false, nullptr);
    EXPECT_EQ(QStringLiteral("Операция завершена, новых накладных и марок не найдено"), again.Text);
    EXPECT_EQ(QStringList{QStringLiteral("|S8")}, (LoadMarksToInInvoices(dm, 9, false, nullptr), Marks(old)));
}

TEST_F(LoadMarksTest, OnlyMarksOfMDLPRowsCount)
{
    const qint64 mdlp = MDLPGoods();
    // An MDLP row with a mark: skipped, whatever its other rows lack.
    const qint64 marked = Invoice(flagged, 1);
    InMark(InRow(marked, mdlp), "M1", "SM1");
    const qint64 skipped = RowWithALaterMark(marked, goods, "S1");
    // Only a row outside the groups has a mark: filled.
    const qint64 taken = Invoice(flagged, 1);
    InMark(InRow(taken, goods), "M2", "SM2");
    const qint64 filled = RowWithALaterMark(taken, mdlp, "S2");

    const TLoadMarksResult r = LoadMarksToInInvoices(dm, 5, true, nullptr);
    EXPECT_EQ(QStringLiteral("Операция завершена, новых накладных: 1 марок: 1"), r.Text);
    EXPECT_EQ(QStringList(), Marks(skipped));
    EXPECT_EQ(QStringList{QStringLiteral("|S2")}, Marks(filled));
}

TEST_F(LoadMarksTest, ARunWhileAnotherWorkstationHoldsTheLockWritesNothing)
{
    const qint64 row = RowWithALaterMark(Invoice(flagged, 1), goods, "S1");
    const std::unique_ptr<TFbDatabase> other = base.connect();
    ASSERT_TRUE(TDBUnify::LockParam(other.get(), QStringLiteral("LoadMarksToInInvoices")));
    const TLoadMarksResult r = LoadMarksToInInvoices(dm, 7, false, nullptr);
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(QStringLiteral("Процедура LoadMarksToInInvoices уже идет"), r.Text);

    // The script procedure says so in an error notice.
    ASSERT_EQ(&dm, DM);
    TMyFastScript script;
    script.Lines = QStringLiteral("begin\n  LoadMarksToInInvoices(7);\nend.").split(u'\n');
    ASSERT_TRUE(script.Compile()) << script.GetErrorString().toStdString();
    script.Execute();
    EXPECT_TRUE(script.ErrorMsg.isEmpty()) << script.ErrorMsg.toStdString();
    QStringList shown;
    for (TDesktopAlert* a : HintStack()->Alerts())
        shown << a->HeaderText() + u'|' + a->MessageText();
    EXPECT_EQ(QStringList{QStringLiteral("Автопоиск марок во вторичных накладных|Процедура LoadMarksToInInvoices уже идет")}, shown);
    EXPECT_EQ(QStringList(), Marks(row));

    // Released, the next run fills the row.
    TDBUnify::UnLockparam(other.get(), QStringLiteral("LoadMarksToInInvoices"), false);
    EXPECT_EQ(QStringLiteral("Операция завершена, новых накладных: 1 марок: 1"), LoadMarksToInInvoices(dm, 7, false, nullptr).Text);
    EXPECT_EQ(QStringList{QStringLiteral("|S1")}, Marks(row));

    // No flagged storage.
    FibExecSQL(QStringLiteral("update orgs set is_auto_load_marks = 0"), {}, &base.db());
    EXPECT_EQ(QStringLiteral("Не найдено контрагентов с установленной опцией \"Автосбор марок в приходы из вторичных накладных\""),
              LoadMarksToInInvoices(dm, 7, false, nullptr).Text);
}
