/*
 * Tests the exchange of invoice statuses with a supplier's internet-order system, where the
 * supplier's side is played by a script generated for each case. The engine finds the invoice and
 * its supplier, takes the script's name from the supplier's parameters in orgs_adv, calls
 * EPREQ_EXPORT_STATUS and stores the answer with the invoice and in a journal. The generated
 * script logs each start and call to a file, so the tests can compare both the order of the calls
 * and the number of script starts. Scripts reach the engine through a registered IPreqScripts,
 * which has to be in place before anything is sent.
 */
#include "prices/EPreqEngineUnit.h"
#include "prices/PreqExportLinks.h"

#include "core/ScopedValue.h"
#include "dbkit/kmDBUnify.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/script/fsScript.h"
#include "prices/PricesRegistration.h"
#include "refbooks/tests/RefDMTest.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// The script engine of the program's layers above, over files on disk.
class TFileScripts final : public IPreqScripts
{
public:
    // The new script gets Owner as its QObject parent, so its lifetime follows the owner's when
    // one is given.
    TfsScript* CreateScript(QObject* Owner) override
    {
        auto* s = new TfsScript(Owner);
        s->AddRegisteredModules();
        return s;
    }
    // Only fills in the source lines; compiling stays with the caller. A missing file is raised as
    // an exception that names it.
    void LoadScript(TfsScript* Script, const QString& FileName) override
    {
        // Counted before the file is opened, so a failed attempt counts as well. The automatic-run
        // test uses the number to prove that one loaded script serves several calls.
        ++Loads;
        QFile f(FileName);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Скрипт ") + FileName + QStringLiteral(" не найден."));
        Script->Lines = QString::fromUtf8(f.readAll()).split(u'\n');
    }
    int Loads = 0;
};

// A supplier's script that writes every call (and its start) to a log file and answers as told.
QString StatusScript(const QString& Log, const QString& Answer, int Result, const QString& Text, const QString& Error)
{
    // The main block creates L, so it has to run before the function is called. L lives as long as
    // the script, and each call rewrites the whole log: one "start" followed by four calls means
    // one running script, while a reload would begin the file anew. The five values are put in by
    // a single arg() call, so a "%1" inside a text is not replaced again. The texts stand between
    // Pascal quotes and must contain no apostrophe themselves.
    return QStringLiteral(R"(var L: TStringList;

function EPREQ_EXPORT_STATUS(StatusType: Integer; IdInvoice: Int64; var StatusResult: Integer;
  var StatusText: String; var ErrorMessage: String): Boolean;
begin
  L.Add('call ' + IntToStr(StatusType) + ' ' + IntToStr(IdInvoice));
  L.SaveToFile('%1');
  StatusResult := %3;
  StatusText := '%4';
  ErrorMessage := '%5';
  Result := %2;
end;

begin
  L := TStringList.Create;
  L.Add('start');
  L.SaveToFile('%1');
end.)")
        .arg(Log, Answer, QString::number(Result), Text, Error);
}

// Every test starts with one supplier, one storage and three document reasons. The helpers build
// incoming invoices, ship their goods and write the supplier's script, so a test states only what
// differs.
class EPreqEngineTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        RegisterPrices();
        // Dependent tables stand before the ones they refer to, for example out_invoices_rows
        // before in_invoices_rows; a table added here should keep to that order.
        ConnectDM({"in_invoices_epreq_journal", "in_invoices_epreq", "out_invoices_rows", "out_invoices",
                   "in_invoices_rows", "in_invoices", "orgs_adv"});
        supplier = newOrg(QStringLiteral("Поставщик с интернет-заказами"));
        storage = newOrg(QStringLiteral("Аптека 1"));
        // The reason's invoice_type tells the kinds of document apart: 1 for a sale, 2 for a
        // return and 0 for income. In the automatic run a shipment of type 1 is reported as status
        // 2, and one of type 2 as status 3.
        sale = insert(QStringLiteral("insert into doc_reasons (code, name, invoice_type) values ('ПРОД', 'Продажа', 1) "
                                     "returning id"));
        giveBack = insert(QStringLiteral("insert into doc_reasons (code, name, invoice_type) values ('ВОЗВ', 'Возврат', 2) "
                                         "returning id"));
        income = insert(QStringLiteral("insert into doc_reasons (code, name, invoice_type) values ('ИЗАК-1', 'Интернет', 0) "
                                       "returning id"));
        logFile = dir.filePath(QStringLiteral("calls.txt"));
    }

    // Expects a statement ending in "returning id", as the returned value is taken as the new
    // row's id.
    static qint64 insert(const QString& sql, const QVariantList& values = {})
    {
        return FibExecSQL(sql, values, &db()).toLongLong();
    }
    static qint64 newOrg(const QString& name)
    {
        return insert(QStringLiteral("insert into orgs (name) values (:n) returning id"), {name});
    }
    // An accepted internet-order invoice of the supplier with one row; Left: its balance.
    qint64 invoice(qint64 Left, bool Accepted = true, qint64 Reason = 0)
    {
        // A Reason of 0 stands for the internet-order reason, and Accepted = false leaves
        // dt_accepted null. The one row always has quantity 5 and price 10, whatever balance is
        // asked for.
        const qint64 id = insert(QStringLiteral("insert into in_invoices (id_orgs, id_storage, id_doc_reasons, date_doc, "
                                                "info_preq, dt_accepted) values (:o, :s, :r, current_date, 'Заказ 77', "
                                                ":a) returning id"),
                                 {supplier, storage, Reason ? QVariant(Reason) : QVariant(income),
                                  Accepted ? QVariant(QDateTime::currentDateTime()) : QVariant()});
        const qint64 row = insert(QStringLiteral("insert into in_invoices_rows (id_in_invoices, quantity, price) values "
                                                 "(:i, 5, 10) returning id"),
                                  {id});
        // The row's id and the wanted balance are remembered by invoice id, so that shipped() and
        // setBalance() need only the invoice.
        rowOf[id] = row;
        leftOf[id] = Left;
        setBalance(id);
        return id;
    }
    // An outgoing invoice of the reason that took goods of the invoice's row.
    void shipped(qint64 Invoice, qint64 Reason)
    {
        // The shipment is one outgoing row of 5, the full quantity, tied to the incoming row and
        // not to the invoice itself.
        const qint64 out = insert(QStringLiteral("insert into out_invoices (id_doc_reasons, date_doc) values (:r, "
                                                 "current_date) returning id"),
                                  {Reason});
        exec(QStringLiteral("insert into out_invoices_rows (id_out_invoices, id_in_invoices_rows, quantity) values "
                            "(:o, :r, 5)"),
             {out, rowOf.value(Invoice)});
        // The balance is set again after the shipment, so it is what the test asked for, whatever
        // the inserts did to it. An invoice made with Left = 3 therefore still shows 3 after all 5
        // have been shipped.
        setBalance(Invoice);
    }
    void setBalance(qint64 Invoice)
    {
        exec(QStringLiteral("update in_invoices_rows set balance = :b where id = :id"),
             {leftOf.value(Invoice), rowOf.value(Invoice)});
    }
    // The path is the same at each call and the file is overwritten, so a second call within a
    // test changes the supplier's answer. By default the script accepts with result 1.
    QString script(const QString& Answer = QStringLiteral("True"), int Result = 1, const QString& Text = QStringLiteral("Принято"),
                   const QString& Error = QString())
    {
        const QString path = dir.filePath(QStringLiteral("supplier.pas"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(StatusScript(logFile, Answer, Result, Text, Error).toUtf8());
        return path;
    }
    QStringList calls() const
    {
        QFile f(logFile);
        // A missing log gives an empty list, which is how a test sees that no script was started.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Both kinds of line end are accepted, because the log is written by the script's
        // TStringList and not by this code.
        return QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    }
    // Ordering by id gives the entries as they were written. The tests address the columns by
    // position: 0 is the direction, 1 the result, 2 its text and 3 the error.
    static QList<QVariantList> journal(qint64 Invoice)
    {
        return SelectRows(db(), QStringLiteral("select in_out_type, status_result, status_result_text, "
                                               "status_error_message from in_invoices_epreq_journal where "
                                               "id_in_invoices = %1 order by id")
                                    .arg(Invoice));
    }

    QTemporaryDir dir;
    QString logFile;
    // Declared before the registration, which keeps its address, and so destroyed after it.
    TFileScripts scripts;
    const TRegistration<IPreqScripts> scriptsRegistration{&scripts};
    qint64 supplier = 0, storage = 0, sale = 0, giveBack = 0, income = 0;
    QHash<qint64, qint64> rowOf, leftOf;
};

} // namespace

// The list mixes both separators, the semicolon and the comma, with the three kinds of item: a
// plain value, a template with a star and a quoted code. "ЗАК" must fail although "ИЗАК-1"
// contains it, since a template has to match from the first letter.
TEST_F(EPreqEngineTest, DocReasonsListMatchesIdsCodeTemplatesAndQuotedCodes)
{
    TEPreqEngine::SetParamDocReasons(*dm, supplier, QStringLiteral("12; изак*, 'ОПТ-1'"));
    const struct
    {
        qint64 ID;
        const char* Code;
        bool Expected;
    } cases[] = {
        {12, "", true},           // the numeric id
        {13, "12", true},         // a code equal to the item counts as well
        {0, "ИЗАК-1", true},      // the template in any letter case
        {0, "изак", true},        // the star stands for any run, none too
        {0, "ОПТ-1", true},       // the quoted code, quotes removed
        {0, "'ОПТ-1'", false},
        {0, "ОПТ-2", false},
        {0, "ЗАК", false},
        {0, "", false},
        {99, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TEPreqEngine::DocReasonIsEPREQ(*dm, supplier, c.ID, QString::fromUtf8(c.Code)), c.Expected)
            << c.ID << " " << c.Code;
    TEPreqEngine::SetParamDocReasons(*dm, supplier, QString());
    // With the parameter emptied no reason counts, not even the code that matched the template
    // above.
    EXPECT_FALSE(TEPreqEngine::DocReasonIsEPREQ(*dm, supplier, income, QStringLiteral("ИЗАК-1")));
}

// The parameters are rows of orgs_adv, each found by the supplier and a name. The getters are
// checked against the setters, and the table is read directly where the stored form matters.
TEST_F(EPreqEngineTest, ParametersRoundTripAndEmptyValuesLeaveNoRow)
{
    TEPreqEngine::SetParamScriptName(*dm, supplier, QStringLiteral("scripts\\sup.pas"));
    TEPreqEngine::SetParamFirstDate(*dm, supplier, QDate(2026, 3, 5));
    TEPreqEngine::SetParamAutoExportInCash(*dm, supplier, true);
    EXPECT_EQ(TEPreqEngine::GetParamScriptName(*dm, supplier), QStringLiteral("scripts\\sup.pas"));
    EXPECT_EQ(TEPreqEngine::GetParamFirstDate(*dm, supplier), QDate(2026, 3, 5));
    // The date is kept as text with the day first: 5 March 2026 becomes "05/03/2026". Reading it
    // month first would give 3 May.
    EXPECT_EQ(value(QStringLiteral("select fvalue from orgs_adv where id_orgs = :o and name = 'EPREQ_FIRST_DATE'"),
                    {supplier})
                  .toString(),
              QStringLiteral("05/03/2026"));
    EXPECT_TRUE(TEPreqEngine::GetParamAutoExportInCash(*dm, supplier));
    // Setting an empty value deletes the row rather than storing an empty one, so the supplier has
    // no script row left.
    TEPreqEngine::SetParamScriptName(*dm, supplier, QString());
    EXPECT_EQ(value(QStringLiteral("select count(*) from orgs_adv where id_orgs = :o and name = 'EPREQ_SCRIPT'"),
                    {supplier})
                  .toInt(),
              0);
}

// The script's own False is a valid answer and not a failure of the exchange: ExportStatus returns
// it, yet result, text and error are stored just as for True.
TEST_F(EPreqEngineTest, FalseAnswerIsStoredAndJournalledWithTextsCutToTheirColumns)
{
    const qint64 inv = invoice(0);
    // The texts are longer than their columns: 150 characters are cut to 100 and 300 to 200.
    // Cyrillic letters take two bytes in UTF-8, so the test also shows that the cut counts
    // characters, not bytes.
    const QString longText(150, QChar(u'т'));
    const QString longError(300, QChar(u'о'));
    TEPreqEngine::SetParamScriptName(*dm, supplier, script(QStringLiteral("False"), 2, longText, longError));
    EXPECT_FALSE(TEPreqEngine::ExportStatus(*dm, 1, inv));
    const QList<QVariantList> status = SelectRows(
        db(), QStringLiteral("select in_status_result, in_status_result_text, out_status_result from in_invoices_epreq "
                             "where id = %1")
                  .arg(inv));
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status[0][0].toInt(), 2);
    EXPECT_EQ(status[0][1].toString(), longText.left(100));
    // A receipt (type 1) fills only the in_ columns, so the outgoing result must still be null.
    EXPECT_TRUE(status[0][2].isNull());
    const QList<QVariantList> j = journal(inv);
    ASSERT_EQ(j.size(), 1);
    EXPECT_EQ(j[0][0].toInt(), 1);
    EXPECT_EQ(j[0][3].toString(), longError.left(200));

    // A sale keeps the receipt as it was; the journal grows by one.
    TEPreqEngine::SetParamScriptName(*dm, supplier, script(QStringLiteral("True"), 1, QStringLiteral("  Продано  ")));
    // The sale (type 2) goes into the out_ columns of the same record, while the receipt's result
    // stays 2. The script answers "  Продано  " and the stored text has lost its outer spaces.
    EXPECT_TRUE(TEPreqEngine::ExportStatus(*dm, 2, inv));
    EXPECT_EQ(SelectRows(db(), QStringLiteral("select in_status_result, out_status_type, out_status_result, "
                                              "out_status_result_text from in_invoices_epreq where id = %1")
                                   .arg(inv)),
              (QList<QVariantList>{{2, 2, 1, QStringLiteral("Продано")}}));
    EXPECT_EQ(journal(inv).size(), 2);
    std::unique_ptr<TClientDataSet> j2 = TEPreqEngine::JournalOpen(*dm, inv);
    ASSERT_EQ(j2->RecordCount(), 2);
    // The journal opens with the latest entry last, so Last() is the sale, and its codes 2 and 1
    // arrive with their names already filled in.
    j2->Last();
    EXPECT_EQ(j2->FieldByName(QStringLiteral("IN_OUT_TYPE_NAME"))->AsString(), QStringLiteral("Продажа"));
    EXPECT_EQ(j2->FieldByName(QStringLiteral("STATUS_RESULT_NAME"))->AsString(), QStringLiteral("Успешно"));
    EXPECT_EQ(message([&] { TEPreqEngine::JournalOpen(*dm, 0); }), QStringLiteral("Не указан ID накладной"));

    // Deleting the invoice takes its statuses and journal.
    exec(QStringLiteral("delete from in_invoices_rows where id_in_invoices = :i"), {inv});
    // The rows are deleted before the invoice they belong to. The statuses and the journal are not
    // deleted by the test; the check below shows that they go together with the invoice.
    exec(QStringLiteral("delete from in_invoices where id = :i"), {inv});
    // The parameter :i occurs twice in the statement and takes a value for each occurrence, hence
    // the invoice id is passed twice.
    EXPECT_EQ(value(QStringLiteral("select (select count(*) from in_invoices_epreq where id = :i) + (select count(*) "
                                   "from in_invoices_epreq_journal where id_in_invoices = :i) from rdb$database"),
                    {inv, inv})
                  .toInt(),
              0);
}

// The refusals follow the engine's own path: no invoice id, an unknown invoice, a supplier without
// a script, a script without the function, and a status already being sent elsewhere. Each case
// repairs the cause of the one before it.
TEST_F(EPreqEngineTest, ExportStatusRefusals)
{
    const qint64 inv = invoice(0);
    EXPECT_EQ(message([&] { TEPreqEngine::ExportStatus(*dm, 1, 0); }), QStringLiteral("Не указана накладная"));
    EXPECT_EQ(message([&] { TEPreqEngine::ExportStatus(*dm, 1, 987654321); }),
              QStringLiteral("Не найдена накладная с ID = 987654321"));
    EXPECT_EQ(message([&] { TEPreqEngine::ExportStatus(*dm, 1, inv); }),
              QStringLiteral("В параметрах поставщика с ID = %1 не указан скрипт обмена информацией с его системой "
                             "интернет-заказов")
                  .arg(supplier));
    const QString path = dir.filePath(QStringLiteral("nofunction.pas"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("begin end.");
    // The file is closed here so that its text has reached the disk before the engine loads it.
    f.close();
    TEPreqEngine::SetParamScriptName(*dm, supplier, path);
    // The script itself compiles, so the error has to come from the search for the function, and
    // the message names both the file and the function.
    EXPECT_EQ(message([&] { TEPreqEngine::ExportStatus(*dm, 1, inv); }),
              QStringLiteral("Ошибка скрипта: %1 : процедура : EPREQ_EXPORT_STATUS не найдена").arg(path));

    // Another workstation sending the receipt of the same invoice.
    TEPreqEngine::SetParamScriptName(*dm, supplier, script());
    // The lock is taken over a second connection, which plays the other workstation. Its name
    // holds the direction and the invoice id, so it blocks only the receipt of this one invoice;
    // the sale below goes through while it is held.
    const std::unique_ptr<TFbDatabase> other = database().connect();
    ASSERT_TRUE(TDBUnify::LockParam(other.get(), QStringLiteral("EPREQ_EXPORT_STATUS_IN%1").arg(inv)));
    EXPECT_EQ(message([&] { TEPreqEngine::ExportStatus(*dm, 1, inv); }),
              QStringLiteral("Статусы по этой накладной уже передаются в данный момент кем-то другим"));
    EXPECT_TRUE(TEPreqEngine::ExportStatus(*dm, 2, inv)) << "the other direction is free";
    TDBUnify::UnLockparam(other.get(), QStringLiteral("EPREQ_EXPORT_STATUS_IN%1").arg(inv), true);
    // The same call succeeds once the other connection has let go, so the earlier refusal left no
    // lock of its own behind.
    EXPECT_TRUE(TEPreqEngine::ExportStatus(*dm, 1, inv));
}

// Six invoices are prepared and only two qualify. The others each miss one condition: not
// accepted, a balance of 3 left, nothing shipped, or another storage. For those four not even the
// receipt is sent.
TEST_F(EPreqEngineTest, AutomaticRunSendsReceiptsThenSalesAndReturnsLoadingTheScriptOnce)
{
    TEPreqEngine::SetParamScriptName(*dm, supplier, script());
    const qint64 sold = invoice(0);
    shipped(sold, sale);
    const qint64 returned = invoice(0);
    shipped(returned, giveBack);
    const qint64 notAccepted = invoice(0, false);
    shipped(notAccepted, sale);
    const qint64 inStock = invoice(3);
    shipped(inStock, sale);
    const qint64 notShipped = invoice(0);
    const qint64 otherStorage = invoice(0);
    // The invoice is created in the usual storage and then moved, so only the storage list keeps
    // it out of the run.
    exec(QStringLiteral("update in_invoices set id_storage = :s where id = :i"), {newOrg(QStringLiteral("Аптека 2")), otherStorage});
    shipped(otherStorage, sale);
    Q_UNUSED(notShipped)

    EXPECT_TRUE(TEPreqEngine::AutoExportStatusAll(*dm, false, QString::number(storage) + QStringLiteral(";0")));
    // The receipts of all invoices come first, and the sales and returns follow in a second pass,
    // so the supplier hears of a receipt before what became of the goods. The single "start" shows
    // that the four calls shared one running script.
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("start"), QStringLiteral("call 1 %1").arg(sold),
                                    QStringLiteral("call 1 %1").arg(returned), QStringLiteral("call 2 %1").arg(sold),
                                    QStringLiteral("call 3 %1").arg(returned)}));
    EXPECT_EQ(scripts.Loads, 1);

    // Nothing is left to send: a second run loads no script.
    QFile::remove(logFile);
    EXPECT_TRUE(TEPreqEngine::AutoExportStatusAll(*dm, false, QString::number(storage)));
    EXPECT_EQ(calls(), QStringList());
    EXPECT_EQ(scripts.Loads, 1);
}

// The automatic run reports failure through its return value, so a caller working unattended needs
// no handler. The list test below shows the same two conditions raising errors when ListOpen is
// called directly.
TEST_F(EPreqEngineTest, AutomaticRunReportsAFailedRunInsteadOfRaising)
{
    // No supplier is configured: the list cannot be made.
    EXPECT_FALSE(TEPreqEngine::AutoExportStatusAll(*dm, false, QString::number(storage)));
    TEPreqEngine::SetParamScriptName(*dm, supplier, script());
    // A supplier is now configured but there are no invoices: having nothing to send counts as
    // success.
    EXPECT_TRUE(TEPreqEngine::AutoExportStatusAll(*dm, false, QString::number(storage)));
    // A storage list that is not a list of ids never reaches the statement.
    EXPECT_FALSE(TEPreqEngine::AutoExportStatusAll(*dm, false, QStringLiteral("1) or (1=1")));
}

TEST_F(EPreqEngineTest, ListBindsTheSuppliersReasonsAndDatesAndRefusesAStorageListOfText)
{
    TEPreqEngine::SetParamScriptName(*dm, supplier, script());
    const qint64 wanted = invoice(0);
    // Same supplier, storage and date as the wanted invoice, but with the reason "ПРОД", which is
    // not in the supplier's list, so only the reason can exclude it.
    const qint64 otherReason = invoice(0, true, sale);
    Q_UNUSED(otherReason)
    TEPreqEngine::SetParamDocReasons(*dm, supplier, QStringLiteral("'из''ак*'; ИЗАК-1"));
    // The loop stops at the end with the last record still current, which lets the supplier's name
    // be read below without moving the cursor.
    const auto ids = [](TClientDataSet& DS) {
        QList<qint64> out;
        for (DS.First(); !DS.Eof(); DS.Next())
            out << DS.FieldByName(QStringLiteral("ID"))->AsLargeInt();
        return out;
    };
    std::unique_ptr<TClientDataSet> list =
        TEPreqEngine::ListOpen(*dm, QString::number(storage), 0, 0, 0, QDate(), QDate(), 0, 0, 2);
    EXPECT_EQ(ids(*list), QList<qint64>{wanted});
    EXPECT_EQ(list->FieldByName(QStringLiteral("NAME_SUPPLIER"))->AsString(), QStringLiteral("Поставщик с интернет-заказами"));

    // The invoices are dated today, so a first date of tomorrow hides them all. It is then cleared
    // again, so that the next empty result is due only to the date passed in the call.
    TEPreqEngine::SetParamFirstDate(*dm, supplier, QDate::currentDate().addDays(1));
    EXPECT_TRUE(ids(*TEPreqEngine::ListOpen(*dm, QString(), 0, 0, 0, QDate(), QDate(), 0, 0, 0)).isEmpty());
    TEPreqEngine::SetParamFirstDate(*dm, supplier, QDate());
    EXPECT_TRUE(ids(*TEPreqEngine::ListOpen(*dm, QString(), 0, 0, 0, QDate::currentDate().addDays(1), QDate(), 0, 0, 0)).isEmpty());

    EXPECT_EQ(message([&] {
                  // The storage list is part of the statement's text, so anything but ids is
                  // refused before a query is made, and the message repeats the refused text.
                  TEPreqEngine::ListOpen(*dm, QStringLiteral("1) or (1=1"), 0, 0, 0, QDate(), QDate(), 0, 0, 0);
              }),
              QStringLiteral("Неверный список складов: 1) or (1=1"));
    // With no parameters left there is no supplier to list for, which is an error and not an empty
    // list.
    exec(QStringLiteral("delete from orgs_adv"));
    EXPECT_EQ(message([&] { TEPreqEngine::ListOpen(*dm, QString(), 0, 0, 0, QDate(), QDate(), 0, 0, 0); }),
              QStringLiteral("Не найдено настроек по интернет-заказам в справочнике контрагентов"));
}

// The engine's run is called from a user's script as a procedure, its result dropped. The first
// call is valid; the second passes "x", which is no storage list, and must fail without stopping
// the script.
TEST_F(EPreqEngineTest, ScriptsRunTheAutomaticSendingAsAProcedure)
{
    TEPreqEngine::SetParamScriptName(*dm, supplier, script());
    TfsScript user;
    user.AddRegisteredModules();
    user.Lines = QStringLiteral("begin EPREQ_AutoExportStatusAll(False, '%1'); EPREQ_AutoExportStatusAll(False, 'x'); end.")
                     .arg(storage)
                     .split(u'\n');
    ASSERT_TRUE(user.Compile()) << user.ErrorMsg.toStdString();
    user.Execute();
    EXPECT_EQ(user.ErrorMsg, QString()) << "a failed run does not raise into the script";
}

// The names exist twice, in C++ and as SQL expressions, and both must give the same text for a
// code. The first part checks the filling of a dataset, the second compares the two forms value by
// value.
TEST_F(EPreqEngineTest, NamesOfStatusesInCodeAndInSQLAgree)
{
    TClientDataSet ds;
    for (const char* name : {"IN_STATUS_RESULT", "OUT_STATUS_RESULT", "OUT_STATUS_TYPE"})
        ds.FieldDefs().Add(QString::fromLatin1(name), ftInteger);
    for (const char* name : {"IN_STATUS_RESULT_NAME", "OUT_STATUS_RESULT_NAME", "OUT_STATUS_TYPE_NAME"})
        ds.FieldDefs().Add(QString::fromLatin1(name), ftString, 100);
    ds.CreateDataSet();
    // One name field already holds "старое": CheckNameFields has to overwrite it and not merely
    // fill the empty ones.
    ds.AppendRecord({1, 2, 3, QVariant(), QStringLiteral("старое"), QVariant()});
    TEPreqEngine::CheckNameFields(&ds);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("IN_STATUS_RESULT_NAME"))->AsString(), QStringLiteral("Успешно"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("OUT_STATUS_RESULT_NAME"))->AsString(), QStringLiteral("Ошибка"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("OUT_STATUS_TYPE_NAME"))->AsString(), QStringLiteral("Возврат"));

    const struct
    {
        const char* Value;
        const char* Result;
        // The same code means different things in the two lists: 3 is a return as a type but
        // unknown as a result. An unknown code is shown with its number after trimming, so " 7 "
        // gives "Неизвестный тип: 7".
        const char* Type;
    } cases[] = {{"1", "Успешно", "Получение"}, {"2", "Ошибка", "Продажа"}, {"3", "Неизвестный тип: 3", "Возврат"},
                 {" 7 ", "Неизвестный тип: 7", "Неизвестный тип: 7"}, {"", "", ""}};
    for (const auto& c : cases) {
        const QString v = QString::fromUtf8(c.Value);
        EXPECT_EQ(TEPreqEngine::GetStatusResultName(v), QString::fromUtf8(c.Result));
        EXPECT_EQ(TEPreqEngine::GetInOutTypeName(v), QString::fromUtf8(c.Type));
        // An empty value cannot stand as an expression inside a statement, so it is checked only
        // in the C++ form.
        if (v.trimmed().isEmpty())
            continue;
        const QString n = v.trimmed();
        // The trimmed code is put into the statement as a literal in place of a column name;
        // rdb$database is Firebird's one-row table, so exactly one name comes back.
        EXPECT_EQ(value(QStringLiteral("select ") + TEPreqEngine::GetStatusResultNameSQL(n) + QStringLiteral(" from rdb$database")).toString(),
                  QString::fromUtf8(c.Result));
        EXPECT_EQ(value(QStringLiteral("select ") + TEPreqEngine::GetInOutTypeNameSQL(n) + QStringLiteral(" from rdb$database")).toString(),
                  QString::fromUtf8(c.Type));
    }
}
