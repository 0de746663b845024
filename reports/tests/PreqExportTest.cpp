// Sending requests to suppliers through the program's script engine and report manager.
#include "prices/r7RefElementPReqUnit.h"
#include "reports/PreqReportsUnit.h"
#include "scripting/PreqScriptsUnit.h"

#include "dbkit/kmDBUnify.h"
#include "platform/report/tests/ReportTestSupport.h"
#include "reports/FR3ManagerUnit.h"
#include "reports/tests/ReportsTestSupport.h"
#include "services/IniFiles.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/DataModuleTest.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Writes what the script was given to Log: its mark, the address, the report file, header
// values and the rows.
QString RecordingScript(const QString& Mark, const QString& Log, const QString& Fail = QString())
{
    // The three-argument arg() fills the places in one pass, so a percent sign in the log path is
    // not taken for another place. All three texts land inside quoted script strings and must hold
    // no apostrophe. The raise at %3 comes after SaveToFile, so a script told to fail still leaves
    // its log behind.
    return QStringLiteral(R"(var L: TStringList;
begin
  L := TStringList.Create;
  L.Add('script=%1');
  L.Add('email=' + VarExportEMail);
  L.Add('report=' + VarExportReport);
  L.Add('original=' + VarToStr(VarExportOutPreqOriginalPrices));
  L.Add('number=' + VarToStr(VARNUMBER_DOC));
  L.Add('org=' + VarToStr(VARNAME_ORG));
  L.Add('sum=' + VarToStr(VARPREQ_SUM));
  Dataset.First;
  while not Dataset.Eof do
  begin
    L.Add('row=' + Dataset.FieldByName('NAME1').AsString + ';' + Dataset.FieldByName('QUANTITY').AsString + ';' +
      Dataset.FieldByName('PRICE').AsString + ';' + Dataset.FieldByName('ACTUAL').AsString);
    Dataset.Next;
  end;
  L.SaveToFile('%2');
  L.Free;
  %3
end.)")
        .arg(Mark, Log, Fail.isEmpty() ? QString() : QStringLiteral("raise Exception.Create('%1');").arg(Fail));
}

// The title uses the same VARNUMBER_DOC and VARPREQ_SUM names that the recording script logs, and
// the data band prints a line for each row of frDS. That lets a test compare the PDF with the log.
const QByteArray kRequestReport = QByteArrayLiteral(R"(<TfrxReport><Page Class="TfrxReportPage" Name="P">
 <Object Class="TfrxReportTitle" Name="T" Height="20"><Object Class="TfrxMemoView" Name="H" Width="500" Height="18" Text="Заявка [VARNUMBER_DOC] на сумму [VARPREQ_SUM]"/></Object>
 <Object Class="TfrxMasterData" Name="M" Height="20"><Object Class="TfrxMemoView" Name="N" Width="500" Height="18" Text="[frDS.NAME1] - [frDS.QUANTITY] уп."/></Object>
</Page></TfrxReport>)");

// Gives each test one ready, unsent request to a supplier that has an address and a script, with a
// one-row price list behind it. A test changes the settings in the tables or the ini, calls
// send(), and then looks at three things: the returned error text, the log left by the script that
// ran, and the date_sent stamp. No standard or additional script is set until a test sets one.
class PreqExportTest : public ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        // Row tables come before the headers that their rows point to.
        clear({"out_preq_rows", "out_preq", "prices_rows", "prices_headers"});
        dm = ConnectedDM(database().path());
        TMyDBIniFile ini(nullptr, *dm->Ini());
        // The script choice depends on these settings, so they are put into a known state: no
        // standard script, no additional one, original prices off.
        ini.SetExportOutPreqFilename(QString());
        ini.SetExportOutPreqAdvFilename(QString());
        ini.SetExportOutPreqOriginalPrices(false);
        // scriptFile() writes the script to disk while the arguments are being built; the table
        // gets its path.
        supplier = insert(QStringLiteral("insert into orgs (name, export_out_preq_email, export_out_preq_filename) "
                                         "values ('ООО Фармпоставка', 'zakaz@supplier.test', :f) returning id"),
                          {scriptFile(QStringLiteral("supplier"))});
        price = insert(QStringLiteral("insert into prices_headers (id_orgs, can_use, code) values (:o, 1, 'ОСН') "
                                      "returning id"),
                       {supplier});
        // The list price of 95.5 differs from the 100 in the request's row, so a test can tell
        // which of the two was used.
        priceRow = insert(QStringLiteral("insert into prices_rows (id_prices_headers, name_original, price, "
                                         "price_discount) values (:h, 'Аспирин таб. 500мг №10', 95.5, 90) returning id"),
                          {price});
        preq = request(supplier, price);
    }
    void TearDown() override
    {
        // The data module is connected to the test database, so it is released before the base
        // class tears down.
        dm.reset();
        ReportsTest::TearDown();
    }

    static qint64 insert(const QString& sql, const QVariantList& values = {})
    {
        // The statements end in "returning id", and that id is the result.
        return FibExecSQL(sql, values, &db()).toLongLong();
    }
    // A ready request of two rows: one from the price row, one typed by hand.
    qint64 request(qint64 Org, const QVariant& Price, int CanUse = 1)
    {
        // Price is a variant so that a null can make a request without a price list. CanUse 0
        // makes a draft, which must not be sent.
        const qint64 id = insert(QStringLiteral("insert into out_preq (number_doc, date_doc, id_orgs, id_prices_headers, "
                                                "can_use) values ('З-17', current_date, :o, :p, :c) returning id"),
                                 {Org, Price, CanUse});
        // Together the two rows come to 3 * 100 + 2 * 25.5 = 351, the sum that the script and the
        // printed form are expected to show.
        exec(QStringLiteral("insert into out_preq_rows (id_out_preq, id_prices_rows, name, quantity, price) values (:z, :r, "
                            "'Аспирин таб. 500мг №10', 3, 100)"),
             {id, priceRow});
        exec(QStringLiteral("insert into out_preq_rows (id_out_preq, name, quantity, price) values (:z, 'Вата 100г', 2, 25.5)"),
             {id});
        return id;
    }
    // A recording script in the test's folder; its log is Mark + ".txt".
    QString scriptFile(const QString& Mark, const QString& Fail = QString())
    {
        const QString path = m_dir.path() + u'/' + Mark + QStringLiteral(".pas");
        QFile f(path);
        // Truncate lets a test write the same mark several times, as the table of cases below
        // does.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // Scripts on disk are in the system's ANSI code page.
        f.write(QStringEncoder("windows-1251").encode(RecordingScript(Mark, logOf(Mark), Fail)));
        return path;
    }
    QString logOf(const QString& Mark) const { return m_dir.path() + u'/' + Mark + QStringLiteral(".txt"); }
    QStringList log(const QString& Mark) const
    {
        // decode() returns a lazy object and not a QString, so the conversion is called by name
        // before split(). Skipping empty parts drops the piece after the last line break.
        return QStringDecoder("windows-1251").decode(readFile(logOf(Mark))).operator QString().split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    }
    // Exports one request the way the program does and turns the outcome into text: empty for
    // success, otherwise the error message.
    static QString send(qint64 ID)
    {
        QObject owner;
        auto* element = CreateRefElement<tr7RefElementPReq>(&owner);
        try {
            element->SetIDInt(ID);
            element->ExportOnePreq();
        } catch (const ExceptionCantUse& e) {
            // Handlers are tried in order, so this one stays ahead of the general one. Its prefix
            // lets a test see that the refusal came as ExceptionCantUse and not as another error.
            return QStringLiteral("cannot use: ") + e.message();
        } catch (const Exception& e) {
            return e.message();
        }
        return QString();
    }
    static bool sent(qint64 ID) { return !value(QStringLiteral("select date_sent from out_preq where id = :id"), {ID}).isNull(); }

    // Members are destroyed in reverse order, so each registration is declared after the object it
    // points to and ends before that object does.
    TestDMHost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    std::unique_ptr<TDM> dm;
    TPreqScripts scripts;
    const TRegistration<IPreqScripts> scriptsRegistration{&scripts};
    TPreqReports reports;
    const TRegistration<IPreqReports> reportsRegistration{&reports};
    const TFR3RunnerRegistration runner;
    qint64 supplier = 0, price = 0, priceRow = 0, preq = 0;
};

} // namespace

TEST_F(PreqExportTest, ScriptGetsTheRequestItsRowsAndThePdfOfTheRequest)
{
    // The part in square brackets is the form's name, the same text that
    // export_out_preq_reportname is given below.
    store.Put(QStringLiteral("RepoEdit\\Заявка[Для поставщика].FR3"), kRequestReport);
    exec(QStringLiteral("update orgs set export_out_preq_reportname = 'Для поставщика' where id = :o"), {supplier});
    TMyDBIniFile(nullptr, *dm->Ini()).SetExportOutPreqOriginalPrices(true);
    // The price row leaves the price list: the request's row reads it from the archive.
    exec(QStringLiteral("delete from prices_rows where id = :id"), {priceRow});

    ASSERT_EQ(send(preq), QString());
    const QString pdf = GetLocalTempDir() + QStringLiteral("Заявка ") + QString::number(preq) + QStringLiteral(".PDF");
    // The row carries the request's own price of 100, not the 95.5 of the price list. Fractions
    // come with a decimal comma, so 25.5 is logged as 25,5.
    EXPECT_EQ(log(QStringLiteral("supplier")),
              (QStringList{QStringLiteral("script=supplier"), QStringLiteral("email=zakaz@supplier.test"),
                           QStringLiteral("report=") + pdf, QStringLiteral("original=True"), QStringLiteral("number=З-17"),
                           QStringLiteral("org=ООО Фармпоставка"), QStringLiteral("sum=351"),
                           QStringLiteral("row=Аспирин таб. 500мг №10;3;100;0"), QStringLiteral("row=Вата 100г;2;25,5;0")}));
    // The pages are joined first, so it does not matter on which page a phrase was printed.
    const QString text = Simplified(PdfPages(pdf).join(u'\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("Заявка З-17 на сумму 351"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Аспирин таб. 500мг №10 - 3 уп."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Вата 100г - 2 уп."))) << text.toStdString();
    EXPECT_TRUE(sent(preq));
    // Sending also stores the list price in the request's row: 95.5, although the price row itself
    // was deleted before the export.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select price_original from out_preq_rows where id_prices_rows = :r"), {priceRow})
                         .toDouble(),
                     95.5);
}

TEST_F(PreqExportTest, RequestWhosePrintedFormCannotBeMadeIsNotSent)
{
    // No form of this name was put into the store.
    exec(QStringLiteral("update orgs set export_out_preq_reportname = 'Нет такой' where id = :o"), {supplier});
    EXPECT_TRUE(send(preq).startsWith(QStringLiteral("Не удалось выгрузить печатную форму \"Нет такой\"")));
    // The missing log shows the order of work: the printed form is made first, and a failure there
    // stops the export before the script and the stamp.
    EXPECT_FALSE(QFile::exists(logOf(QStringLiteral("supplier")))) << "the script did not run";
    EXPECT_FALSE(sent(preq));
}

// The address and the script are looked up separately, each in the price list first and then at
// the supplier; the script can also fall back to the standard one. The fourth case mixes them:
// address from the price list, script from the supplier. The fifth has a script but no address,
// and is refused.
TEST_F(PreqExportTest, PriceListOverSupplierOverTheStandardScript)
{
    TMyDBIniFile ini(nullptr, *dm->Ini());
    ini.SetExportOutPreqFilename(scriptFile(QStringLiteral("standard")));
    const struct
    {
        const char* OrgEmail;
        bool OrgScript;
        const char* PriceEmail;
        bool PriceScript;
        const char* Mark;  // the script that ran, or the error
        // Null marks a case that must end in an error; Mark then holds the expected message.
        const char* Email;
    } cases[] = {
        {"zakaz@supplier.test", true, nullptr, false, "supplier", "zakaz@supplier.test"},
        {"zakaz@supplier.test", true, "price@supplier.test", true, "price", "price@supplier.test"},
        {"zakaz@supplier.test", false, nullptr, false, "standard", "zakaz@supplier.test"},
        {nullptr, true, "price@supplier.test", false, "supplier", "price@supplier.test"},
        {nullptr, true, nullptr, true, "Не прописан адрес для экспорта заявки", nullptr},
    };
    for (const auto& c : cases) {
        // Logs of the previous case are removed, since a stale one could pass for the script of
        // this run.
        for (const char* mark : {"supplier", "price", "standard"})
            QFile::remove(logOf(QString::fromLatin1(mark)));
        // A null pointer in the case becomes a null in the table, meaning that nothing is set at
        // this level.
        exec(QStringLiteral("update orgs set export_out_preq_email = :e, export_out_preq_filename = :f where id = :o"),
             {c.OrgEmail ? QVariant(QString::fromUtf8(c.OrgEmail)) : QVariant(),
              c.OrgScript ? QVariant(scriptFile(QStringLiteral("supplier"))) : QVariant(), supplier});
        exec(QStringLiteral("update prices_headers set export_out_preq_email = :e, export_out_preq_filename = :f where id = :p"),
             {c.PriceEmail ? QVariant(QString::fromUtf8(c.PriceEmail)) : QVariant(),
              c.PriceScript ? QVariant(scriptFile(QStringLiteral("price"))) : QVariant(), price});
        // The same request goes out in case after case: a stamp from an earlier sending does not
        // make a single export refuse it.
        const QString error = send(preq);
        if (!c.Email) {
            EXPECT_EQ(error, QString::fromUtf8(c.Mark));
            continue;
        }
        ASSERT_EQ(error, QString()) << c.Mark;
        const QStringList got = log(QString::fromLatin1(c.Mark));
        // The address is the second line of the log, so two lines must exist before got[1] is
        // read.
        ASSERT_GE(got.size(), 2) << c.Mark;
        EXPECT_EQ(got[1], QStringLiteral("email=") + QString::fromUtf8(c.Email)) << c.Mark;
    }
    // Without the standard script a supplier without a script of its own cannot send.
    ini.SetExportOutPreqFilename(QString());
    // The supplier gets an address again, otherwise the refusal would be about the address and not
    // about the script.
    exec(QStringLiteral("update orgs set export_out_preq_email = 'a@b.test', export_out_preq_filename = null where id = :o"),
         {supplier});
    exec(QStringLiteral("update prices_headers set export_out_preq_filename = null where id = :p"), {price});
    // The cases above stamped the request; without this reset the last check would see their
    // stamp.
    exec(QStringLiteral("update out_preq set date_sent = null"));
    EXPECT_EQ(send(preq), QStringLiteral("Не прописан скрипт для экспорта заявки"));
    EXPECT_FALSE(sent(preq));
}

TEST_F(PreqExportTest, RefusalsBeforeTheScriptRuns)
{
    // can_use 0 marks the request as not yet completed.
    const qint64 draft = request(supplier, price, 0);
    EXPECT_EQ(send(0), QStringLiteral("Заявка не указана"));
    EXPECT_EQ(send(987654321), QStringLiteral("Заявка с кодом 987654321не найдена"));
    EXPECT_EQ(send(draft), QStringLiteral("cannot use: Заявка %1 отмечена как неоформленная").arg(draft));
    {
        QObject owner;
        auto* element = CreateRefElement<tr7RefElementPReq>(&owner);
        // An ID given as text counts as absent when it holds just zeros and spaces. send() takes a
        // number, so its try block is repeated here for the text form.
        element->SetID(QStringLiteral(" 000 "));
        EXPECT_EQ(QString::fromStdString([&] {
                      try {
                          element->ExportOnePreq();
                      } catch (const Exception& e) {
                          return e.message().toStdString();
                      }
                      return std::string();
                  }()),
                  QStringLiteral("Заявка не указана"));
    }

    // Another workstation is sending.
    const std::unique_ptr<TFbDatabase> other = database().connect();
    // The lock is taken through a second connection, as another workstation would hold it. While
    // it is held the export is refused and leaves no stamp; once it is released the same request
    // goes through.
    ASSERT_TRUE(TDBUnify::LockParam(other.get(), QStringLiteral("ExportOnePreq")));
    EXPECT_EQ(send(preq), QStringLiteral("В данный момент уже идет отправка заявок"));
    EXPECT_FALSE(sent(preq));
    TDBUnify::UnLockparam(other.get(), QStringLiteral("ExportOnePreq"), false);
    EXPECT_EQ(send(preq), QString());
    EXPECT_TRUE(sent(preq));
}

TEST_F(PreqExportTest, AdditionalScriptRunsAfterAndItsFailureKeepsTheStamp)
{
    // This script saves its log and then raises, so both logs can be read although send() returns
    // the raised text.
    TMyDBIniFile(nullptr, *dm->Ini()).SetExportOutPreqAdvFilename(scriptFile(QStringLiteral("adv"), QStringLiteral("сбой")));
    const QString error = send(preq);
    EXPECT_TRUE(error.contains(QStringLiteral("сбой"))) << error.toStdString();
    EXPECT_EQ(log(QStringLiteral("supplier")).value(0), QStringLiteral("script=supplier"));
    EXPECT_EQ(log(QStringLiteral("adv")).value(0), QStringLiteral("script=adv"));
    // The main script had already succeeded, so the request counts as sent despite the later
    // error.
    EXPECT_TRUE(sent(preq));
}

TEST_F(PreqExportTest, SendAllSkipsWhatCannotGoAndStopsAtTheFirstFailure)
{
    // The first supplier has an address but no script, the second a script but no address. With no
    // standard script set, neither can be sent to.
    const qint64 other = insert(QStringLiteral("insert into orgs (name, export_out_preq_email) values ('Без скрипта', "
                                               "'x@y.test') returning id"));
    const qint64 noAddress = insert(QStringLiteral("insert into orgs (name, export_out_preq_filename) values ('Без адреса', "
                                                   ":f) returning id"),
                                    {scriptFile(QStringLiteral("supplier"))});
    const qint64 draft = request(supplier, price, 0);
    const qint64 alreadySent = request(supplier, price);
    // Subtracting 1 from a timestamp in Firebird goes back one day, so this request already has a
    // stamp and is not picked up again.
    exec(QStringLiteral("update out_preq set date_sent = current_timestamp - 1 where id = :id"), {alreadySent});
    // The null price list leaves the supplier as the one place where an address or script of its
    // own could be found.
    const qint64 withoutScript = request(other, QVariant());
    const qint64 withoutAddress = request(noAddress, QVariant());

    // Of the five requests only preq qualifies. The others are passed over without an error, and
    // the result counts what was sent.
    EXPECT_EQ(ExportAllNotSentOutPreqs(false), 1);
    EXPECT_TRUE(sent(preq));
    EXPECT_FALSE(sent(draft));
    EXPECT_FALSE(sent(withoutScript));
    EXPECT_FALSE(sent(withoutAddress));
    // Sent singly, a request that the bulk run passed over does report its reason.
    EXPECT_EQ(send(withoutAddress), QStringLiteral("Не прописан адрес для экспорта заявки"));

    // The standard script takes in the supplier without one; nothing left gives 0.
    TMyDBIniFile(nullptr, *dm->Ini()).SetExportOutPreqFilename(scriptFile(QStringLiteral("standard")));
    // The one sent now is withoutScript; withoutAddress is still passed over, because a standard
    // script does not supply an address.
    EXPECT_EQ(ExportAllNotSentOutPreqs(false), 1);
    EXPECT_TRUE(sent(withoutScript));
    EXPECT_EQ(ExportAllNotSentOutPreqs(false), 0);

    // A failing script ends the run; the requests before it stay sent.
    exec(QStringLiteral("update out_preq set date_sent = null where id in (:a, :b)"), {preq, withoutScript});
    // The supplier's own script goes ahead of the standard one, so the request that was sent a
    // moment ago now fails.
    exec(QStringLiteral("update orgs set export_out_preq_filename = :f where id = :o"),
         {scriptFile(QStringLiteral("broken"), QStringLiteral("нет связи")), other});
    // The lambda gives an empty string when nothing is thrown, and the check for the message then
    // fails.
    EXPECT_TRUE(QString::fromStdString([] {
                    try {
                        ExportAllNotSentOutPreqs(false);
                    } catch (const Exception& e) {
                        return e.message().toStdString();
                    }
                    return std::string();
                }())
                    .contains(QStringLiteral("нет связи")));
    // preq was sent before the failing request was reached, and the exception does not take its
    // stamp back.
    EXPECT_TRUE(sent(preq));
    EXPECT_FALSE(sent(withoutScript));
}
