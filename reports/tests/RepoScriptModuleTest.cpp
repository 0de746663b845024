/*
 * Drives report code from script text: a test registers C++ objects with the engine under script
 * names, runs a short program against them, then checks the C++ side or the script's global
 * variables. The fixture supplies the engine and, through its base, a temporary folder, a file
 * store and a database whose file table is emptied first. Objects must be added before the run,
 * because the text is compiled there. Dialogs and previews would block a test, so answerers and a
 * polling timer are set up before the call that opens them.
 */
#include "reports/RepoScriptModule.h"

#include "datamodule/DBMainUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/FrxReport.h"
#include "platform/report/QRPages.h"
#include "platform/script/fsScript.h"
#include "platform/report/tests/ReportTestSupport.h"
#include "reports/FR3ManagerUnit.h"
#include "reports/RepoEditPreviewUnit.h"
#include "reports/ReportsRegistration.h"
#include "reports/tests/ReportsTestSupport.h"
#include "scripting/FastScriptUnit.h"

#include <QFileDialog>
#include <QTimer>

namespace {

class RepoScriptModuleTest : public ReportsTest
{
protected:
    static void SetUpTestSuite()
    {
        // This static function hides the base's one of the same name, so the base setup runs only
        // because it is called here.
        ReportsTest::SetUpTestSuite();
        RegisterReports();
    }
    // Runs the script text; the engine's error message, "" when it ran.
    QString run(const QString& Text)
    {
        // The engine outlives the call: objects added earlier stay known to later texts, and the
        // script's global variables can be read with GetVariable after the run.
        script.Lines = Text.split(u'\n');
        // A text that fails to compile is never executed, so the message returned here is the
        // compiler's and no statement has taken effect.
        if (!script.Compile())
            return script.ErrorMsg;
        script.Execute();
        return script.ErrorMsg;
    }
    // GoogleTest builds a new fixture for each test, so names registered in one test are unknown
    // in the next.
    TMyFastScript script;
};

// Closes the preview when it has shown its pages; the number of pages it showed.
struct PreviewCloser
{
    // -1 means that no visible preview was met; 0 means that one was met but had no QRPrinter.
    int Pages = -1;
    QTimer Timer;
    PreviewCloser()
    {
        // Polling works from inside the blocking preview call, since the timer fires whenever an
        // event loop runs on this thread.
        Timer.setInterval(20);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            if (TRepoEditPreview* p = FirstPreviewForm(); p && p->isVisible()) {
                // The count is taken before close(), while the form and its pages are still there
                // to ask.
                Pages = p->QRPrinter() ? p->QRPrinter()->Count() : 0;
                p->close();
            }
        });
        Timer.start();
    }
};

// Position of the first registered module with this class name, or -1 when there is none.
int moduleIndex(const QString& Name)
{
    const QList<TfsRTTIModuleEntry> modules = fsRTTIModules();
    for (int i = 0; i < modules.size(); ++i)
        if (modules[i].ClassName == Name)
            return i;
    return -1;
}

} // namespace

TEST_F(RepoScriptModuleTest, ReportClassesComeBeforeTheModulesThatExtendThem)
{
    const int classes = moduleIndex(QStringLiteral("TfrxReportClasses"));
    // Without this check a missing module would pass: -1 is less than any found index. With it, a
    // missing extending module fails below, as its -1 is not greater than classes.
    ASSERT_GE(classes, 0);
    EXPECT_LT(classes, moduleIndex(QStringLiteral("TCallMethodAddToSTD")));
    EXPECT_LT(classes, moduleIndex(QStringLiteral("TCallMethodRTTIADV")));
    for (const char* name : {"TfrxReport", "TFRXFIBDATABASE", "TQuickRep", "TRepoManager"})
        EXPECT_TRUE(script.FindClass(QString::fromLatin1(name))) << name;
    TfsClassVariable* db = script.FindClass(QStringLiteral("TFRXFIBDATABASE"));
    // Stops the test here on null, because the next line dereferences db.
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->FindMember(QStringLiteral("LIBRARYNAME")));

    TFRXFIBDATABASE connection;
    script.AddObject(QStringLiteral("DB"), &connection);
    EXPECT_EQ(run(QStringLiteral("begin DB.LibraryName := 'fbclient.so'; end.")), QString());
    EXPECT_EQ(connection.LibraryName, QStringLiteral("fbclient.so"));
}

TEST_F(RepoScriptModuleTest, ScriptsDriveTheReportManager)
{
    TRepoManager manager;
    script.AddObject(QStringLiteral("RM"), &manager);
    // GroupName is set before GetReportFileName is called, as the resulting name starts with it. L
    // is freed by the script itself; the manager's list has to survive that.
    const QString error = run(QStringLiteral(R"(var L: TStringList;
begin
  RM.GroupName := 'Goods';
  RM.CurrentReportType := rtFR;
  L := TStringList.Create;
  L.Add('A=1');
  RM.VarList := L;
  L.Add('B=2');
  RM.SetVariable('VARX', 5);
  RM.VarList.Add('C=3');
  RM.ExportFileName := RM.GetReportFileName(rtFR, 'V', false);
  L.Free;
end.)"));
    ASSERT_EQ(error, QString());
    EXPECT_EQ(manager.GroupName, QStringLiteral("Goods"));
    EXPECT_EQ(manager.CurrentReportType, TReportTypes::rtFR);
    // The script's own list was copied: its B=2 stays out; the manager's list takes C=3.
    ASSERT_EQ(manager.VarList().Count(), 3);
    EXPECT_EQ(manager.VarList()[0], QStringLiteral("A=1"));
    EXPECT_EQ(manager.VarList()[2], QStringLiteral("C=3"));
    EXPECT_EQ(manager.ExportFileName, QStringLiteral("Goods[V].FR3"));
}

TEST_F(RepoScriptModuleTest, ScriptsUseTheReportsDatasetsAndItsDatabase)
{
    // The data module stands behind the report's connection.
    TDM dm(QCoreApplication::instance());
    // Both connections get the same test database file, and get it before Connect opens them.
    dm.UIBDB()->setDatabaseName(database().path());
    dm.FibDB()->setDatabaseName(database().path());
    dm.Connect(false);
    TClientDataSet goods;
    goods.FieldDefs().Add(TFieldDef(QStringLiteral("NAME"), ftString, 20));
    goods.CreateDataSet();
    TFR3Manager fr;
    fr.DataSet = &goods;
    fr.InitReport(QString(), QString());
    TfrxDataset extra;
    extra.UserName = QStringLiteral("frExtra");
    script.AddObject(QStringLiteral("Rep"), fr.Report());
    script.AddObject(QStringLiteral("Extra"), &extra);
    script.AddObject(QStringLiteral("DB"), fr.ManagerDM()->FIBComponents);
    // Extra is first added and then found by its UserName, so the enabling call works on the
    // object that the lookup returned. The value in the brackets fills :N, and the select hands
    // its single value back to Count.
    ASSERT_EQ(run(QStringLiteral(R"(var Count: Variant; Missing, Found: Boolean;
begin
  Missing := Rep.FindDataset('frNone') = nil;
  Found := Rep.FindEnabledDataset('FRDS') <> nil;
  Rep.AddDataset(Extra);
  Rep.AddEnabledDataset(Rep.FindDataset('frExtra'));
  FibExecSQLFRX('insert into db_files (filename) values (:N)', ['Script\frx.txt'], DB);
  Count := FibExecSQLFRX('select count(*) from db_files where filename = :N', ['Script\frx.txt'], DB);
  Rep.closereport;
end.)")),
              QString());
    EXPECT_TRUE(script.GetVariable(QStringLiteral("Missing")).toBool());
    EXPECT_TRUE(script.GetVariable(QStringLiteral("Found")).toBool());
    EXPECT_EQ(fr.Report()->FindEnabledDataset(QStringLiteral("FREXTRA")), &extra);
    // Exactly 1 holds because SetUp deleted the rows of db_files before the test.
    EXPECT_EQ(script.GetVariable(QStringLiteral("Count")).toInt(), 1);
    // Written through a transaction of its own and committed.
    EXPECT_EQ(FIBQueryValue(QStringLiteral("select count(*) from db_files where filename = 'Script\\frx.txt'"), {},
                            &db())
                  .toInt(),
              1);
    EXPECT_TRUE(fr.Report()->Terminated());
    // Without a database the statement is refused, not run elsewhere.
    TFRXFIBDATABASE none;
    script.AddObject(QStringLiteral("NoDB"), &none);
    QString error;
    // The refusal may come back as the engine's message or leave run() as an exception; both end
    // up in error, so the check does not depend on the route.
    try {
        error = run(QStringLiteral("begin FibExecSQLFRX('select 1 from rdb$database', [], NoDB); end."));
    } catch (const Exception& e) {
        error = ExceptionMessage(e);
    }
    EXPECT_TRUE(error.contains(QStringLiteral("Не указана база данных"))) << error.toStdString();
}

TEST_F(RepoScriptModuleTest, ReportTypesDeclaredOnce)
{
    TfsScript own;
    // The enum is declared with other members before the module is built. Afterwards rtFirst must
    // remain and rtXLS must not appear, while fsMDIChild shows that the module still registered
    // its other names.
    own.AddEnum(QStringLiteral("TReportTypes"), QStringLiteral("rtFirst,rtSecond"));
    TCallMethodRepoManager module(&own);
    EXPECT_TRUE(own.Find(QStringLiteral("rtFirst")));
    EXPECT_FALSE(own.Find(QStringLiteral("rtXLS")));
    EXPECT_TRUE(own.Find(QStringLiteral("fsMDIChild")));
}

TEST_F(RepoScriptModuleTest, SavedPreparedReportOpensInThePreview)
{
    TClientDataSet goods;
    goods.FieldDefs().Add(TFieldDef(QStringLiteral("NAME"), ftString, 20));
    goods.CreateDataSet();
    goods.AppendRecord({QStringLiteral("Молоко")});
    TfrxDataset link;
    link.UserName = QStringLiteral("frDS");
    link.DataSet = &goods;
    TfrxReport report;
    report.LoadFromBytes(QByteArrayLiteral(R"(<TfrxReport><Page Class="TfrxReportPage" Name="P">
 <Object Class="TfrxMasterData" Name="M" Height="20"><Object Class="TfrxMemoView" Name="N" Width="200" Height="18" Text="[frDS.NAME]"/></Object>
</Page></TfrxReport>)"));
    // The memo's [frDS.NAME] refers to the dataset by its UserName, so the link has to be enabled
    // before the report is prepared.
    report.AddEnabledDataset(&link);
    ASSERT_TRUE(report.PrepareReport());
    script.AddObject(QStringLiteral("Rep"), &report);

    const QString fp3 = m_dir.path() + QStringLiteral("/ready.fp3");
    // Has to exist before the run: ShowPreviewForm returns only after the preview is closed.
    PreviewCloser closer;
    // SaveFRXReport returns the name it saved under, which goes straight into ShowPreviewForm. One
    // record gives one short band, hence one page.
    ASSERT_EQ(run(QStringLiteral("begin ShowPreviewForm(SaveFRXReport(Rep, '%1')); end.").arg(fp3)), QString());
    EXPECT_TRUE(QFile::exists(fp3));
    EXPECT_EQ(closer.Pages, 1);

    // Asked for: the chosen name gets ".fp3"; a cancelled dialog saves nothing.
    TDialogAnswers answers;
    // Only one step is queued. The first dialog takes it and accepts with 1; the later ones find
    // the list empty and are cancelled with 2.
    answers.Steps << [&](QDialog* d) {
        auto* files = qobject_cast<QFileDialog*>(d);
        if (files)
            files->selectFile(m_dir.path() + QStringLiteral("/asked.txt"));
        return files ? 1 : 2;
    };
    EXPECT_EQ(SaveFRXReport(&report, QString()), m_dir.path() + QStringLiteral("/asked.fp3"));
    EXPECT_TRUE(QFile::exists(m_dir.path() + QStringLiteral("/asked.fp3")));
    EXPECT_EQ(SaveFRXReport(&report, QString()), QString());
    // Clears the 1 left by the first preview, so that -1 at the end proves no further preview
    // appeared.
    closer.Pages = -1;
    ShowPreviewForm(QString());  // cancelled
    // Two dialogs come from the SaveFRXReport calls with an empty name and one from
    // ShowPreviewForm with an empty name.
    EXPECT_EQ(answers.Shown, 3);
    EXPECT_EQ(closer.Pages, -1);
}

TEST_F(RepoScriptModuleTest, UnknownFileKindIsRefused)
{
    QString error;
    try {
        error = run(QStringLiteral("begin ShowPreviewForm('%1/report.txt'); end.").arg(m_dir.path()));
    } catch (const Exception& e) {
        error = ExceptionMessage(e);
    }
    EXPECT_TRUE(error.contains(QStringLiteral("Неизвестный тип отчета"))) << error.toStdString();
}

TEST_F(RepoScriptModuleTest, ScriptExportsAStoredTemplateThroughTheManager)
{
    // Stays in scope for both script runs below, since each calls Execute.
    const TFR3RunnerRegistration runner;
    // The stored name is built from the script's GroupName and CurrentReportName: Goods and Stored
    // give Goods[Stored].FR3.
    store.Put(QStringLiteral("RepoEdit\\Goods[Stored].FR3"), QByteArrayLiteral(R"(<TfrxReport><Page Class="TfrxReportPage" Name="P">
 <Object Class="TfrxReportTitle" Name="T" Height="20"><Object Class="TfrxMemoView" Name="M" Width="400" Height="18" Text="Ответственный: [VARNAME]"/></Object>
</Page></TfrxReport>)"));
    store.Put(QStringLiteral("RepoEdit\\Goods[Query].FR3"), QByteArrayLiteral(R"(<TfrxReport><Datasets><Query Name="Q"><SQL>select 1 from RDB$DATABASE</SQL></Query></Datasets></TfrxReport>)"));
    const QString pdf = m_dir.path() + QStringLiteral("/script.pdf");
    // The script answers the data request with a variable and counts the reports made.
    const QString text = QStringLiteral(R"(var RM: TRepoManager; Done: Integer;

procedure NeedData(Sender: TObject);
begin
  RM.SetVariable('VARNAME', 'Петров');
end;

procedure AfterReport(Sender: TObject);
begin
  Done := Done + 1;
end;

begin
  Done := 0;
  RM := TRepoManager.Create(nil);
  RM.OnNeedData := @NeedData;
  RM.AfterReport := @AfterReport;
  RM.GroupName := 'Goods';
  RM.CurrentReportType := rtFR;
  RM.CurrentReportName := '%1';
  RM.ExportFileName := '%2';
  RM.Execute(5);
  RM.Free;
end.)");
    ASSERT_EQ(run(text.arg(QStringLiteral("Stored"), pdf)), QString());
    EXPECT_TRUE(Simplified(PdfPages(pdf).join(u'\n')).contains(QStringLiteral("Ответственный: Петров")));
    // Checked before the second run, which adds a notice of its own.
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
    EXPECT_EQ(script.GetVariable(QStringLiteral("Done")).toInt(), 1);

    // A query without a database: the manager shows the error, nothing is written.
    ASSERT_EQ(run(text.arg(QStringLiteral("Query"), m_dir.path() + QStringLiteral("/query.pdf"))), QString());
    EXPECT_FALSE(QFile::exists(m_dir.path() + QStringLiteral("/query.pdf")));
    EXPECT_TRUE(messages().contains(QStringLiteral("Ошибка: Нет подключения к базе данных для запросов отчета")))
        << messages().join(u'\n').toStdString();
}
