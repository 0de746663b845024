/*
 * Exercises the export of outgoing invoices from end to end, through the export classes, their
 * windows, the per-organisation rules and scripts, and also the synchronisation with a trade
 * program. Each test starts from a fresh database with two invoices of one client and drives the
 * export to a folder, a local SMTP sink or a mail spool folder, then examines the files or
 * messages that result. Settings travel by two routes: directly through setters on an export
 * object, or as values stored for an organisation and applied by AutoExportOutInvoices.
 * Application paths, the spool folder and the ini file are process-wide, so they are redirected
 * into temporary folders and released after each test.
 */
#include "exchange/ExportInvoiceObjects.h"
#include "exchange/OrgExchangeParams.h"
#include "exchange/SyncTrade.h"
#include "shell/MainOstPriceUnit.h"
#include "exchange/tests/ExchangeTestSupport.h"

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "gui/Forms.h"
#include "gui/kmFormSaver.h"
#include "refbooks/r7RefOrgsUnit.h"
#include "services/IniFiles.h"
#include "platform/tables/Session.h"
#include "platform/tables/Table.h"
#include "scripting/FastScriptUnit.h"
#include "core/kmStringUtilsCodePage.h"
#include "exchange/ExchangeRegistration.h"
#include "platform/mailprocessor/MailProcessor.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/ScriptedQuestions.h"
#include "testkit/TestSmtpServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

// The order of the members matters. The temporary folders come first because the scoped settings
// take their paths from them, and the database comes before the data module that connects to it.
// Destruction runs in reverse, so the module goes before its database and the settings are
// restored before the folders disappear.
class ExportInvoiceFormsTest : public ::testing::Test
{
protected:
    // Registration comes first, because dialogs and commands are looked up by name in some tests.
    // The second invoice needs the ids in fx, so it is seeded after the first. The date format
    // decides file names and subjects such as 125_03.03.2024.
    void SetUp() override
    {
        RegisterExchange();
        OpenExportModule(dm, base.path());
        fx = SeedExportInvoice(base.db());
        second = SeedSecondInvoice(base.db(), fx);
        // The workstation's short date: day.month.year.
        AppIniFile().ApplyShortDateFormat(QStringLiteral("dd.mm.yyyy"));
    }
    // Drops the process-wide ini object, so settings written by one test are not carried in memory
    // into the next.
    void TearDown() override { FreeAppIniFile(); }

    QString out(const QString& name) const { return appFolder.path() + QStringLiteral("/") + name; }
    QStringList spoolFiles() const
    {
        return QDir(spool.path()).entryList(QDir::Files, QDir::Name);
    }
    // Points outgoing mail at this machine. Tests choose the outcome by the port: the sink's own
    // port accepts the mail, and one without a listener makes sending fail.
    void mailSettings(int port)
    {
        AppIniFile().WriteString(QStringLiteral("internet"), QStringLiteral("smtpserver"), QStringLiteral("127.0.0.1"));
        AppIniFile().WriteInteger(QStringLiteral("internet"), QStringLiteral("SMTPPORT"), port);
        AppIniFile().WriteString(QStringLiteral("internet"), QStringLiteral("MyMailAddress"), QStringLiteral("shop@example.com"));
    }
    // Stores one export or import option for an organisation, under the same names that the
    // dialogs and the automatic export read.
    void orgVal(qint64 org, const char* name, const QString& value)
    {
        dm.Orgs().SetOrgAdvVal(org, QLatin1String(name), value);
    }
    // A header that is absent gives an empty string, since Qt's JSON lookups return an undefined
    // value rather than failing.
    static QString header(const QJsonObject& mail, const char* name)
    {
        return mail.value(QStringLiteral("headers")).toObject().value(QLatin1String(name)).toString();
    }
    // The argument is an SQL like pattern, so callers add % where any text may stand. The result
    // counts all matching messages since the test began, so expected numbers grow from step to
    // step.
    qint64 notices(const QString& like)
    {
        return FIBQueryValue(QStringLiteral("select count(*) from notify_logs where msg like ?"), {like}, &base.db())
            .toLongLong();
    }

    QTemporaryDir appFolder, spool;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    const TScopedSetting<QString> spoolDir{SetMailProcessorSpoolDir, spool.path()};
    const TScopedSetting<QString> tempDir{SetLocalTempDirValue, appFolder.path() + QStringLiteral("/temp")};
    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    TExportFixture fx;
    qint64 second = 0;
};

// Variant 0 writes to a folder. One export object is reused with changed settings, so each step
// also shows that nothing from the previous export is left in the way.
TEST_F(ExportInvoiceFormsTest, FolderDestinationTakesAQuotedFolderAndCreatesIt)
{
    TExportInvoiceToOstrel e(dm);
    e.SetRestoreCurrClientIni(false);
    e.SetOutputVariant(0);
    // The path is given in double quotes, and neither "export" nor "new" exists yet. The quotes
    // must be removed and both levels created.
    e.SetOutputToDirectory(QStringLiteral("\"") + out(QStringLiteral("export/new")) + QStringLiteral("\""));
    e.SetOutputFileType(1);
    e.SetUseZip(true);
    e.SetCurrentInvoice(fx.Invoice, false);
    e.DoExport();
    EXPECT_TRUE(QFile::exists(out(QStringLiteral("export/new/125_03.03.2024.zip"))));

    // Unpacked, both files move; the folder must be given.
    e.SetUseZip(false);
    // Without the zip the package is two separate files under fixed names, so the invoice number
    // no longer appears in the folder.
    e.DoExport();
    EXPECT_TRUE(QFile::exists(out(QStringLiteral("export/new/naklad.dbf"))))
        << QDir(out(QStringLiteral("export/new"))).entryList().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QFile::exists(out(QStringLiteral("export/new/header.txt"))));
    e.SetOutputToDirectory(QString());
    // An empty folder must raise instead of falling back to some default place.
    EXPECT_THROW(e.DoExport(), Exception);
    // Into the temporary folder itself: the package stays where it was made.
    e.SetUseZip(true);
    // Source and destination are now the same folder, so moving the package must not delete or
    // lose it.
    e.SetOutputToDirectory(GetLocalTempDir());
    e.DoExport();
    EXPECT_TRUE(QFile::exists(QDir(GetLocalTempDir()).filePath(QStringLiteral("125_03.03.2024.zip"))));

    // Output variants: 7 unchecks all three radios.
    e.SetOutputVariant(7);
    // No radio button matches 7, so none is checked and reading the variant back gives -1.
    EXPECT_EQ(e.OutputVariant(), -1);
    e.SetOutputFileLanguageName(QStringLiteral("ANSI"));
    EXPECT_TRUE(e.OutputFileLanguageName().contains(QStringLiteral("ANSI")));
    e.SetOutputFileLanguageName(QStringLiteral("нет такого"));
    // An unknown language name clears the choice to -1 instead of keeping the ANSI entry selected
    // just before.
    EXPECT_EQ(e.OutputFileLanguage(), -1);
}

// The accounting export takes the storage's short name from a Paradox table behind the alias
// "dbkassa". The test first runs without the alias and expects a failure, then builds the table
// and reads the name back from the exported file.
TEST_F(ExportInvoiceFormsTest, AccountingExportWithoutTheDbkassaDatabaseFails)
{
    TExportInvoiceTo1C e(dm);
    e.SetOutputVariant(0);
    e.SetOutputToDirectory(out(QStringLiteral("acc")));
    e.SetCurrentInvoice(fx.Invoice, false);
    // No "dbkassa" database on this workstation: the look-up's failure is the export's.
    EXPECT_THROW(e.DoExport(), Exception);
    // A failed look-up must also leave no package in the folder.
    EXPECT_FALSE(QFile::exists(out(QStringLiteral("acc/125_03.03.2024.zip"))));

    // With the database configured, the storage's short name comes from its agents.
    const QString kassa = out(QStringLiteral("kassa"));
    QDir().mkpath(kassa);
    {
        // The table lives in a block of its own, so it is closed and destroyed before the export
        // opens the same file.
        TTable agents;
        agents.SetDatabaseName(kassa);
        agents.SetTableName(QStringLiteral("agents.db"));
        agents.SetTableType(ttParadox);
        // The fields have to be defined before CreateTable, which builds the file from them.
        agents.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        agents.FieldDefs().Add(QStringLiteral("smallname"), ftString, 40);
        agents.CreateTable();
        agents.Open();
        agents.Append();
        // The agent's id equals the storage's id; this is how the export finds the short name.
        agents.FieldByName(QStringLiteral("id"))->SetValue(fx.Storage);
        agents.FieldByName(QStringLiteral("smallname"))->SetValue(QStringLiteral("Скл-1"));
        agents.Post();
        agents.Close();
    }
    // The alias is global to the process. It is removed right after the export so that other tests
    // again see a workstation without it.
    TSession::AddStandardAlias(QStringLiteral("dbkassa"), kassa);
    e.SetUseZip(false);
    // The file is then called 125.dbf, without the date that the default name has.
    e.SetUseNumberAsFilename(true);
    e.DoExport();
    TSession::DeleteAlias(QStringLiteral("dbkassa"));
    const QString storage = RunPython(QStringLiteral("import dbf,sys\nt=dbf.Table(sys.argv[1]); t.open()\n"
                                                     "print(t[0]['storage_nm'].strip())\n"),
                                      {out(QStringLiteral("acc/125.dbf"))});
    // The field is padded to its width, so the script strips it. The line break comes from
    // Python's print.
    EXPECT_EQ(storage, QStringLiteral("Скл-1\n"));
}

// Sends two invoices through the same export object, so the subject, file name and attachment must
// all be renewed by SetCurrentInvoice and not kept from the first one.
TEST_F(ExportInvoiceFormsTest, TwoFamilyInvoicesToTheSmtpSink)
{
    TestSmtpServer sink;
    ASSERT_TRUE(sink.Start());
    mailSettings(sink.Port());
    TExportInvoiceToOstrel e(dm);
    // Skips the dial-up connection, as the sink is on this machine.
    e.SetNeedConnect(false);
    e.SetOutputVariant(1);
    e.SetRestoreCurrClientIni(false);
    e.SetOutputMailAddress(QStringLiteral("buyer@example.com"));
    e.SetOutputMailTheme(QStringLiteral("Отгрузка"));
    e.SetOutputFileType(2);
    e.SetUseZip(true);
    for (qint64 id : {fx.Invoice, second}) {
        e.SetCurrentInvoice(id, false);
        e.DoExport();
    }
    const QList<TestSmtpMessage> sent = sink.Messages();
    ASSERT_EQ(sent.size(), 2);
    // The subject is the chosen theme followed by the invoice's number, date and consignee.
    const QStringList subjects = {QStringLiteral("Отгрузка Накладная 125 от 03.03.2024 Грузополучатель: Филиал"),
                                  QStringLiteral("Отгрузка Накладная 126 от 04.03.2024 Грузополучатель: Филиал")};
    const QStringList zips = {QStringLiteral("125_03.03.2024.zip"), QStringLiteral("126_04.03.2024.zip")};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject mail = ParseTestMail(sent[i].File);
        EXPECT_EQ(header(mail, "subject"), subjects[i]);
        EXPECT_EQ(sent[i].To, QStringList{QStringLiteral("buyer@example.com")});
        bool found = false;
        for (const QJsonValue& p : mail.value(QStringLiteral("parts")).toArray()) {
            const QJsonObject part = p.toObject();
            // Other parts, such as the body, are passed over; found stays false if the zip is
            // missing, and the check after the loop reports that.
            if (part.value(QStringLiteral("filename")).toString() != zips[i])
                continue;
            found = true;
            // The helper delivers attachments as hexadecimal text, so they are turned back into
            // bytes first.
            const QByteArray zip = QByteArray::fromHex(part.value(QStringLiteral("hex")).toString().toLatin1());
            EXPECT_TRUE(zip.startsWith("PK\x03\x04"));
            // A zip stores file names uncompressed in its headers, so a plain search in the bytes
            // is enough to see which files are inside.
            EXPECT_TRUE(zip.contains("naklad.dbf"));
            EXPECT_TRUE(zip.contains("header.txt"));
        }
        EXPECT_TRUE(found) << zips[i].toStdString();
    }
    // The package's zip is gone from the temporary folder.
    EXPECT_FALSE(QFile::exists(GetLocalTempDir() + QStringLiteral("/126_04.03.2024.zip")));
}

// A mail that could not be delivered must end in an exception, never in a quiet return. With no
// listener on the port the first attempt fails, the scripted answer 1 repeats it, and answer 2
// gives up.
TEST_F(ExportInvoiceFormsTest, AMailGivenUpOnIsRaisedNotReportedAsSent)
{
    mailSettings(1);   // nothing listens there
    TScriptedQuestions answers{{1, 2}};   // retry once, then give up
    TExportInvoiceToOstrel e(dm);
    e.SetNeedConnect(false);
    e.SetOutputVariant(1);
    e.SetCurrentInvoice(fx.Invoice, false);
    e.SetOutputMailAddress(QStringLiteral("buyer@example.com"));
    EXPECT_THROW(e.DoExport(), Exception);

    // Address checks come first.
    for (const auto& [address, ok] : {std::pair{QStringLiteral("a@b"), true}, {QStringLiteral("@b.ru"), false},
                                      {QString(), false}}) {
        // Variant 2 puts the mail into the queue folder, so the accepted address succeeds without
        // any server.
        e.SetOutputVariant(2);
        e.SetOutputMailAddress(address);
        if (ok)
            EXPECT_NO_THROW(e.DoExport());
        else
            EXPECT_THROW(e.DoExport(), Exception);
    }
}

// Variant 2 does not send but leaves one .eml file in the spool folder for another program. The
// message is parsed by Python, independently of the code that wrote it.
TEST_F(ExportInvoiceFormsTest, TheMailQueueGetsOneMimeFileReadByPython)
{
    AppIniFile().WriteString(QStringLiteral("mailprocessor"), QStringLiteral("username"), QStringLiteral("склад"));
    AppIniFile().SetMailProcessorPassword(QStringLiteral("Секрет-4711"));
    TExportInvoiceToOstrel e(dm);
    e.SetOutputVariant(2);
    e.SetRestoreCurrClientIni(false);
    e.SetOutputMailAddress(QStringLiteral("buyer@example.com"));
    e.SetOutputMailBody(QStringLiteral("Добрый день"));
    e.SetOutputFileType(1);
    // With zipping off, each file of the package becomes an attachment of its own.
    e.SetUseZip(false);
    e.SetCurrentInvoice(fx.Invoice, false);
    e.DoExport();
    const QStringList files = spoolFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith(QLatin1String(".eml")));
    const QJsonObject mail = ParseTestMail(spool.filePath(files[0]));
    EXPECT_EQ(header(mail, "to"), QStringLiteral("buyer@example.com"));
    EXPECT_EQ(header(mail, "subject"), QStringLiteral("Накладная 125 от 03.03.2024 Грузополучатель: Филиал"));
    QStringList names;
    QString body;
    for (const QJsonValue& p : mail.value(QStringLiteral("parts")).toArray()) {
        names << p.toObject().value(QStringLiteral("filename")).toString();
        if (p.toObject().value(QStringLiteral("content_type")).toString() == QLatin1String("text/plain"))
            body = p.toObject().value(QStringLiteral("text")).toString();
    }
    // The first part is the body, which has no file name, and the two files follow in a fixed
    // order.
    EXPECT_EQ(names, (QStringList{QString(), QStringLiteral("naklad.dbf"), QStringLiteral("header.txt")}));
    EXPECT_EQ(body, QStringLiteral("Добрый день"));
    // Python's mail parser lists format errors as defects, so an empty list means that it found
    // the message well formed.
    EXPECT_TRUE(mail.value(QStringLiteral("defects")).toArray().isEmpty());
    // The queue's password goes nowhere near the message.
    QFile eml(spool.filePath(files[0]));
    ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
    const QByteArray raw = eml.readAll();
    // Digits have the same bytes in ANSI and UTF-8, so this search works for either encoding. The
    // next check looks for the whole password in base64.
    EXPECT_FALSE(raw.contains("4711"));
    EXPECT_FALSE(raw.contains(QStringLiteral("Секрет-4711").toUtf8().toBase64()));
}

// The stored variant decides what happens to an invoice: -1 means no rule, 0 means do nothing, 2
// exports a package and 3 runs a script. The consignee is asked first, and the recipient's rule
// counts only if the consignee has none.
TEST_F(ExportInvoiceFormsTest, AutoExportFollowsTheConsigneeOrTheRecipient)
{
    const QString dir = out(QStringLiteral("auto"));
    struct Case
    {
        const char* name;
        QString clientVariant, consigneeVariant;
        QString log;          // expected log ("%1" the invoice id)
        bool exported;
    };
    // When neither organisation has a rule, the log names the recipient and not the consignee.
    const QString clientName = QStringLiteral("Не прописано вариантов для организации %1 (Аптека №5)").arg(fx.Client);
    const QList<Case> cases = {
        {"both unset name the recipient", QStringLiteral("-1"), QStringLiteral("-1"), clientName, false},
        {"unset consignee hands over to the recipient", QStringLiteral(" 2 "), QStringLiteral("-1"), QString(), true},
        {"consignee's rules win", QStringLiteral("-1"), QStringLiteral("2"), QString(), true},
        {"variant 0 exports and logs nothing", QStringLiteral("0"), QStringLiteral("-1"), QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the zip of the previous case; otherwise a case that expects no file would find
        // the old one.
        QDir(dir).removeRecursively();
        for (qint64 org : {fx.Client, fx.Consignee}) {
            orgVal(org, "ExportInvoicesVariant", org == fx.Client ? c.clientVariant : c.consigneeVariant);
            // Flags are stored as "-1" for yes.
            orgVal(org, "ExportInvoicesCheckInDir", QStringLiteral("-1"));
            orgVal(org, "ExportInvoicesDir", dir);
            // The remaining options are the same for both organisations, so only the variant
            // separates the cases and both would write to the same folder.
            orgVal(org, "ExportInvoicesUseZip", QStringLiteral("-1"));
            orgVal(org, "ExportInvoicesFileType", QStringLiteral("4"));
        }
        EXPECT_EQ(AutoExportOutInvoices(dm, {fx.Invoice}), c.log);
        EXPECT_EQ(QFile::exists(dir + QStringLiteral("/125_03.03.2024.zip")), c.exported);
    }
    // An empty list is answered with a message, so the caller can tell it from a run without
    // errors, which returns an empty log.
    EXPECT_EQ(AutoExportOutInvoices(dm, {}), QStringLiteral("Не указаны накладные, которые надо экспортировать"));
    // The client still has variant 0 from the last case, so the known invoice after the missing
    // one adds nothing to the log.
    EXPECT_EQ(AutoExportOutInvoices(dm, {999999, fx.Invoice}), QStringLiteral("Не найдена накладная под кодом 999999"));
    // One invoice's failure is logged and the next goes on.
    orgVal(fx.Client, "ExportInvoicesVariant", QStringLiteral("2"));
    // With an empty folder both exports fail, and the log has one entry per invoice in the order
    // of the list, separated by a carriage return.
    orgVal(fx.Client, "ExportInvoicesDir", QString());
    EXPECT_EQ(AutoExportOutInvoices(dm, {fx.Invoice, second}),
              QStringLiteral("Накладная %1: Не указан каталог, куда сбрасывать\rНакладная %2: Не указан каталог, куда сбрасывать")
                  .arg(fx.Invoice)
                  .arg(second));
}

// The script itself makes the comparison: it raises if a variable differs from the seeded invoice,
// and the error would come back as the function's result. An empty result thus proves that all of
// them matched.
TEST_F(ExportInvoiceFormsTest, ExportScriptSeesTheInvoiceVariables)
{
    const QString script = out(QStringLiteral("export.pas"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral(
                "begin\n"
                "  if (exportAgentName <> 'Аптека №5') or (exportAgent2CODE <> 'F1') or (ExportNakladOsnovCODE <> '02')\n"
                "     or (ExportSkladName <> 'Склад 1') or (exportNakladNom <> 125) or (ExportEMAIL <> 'a@b.ru') then\n"
                "    raise Exception.Create('неверные переменные: ' + exportAgentName);\n"
                "  VarNeedReopen := True;\n"
                "end.\n")
                .toUtf8());
    // Script files are stored in the system's ANSI code page.
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The text just written as UTF-8 is read back, the file is emptied, and the same text is
    // written again in ANSI bytes, so the Cyrillic literals compare correctly inside the script.
    const QByteArray utf8 = f.readAll();
    f.resize(0);
    f.seek(0);
    f.write(StringToAnsi(QString::fromUtf8(utf8)));
    f.close();
    // The address that the script sees as ExportEMAIL comes from the client's stored options, so
    // it has to be set before the run.
    orgVal(fx.Client, "ExportInvoicesAddress", QStringLiteral("a@b.ru"));
    bool reopen = false;
    EXPECT_EQ(ExportOutInvoicesScript(dm, script, QString(), nullptr, fx.Invoice, reopen).toStdString(), "");
    // The script's VarNeedReopen is handed back through the reference argument.
    EXPECT_TRUE(reopen);
    reopen = false;
    EXPECT_EQ(ExportOutInvoicesScript(dm, script, QString(), nullptr, 999999, reopen),
              QStringLiteral("Не найден расходный документ с ID =999999"));
    // With an unknown invoice the script does not run, so the flag keeps the value it had before
    // the call.
    EXPECT_FALSE(reopen);
    // Through the organisation's rules, variant 3.
    orgVal(fx.Client, "ExportInvoicesVariant", QStringLiteral("3"));
    orgVal(fx.Client, "ExportInvoicesScript", script);
    EXPECT_EQ(AutoExportOutInvoices(dm, {fx.Invoice}), QString());
}

// The import options are added one after another without clearing the earlier ones, which shows
// their precedence: a script file wins over a named variant, and a variant wins over the Ostrel
// flag. The second half checks which fields each choice in the export dialog enables, and what it
// stores.
TEST_F(ExportInvoiceFormsTest, ImportMethodAndTheOrganisationDialogs)
{
    EXPECT_EQ(dm.Orgs().GetImportInvoicesMethod(fx.Client), QString());
    orgVal(fx.Client, "ImportInvoicesOstrelOstrel", QStringLiteral("True"));
    EXPECT_EQ(dm.Orgs().GetImportInvoicesMethod(fx.Client), QStringLiteral("CHECK_IMPORT_FROM_OSTREL_TAG"));
    orgVal(fx.Client, "ImportInvoicesVariant", QStringLiteral("Поставщик 1"));
    EXPECT_EQ(dm.Orgs().GetImportInvoicesMethod(fx.Client), QStringLiteral("Поставщик 1"));
    orgVal(fx.Client, "ImportInvoicesScript", QStringLiteral("imp.pas"));
    EXPECT_EQ(dm.Orgs().GetImportInvoicesMethod(fx.Client), QStringLiteral("imp.pas"));

    TFormParamsExportInvoices d(dm, fx.Consignee);
    // Choosing index 2 ticks the use of the number as file name and locks the file type and script
    // fields.
    d.EditVariant->setCurrentIndex(2);
    EXPECT_TRUE(d.CheckUseNumberAsFilename->isChecked());
    EXPECT_FALSE(d.EditFileType->isEnabled());
    EXPECT_FALSE(d.EditScript->isEnabled());
    // Index 4 is the script choice: it opens the script field and keeps the address, which scripts
    // can read, but locks the theme.
    d.EditVariant->setCurrentIndex(4);
    EXPECT_TRUE(d.EditScript->isEnabled());
    EXPECT_TRUE(d.EditAddress->isEnabled());
    EXPECT_FALSE(d.EditTheme->isEnabled());
    d.EditVariant->setCurrentIndex(3);
    d.CheckInMail->setChecked(true);
    d.StoreValues();
    // The stored variant is one less than the index in the list: index 3 is stored as "2", and the
    // script choice at index 4 as "3".
    EXPECT_EQ(dm.Orgs().GetOrgAdvVal(fx.Consignee, QStringLiteral("ExportInvoicesVariant"), QString()), QStringLiteral("2"));
    EXPECT_EQ(dm.Orgs().GetOrgAdvVal(fx.Consignee, QStringLiteral("ExportInvoicesCheckInMail"), QString()), QStringLiteral("-1"));
    // A new dialog for the same organisation has to translate the stored "2" back to index 3.
    TFormParamsExportInvoices again(dm, fx.Consignee);
    EXPECT_EQ(again.EditVariant->currentIndex(), 3);
    EXPECT_TRUE(again.CheckInMail->isChecked());
}

// Opens the real modal dialogs, with a callback that answers in place of the user.
TEST_F(ExportInvoiceFormsTest, OrganisationDialogsAreModalAndPickTheScriptFile)
{
    // The organisations list finds the three dialogs by these names.
    for (const char* name : {"EditOrgExportInvoicesParams", "EditOrgImportInvoicesParams", "EditOrgExportRefusalParams"})
        EXPECT_TRUE(OrgParamsEditorRegistered(QLatin1String(name))) << name;

    const QString script = out(QStringLiteral("export.pas"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("begin end.\n");
    }
    QStringList filters;
    bool pickerBefore = true, pickerAfter = false;
    // The callback runs once for each modal dialog and is entered again while still active:
    // triggering the script button inside the parameters dialog opens the file dialog, which the
    // first branch answers.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            filters = files->nameFilters();
            files->selectFile(script);
            return int(QDialog::Accepted);
        }
        auto* params = qobject_cast<TFormParamsExportInvoices*>(d);
        if (!params)
            return int(QDialog::Rejected);
        // The picker works for the script variant only.
        pickerBefore = params->BtnScript->isEnabled();
        // Switching to the script variant has to come before the button is triggered, as the
        // button is disabled until then.
        params->EditVariant->setCurrentIndex(4);
        pickerAfter = params->BtnScript->isEnabled();
        params->BtnScript->trigger();
        return int(QDialog::Accepted);
    }};
    EXPECT_TRUE(EditExportInvoicesParams(dm, fx.Client));
    EXPECT_FALSE(pickerBefore);
    EXPECT_TRUE(pickerAfter);
    EXPECT_EQ(filters, QStringList({QStringLiteral("ScriptFiles (*.pas)"), QStringLiteral("All files (*)")}));
    EXPECT_EQ(dm.Orgs().GetOrgAdvVal(fx.Client, QStringLiteral("ExportInvoicesScript"), QString()), script);
    EXPECT_EQ(dm.Orgs().GetOrgAdvVal(fx.Client, QStringLiteral("ExportInvoicesVariant"), QString()), QStringLiteral("3"));

    // Cancelled, nothing is stored.
    EXPECT_FALSE(EditExportRefusalParams(dm, fx.Client));
    EXPECT_FALSE(EditImportInvoicesParams(dm, fx.Client));
    // The default passed in comes back only if nothing is stored under that name, so getting "нет"
    // shows that cancelling wrote nothing.
    EXPECT_EQ(dm.Orgs().GetOrgAdvVal(fx.Client, QStringLiteral("ExportRefusalEMail"), QStringLiteral("нет")), QStringLiteral("нет"));
    EXPECT_EQ(dm.Orgs().GetOrgAdvVal(fx.Client, QStringLiteral("ImportInvoicesAutoImport"), QStringLiteral("нет")), QStringLiteral("нет"));
}

// Follows a window's placement through the ini file: the first form is destroyed at the end of its
// block, the file is then read directly, and a second form must open in the same place.
TEST_F(ExportInvoiceFormsTest, SyncDialogKeepsItsPlacement)
{
    // Any forms ini object still open is closed first, so the form starts from its default size.
    CloseFormsIniFile();
    {
        TTarvelSyncForm form;
        form.show();
        EXPECT_EQ(form.size(), QSize(513, 443));
        // The rectangle is given as left, top, width and height, so the stored Width must be 600.
        form.SetNormalBounds(QRect(60, 70, 600, 520));
    }
    {
        TMemIniFile ini(FormsIniFileName());
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("TTarvelSyncForm"), QStringLiteral("Width"), -1), 600);
    }
    // Closing again makes the second form read the placement from the file and not from an object
    // kept in memory.
    CloseFormsIniFile();
    {
        TTarvelSyncForm again;
        again.show();
        EXPECT_EQ(again.NormalBounds(), QRect(60, 70, 600, 520));
    }
    CloseFormsIniFile();
}

// Goes through the integration commands 0 to 4 in one database. Failures do not reach the caller
// as exceptions but are written to notify_logs, so the test follows the running count of such
// messages.
TEST_F(ExportInvoiceFormsTest, SyncTradeCommandsZeroToFour)
{
    // The main window reaches the synchronisation and the update packets by their actions.
    EXPECT_TRUE(MainCommandRegistered(QStringLiteral("ActionSyncTrade1")));
    EXPECT_TRUE(MainCommandRegistered(QStringLiteral("ActionExportPacketToAll")));

    const QString failMsg = QStringLiteral("Ошибка при синхронизации с торговой программой: %");
    auto setCommand = [](int command, const QString& file) {
        AppIniFile().SetFullIntegrationCommand(command);
        AppIniFile().SetFullIntegrationFile(file);
    };
    auto write = [this](const QString& name, const QByteArray& text) {
        QFile f(out(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        // The execute permission is needed for the shell script of command 2; the other files do
        // not depend on it.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return out(name);
    };
    // Joins all logged messages so that a failed check can show what was really written.
    auto dump = [this] {
        std::string all;
        for (const QVariantList& r : SelectRows(base.db(), QStringLiteral("select msg from notify_logs")))
            all += r.value(0).toString().toStdString() + "\n";
        return all;
    };
    // 0: nothing; 1 without the dialog: the run returns no error.
    for (int command : {0, 1}) {
        setCommand(command, QString());
        SyncTrade(&dm, false);
    }
    EXPECT_EQ(notices(failMsg), 0);
    // 2: the program runs to its end.
    setCommand(2, write(QStringLiteral("sync.sh"), QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(out(QStringLiteral("ran"))).toUtf8()));
    SyncTrade(&dm, true);
    // The file is looked for right after the call, so SyncTrade must return only when the program
    // has ended.
    EXPECT_TRUE(QFile::exists(out(QStringLiteral("ran"))));
    // 3: a JScript file sees the directions; its error names the position; a .vbs file is refused.
    setCommand(3, QStringLiteral("\"") + write(QStringLiteral("sync.js"), "if (TARVEL_VARS.GETVAR('DoToTrade') && !TARVEL_VARS.GETVAR('DoFromTrade')) { undefinedCall(); }\n")
                      + QStringLiteral("\""));
    // The last two arguments are the directions, to the trade program and from it. With both set
    // the condition is false and no error is logged.
    SyncTrade(&dm, false, true, true);
    EXPECT_EQ(notices(failMsg), 0) << dump();
    SyncTrade(&dm, false, true, false);
    EXPECT_EQ(notices(failMsg + QStringLiteral(" в позиции %")), 1);
    setCommand(3, write(QStringLiteral("sync.vbs"), "MsgBox 1\n"));
    SyncTrade(&dm, false);
    // The count is now 2: the failed call in the .js file and the refused .vbs file.
    EXPECT_EQ(notices(failMsg), 2);
    // 4: a missing file does nothing; a script runs with the directions.
    setCommand(4, out(QStringLiteral("none.pas")));
    SyncTrade(&dm, false);
    // A missing script adds no message, so the count stays at 2.
    EXPECT_EQ(notices(failMsg), 2);
    // This script raises unless receiving is on, so the run with both directions passes and the
    // one that only sends fails.
    setCommand(4, write(QStringLiteral("sync.pas"), StringToAnsi(QStringLiteral("begin\n  if not DoFromTrade then raise Exception.Create('без приёма');\nend.\n"))));
    SyncTrade(&dm, false, true, true);
    EXPECT_EQ(notices(failMsg), 2);
    SyncTrade(&dm, false, true, false);
    EXPECT_EQ(notices(QStringLiteral("%без приёма%")), 1) << dump();

    // The dialog stays open while a run is in progress.
    TTarvelSyncForm form;
    form.show();
    // The button's caption is what marks a run in progress: while it reads "СТОП!" the form
    // refuses to close, and with the normal caption it closes.
    form.BtnDo->setText(QStringLiteral("СТОП!"));
    EXPECT_TRUE(form.CheckNotStop());
    EXPECT_FALSE(form.close());
    form.BtnDo->setText(QStringLiteral("Синхронизировать"));
    EXPECT_TRUE(form.close());
}

} // namespace

namespace {

// A script creates the export object itself, sets its properties and starts it. Compile errors and
// run-time errors are checked apart, because a script that did not compile cannot be executed.
TEST_F(ExportInvoiceFormsTest, ScriptsDriveTheExportClass)
{
    // The script's Create gets no data module, so the global DM must already be the fixture's.
    ASSERT_EQ(DM, &dm);
    const QString dir = out(QStringLiteral("from_script"));
    const QString file = out(QStringLiteral("drive.pas"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The folder and the invoice id are put into the script's text in place of %1 and %2, and the
    // text is saved in the ANSI code page.
    f.write(StringToAnsi(QStringLiteral("var e: TExportInvoiceToOstrel;\n"
                                        "begin\n"
                                        "  e := TExportInvoiceToOstrel.Create;\n"
                                        "  e.RestoreCurrClientIni := False;\n"
                                        "  e.OutputVariant := 0;\n"
                                        "  e.OutputFileType := 4;\n"
                                        "  e.UseZip := False;\n"
                                        "  e.OutputToDirectory := '%1';\n"
                                        "  e.SetCurrentInvoice(%2, False);\n"
                                        "  e.DoExport;\n"
                                        "  e.Free;\n"
                                        "end.\n")
                             .arg(dir)
                             .arg(fx.Invoice)));
    f.close();
    TMyFastScript script;
    script.LoadFromFile(file);
    ASSERT_TRUE(script.Compile()) << script.GetErrorString().toStdString();
    script.Execute();
    EXPECT_TRUE(script.ErrorMsg.isEmpty()) << script.GetErrorString().toStdString();
    // File type 4 without a zip leaves naklad.csv in the folder.
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/naklad.csv")));
}

} // namespace

namespace {

// With OST_SHOTS_DIR set, the windows are saved as pictures there (for a look under a display).
TEST_F(ExportInvoiceFormsTest, WindowsRenderWithTheirControls)
{
    TExportNaklToOstForm family(dm);
    TExportNaklTo1CForm accounting(dm);
    family.SetCurrentInvoice(fx.Invoice, false);
    accounting.SetCurrentInvoice(fx.Invoice, false);
    family.EditAddress->setText(QStringLiteral("buyer@example.com"));
    TFormParamsExportInvoices exportParams(dm, fx.Client);
    exportParams.EditVariant->setCurrentIndex(3);
    TFormParamsImportInvoices importParams(dm, fx.Client);
    TFormParamsExportRefusal refusal(dm, fx.Client);
    EXPECT_EQ(family.EditFileType->count(), 6);
    // The accounting window has no list of file types and leaves the pointer null, so code shared
    // by both windows has to test it before use.
    EXPECT_EQ(accounting.EditFileType, nullptr);
    EXPECT_EQ(family.windowTitle(), QStringLiteral("Параметры экспорта файла накладной"));
    const QString dir = qEnvironmentVariable("OST_SHOTS_DIR");
    const QList<std::pair<QWidget*, const char*>> windows = {
        {&family, "export-family"}, {&accounting, "export-accounting"}, {&exportParams, "org-export-params"},
        {&importParams, "org-import-params"}, {&refusal, "org-refusal-params"}};
    for (const auto& [w, name] : windows) {
        w->show();
        // Lets the pending show and layout events run before the picture is taken.
        QCoreApplication::processEvents();
        const QPixmap shot = w->grab();
        EXPECT_FALSE(shot.isNull());
        if (!dir.isEmpty())
            shot.save(dir + QStringLiteral("/x56c-") + QLatin1String(name) + QStringLiteral(".png"));
        w->hide();
    }
}

} // namespace

namespace {

// Settings are kept on two levels. A new window starts with those last used by anyone, and
// choosing an invoice then replaces them with the ones kept for its counterparty.
TEST_F(ExportInvoiceFormsTest, SettingsSurviveTheWindowGlobalAndPerCounterparty)
{
    {
        // The window is destroyed at the end of the block, so the next one can get these values
        // only from what was saved.
        TExportNaklToOstForm w(dm);
        w.SetCurrentInvoice(fx.Invoice, false);
        w.EditAddress->setText(QStringLiteral("client@example.com"));
        w.EditDir->setText(QStringLiteral("/srv/out"));
        w.EditBody->setPlainText(QStringLiteral("строка 1\nстрока 2"));
        w.EditFileType->setCurrentIndex(4);
        w.SetOutputVariant(2);
    }
    TExportNaklToOstForm again(dm);
    // Checked before an invoice is chosen, so these values come from the global settings.
    EXPECT_EQ(again.OutputVariant(), 2);
    EXPECT_EQ(again.EditFileType->currentIndex(), 4);
    // This text must not survive: the second invoice has the same counterparty, so its stored
    // address takes over.
    again.EditAddress->setText(QStringLiteral("kept only without the counterparty's own"));
    again.SetCurrentInvoice(second, false);   // same counterparty
    EXPECT_EQ(again.EditAddress->text(), QStringLiteral("client@example.com"));
    EXPECT_EQ(again.EditDir->text(), QStringLiteral("/srv/out"));
    EXPECT_EQ(again.EditBody->toPlainText(), QStringLiteral("строка 1\nстрока 2"));
    EXPECT_EQ(again.EditFileType->currentIndex(), 4);
    // Another counterparty without settings of its own: no address.
    const qint64 other = Ins(base.db(), QStringLiteral("insert into out_invoices (number_doc, date_doc, id_orgs) "
                                                       "values ('9', '2024-03-05', %1)").arg(fx.Consignee));
    again.SetCurrentInvoice(other, false);
    // The address on screen belonged to the previous counterparty and must be cleared, otherwise
    // the invoice could go to the wrong recipient.
    EXPECT_EQ(again.EditAddress->text(), QString());
    // This invoice has no consignee, so the subject ends after the date.
    EXPECT_EQ(again.EditTheme->text(), QStringLiteral("Накладная 9 от 05.03.2024"));
}

} // namespace
