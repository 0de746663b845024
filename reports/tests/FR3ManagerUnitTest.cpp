/*
 * Drives TFR3Manager from template to result: exporting to a file, previewing in a window, saving
 * from the designer, and building the variables and dataset links a template refers to. A shared
 * fixture owns the tables and the variable list, and its helper hands their addresses to a manager
 * created inside each test. Calls that open dialogs or windows block until these close, so the
 * scripted answers and polling timers must be set up before the call. Results are then read back
 * from outside the manager: the text of the PDF, the bytes in the store, the messages shown and
 * the counts kept by the event handlers.
 */
#include "reports/FR3ManagerUnit.h"

#include "core/TStringList.h"
#include "core/kmVariants.h"
#include "gui/SDIChildMaximizeHelperUnit.h"
#include "gui/kmControls.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/FR3Template.h"
#include "platform/report/QRExport.h"
#include "platform/report/QRPages.h"
#include "platform/report/tests/ReportTestSupport.h"
#include "platform/script/fsScript.h"
#include "reports/FrxComponentsUnit.h"
#include "reports/RepoDialogsUnit.h"
#include "reports/RepoEditPreviewUnit.h"
#include "reports/tests/ReportsTestSupport.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <optional>

namespace {

// A file that cannot be opened yields an empty array and no failure here, so a missing fixture
// shows up only in the later expectations of the test.
QByteArray fixture(const QString& Name)
{
    QFile f(QStringLiteral(OST_TEST_DATA_DIR "/") + Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The goods of the fixture report, its notes and the stores shown through an extra link.
struct GoodsData
{
    TClientDataSet Goods, Notes, Stores;
    GoodsData()
    {
        Goods.FieldDefs().Add(TFieldDef(QStringLiteral("NAME"), ftString, 40));
        Goods.FieldDefs().Add(TFieldDef(QStringLiteral("PRICE"), ftFloat));
        Goods.CreateDataSet();
        // The three prices add up to 10.5 + 20 + 30 = 60.5, the total the export test looks for;
        // change them together.
        Goods.AppendRecord({QStringLiteral("Молоко"), 10.5});
        Goods.AppendRecord({QStringLiteral("Хлеб"), 20});
        Goods.AppendRecord({QStringLiteral("Сыр"), 30});
        Notes.FieldDefs().Add(TFieldDef(QStringLiteral("NOTE"), ftString, 40));
        Notes.CreateDataSet();
        // A single note, which the report repeats under each of the three goods, hence the count
        // of 3 in the export test.
        Notes.AppendRecord({QStringLiteral("хрупкое")});
        // The link made by AddDataset is named after the object, here frds_Stores, so a dataset
        // without a name would not be found under that link.
        Stores.setObjectName(QStringLiteral("Stores"));
        Stores.FieldDefs().Add(TFieldDef(QStringLiteral("STORE"), ftString, 40));
        Stores.CreateDataSet();
        Stores.AppendRecord({QStringLiteral("Центральный")});
    }
};

// The fixture's dialog page: presses the combo's button, then confirms.
TDialogAnswers::Step pressComboAndConfirm(QString* ComboText)
{
    // The step runs later, inside the blocking report call, and holds only the pointer, so the
    // caller's string must outlive the answers. It returns 1 to confirm and 2 to cancel; a dialog
    // without the combo is cancelled instead of being dereferenced.
    return [ComboText](QDialog* d) {
        auto* combo = d->findChild<TfrxJvComboEdit*>(QStringLiteral("Combo1"));
        if (!combo)
            return 2;
        // The text is read after the click because the report's script changes it in the button's
        // handler.
        combo->Button()->click();
        *ComboText = combo->text();
        return 1;
    };
}

// Holds the data that managers refer to by raw pointer. Each manager is a local of a test body, so
// it is gone before these members are destroyed; a manager kept as a member would have to be
// declared after them.
class FR3ManagerTest : public ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        vars.Add(QStringLiteral("VARNAME=Иванов"));
        // The value comes from the attached object and not from the blank after the equals sign:
        // this entry becomes 5, not a space.
        vars.AddObject(QStringLiteral("VARNUM= "), QVariant::fromValue(TVarListObject(5)));
        // Text already wrapped in single quotes is taken as a finished literal and must not be
        // quoted again, whereas the next entry has a quote inside and needs it doubled.
        vars.AddObject(QStringLiteral("VARQUOTED= "), QVariant::fromValue(TVarListObject(QStringLiteral("'в кавычках'"))));
        vars.AddObject(QStringLiteral("VAROBRIEN= "), QVariant::fromValue(TVarListObject(QStringLiteral("O'Brien"))));
    }
    // A manager of the fixture report with the data and variables above.
    void setUp(TFR3Manager& Fr)
    {
        // Equals the part before the bracket in the template names, as in Goods[Plain].FR3.
        Fr.GroupName = QStringLiteral("Goods");
        Fr.DataSet = &data.Goods;
        Fr.SubDataSet = &data.Notes;
        Fr.VarList = &vars;
        Fr.AddDataset(&data.Stores);
        Fr.ManagerDM()->FIBComponents->Database = &db();
    }

    GoodsData data;
    TStringList vars;
};

} // namespace

// Runs one report from three places, a plain file, a packed file and a packed store entry, and
// expects the same text from each. This shows that neither where the template lives nor whether it
// is packed affects the output.
TEST_F(FR3ManagerTest, TemplatesOnDiskPackedAndInTheStoreExportToPdf)
{
    const QString local = m_dir.path() + QStringLiteral("/tpl/");
    QDir().mkpath(local);
    // Saved with a lower-case extension but requested below as .FR3, so on a case-sensitive file
    // system the lookup has to ignore case.
    QFile(QStringLiteral(OST_TEST_DATA_DIR "/FR3Goods.fr3")).copy(local + QStringLiteral("Goods[Plain].fr3"));
    QFile(QStringLiteral(OST_TEST_DATA_DIR "/FR3GoodsPacked.fr3")).copy(local + QStringLiteral("Goods[Packed].FR3"));
    store.Put(QStringLiteral("RepoEdit\\Goods[Stored].FR3"), fixture(QStringLiteral("FR3GoodsPacked.fr3")));
    const QStringList sources{local + QStringLiteral("Goods[Plain].FR3"), local + QStringLiteral("Goods[Packed].FR3"),
                              QStringLiteral("RepoEdit\\Goods[Stored].FR3")};
    for (const QString& source : sources) {
        SCOPED_TRACE(source.toStdString());
        // A fresh manager for each source, so the script's click counter and the event counts
        // cannot carry over from the previous round.
        TFR3Manager fr;
        setUp(fr);
        int needData = 0, afterReport = 0;
        // Adds 1 only if the sender is the manager itself, so an event raised on behalf of an
        // inner object would leave the count at 0.
        fr.OnNeedData = [&](QObject* Sender) { needData += Sender == &fr; };
        fr.AfterReport = [&](QObject* Sender) { afterReport += Sender == &fr; };
        QString comboText;
        TDialogAnswers answers;
        answers.Steps << pressComboAndConfirm(&comboText);
        const QString pdf = m_dir.path() + QStringLiteral("/out.pdf");
        // Each round writes to the same path; without the removal, a round that wrote nothing
        // could pass on the previous round's file.
        QFile::remove(pdf);
        fr.ExportReport(source, pdf);

        EXPECT_EQ(answers.Shown, 1);
        EXPECT_EQ(comboText, QStringLiteral("Выбрано скриптом"));
        // The report and its script are still alive after the export, so the variable changed by
        // the button handler can be read here.
        EXPECT_EQ(fr.Report()->Script()->GetVariable(QStringLiteral("Clicks")).toInt(), 1);
        EXPECT_EQ(needData, 1);
        EXPECT_EQ(afterReport, 1);
        // Decimals as the workstation writes them.
        const QString text = Simplified(PdfPages(pdf).join(u'\n')).replace(u',', u'.');
        for (const QString& expected :
             {QStringLiteral("Остатки товаров"), QStringLiteral("Кладовщик: Иванов; дней 5; в кавычках; O'Brien; записей в базе 1"),
              QStringLiteral("Молоко 10.5"), QStringLiteral("Хлеб 20"), QStringLiteral("Сыр 30"),
              QStringLiteral("примечание хрупкое"), QStringLiteral("Итого: 60.5"), QStringLiteral("Склад Центральный")})
            EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
        // One note times three goods gives 3, so the notes have to be read from the start again
        // for each row.
        EXPECT_EQ(text.count(QStringLiteral("примечание хрупкое")), 3);
    }
}

// Checks how list entries turn into report expressions: numbers stay bare, text becomes a quoted
// literal. The quotes matter because the report evaluates the value, and an unquoted name would be
// read as an identifier.
TEST_F(FR3ManagerTest, VariablesBecomeExpressionsWithTheirQuotesDoubled)
{
    vars.Add(QStringLiteral("VARPLAIN=O'Brien"));
    // No equals sign at all: the variable still exists, with the empty literal '' as its
    // expression.
    vars.Add(QStringLiteral("VAREMPTY"));
    // An entry with an empty name must be dropped, which the check on VariableNames confirms.
    vars.Add(QStringLiteral("=skipped"));
    vars.AddObject(QStringLiteral("VARFLOAT= "), QVariant::fromValue(TVarListObject(2.5)));
    TFR3Manager fr;
    fr.VarList = &vars;
    // No such template exists; the variables are set up by the initialization all the same, so
    // none is needed here.
    fr.InitReport(m_dir.path() + u'/', QStringLiteral("Missing"));
    TfrxReport* report = fr.Report();
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("VARNAME"), QStringLiteral("'Иванов'")},
        {QStringLiteral("VARNUM"), QStringLiteral("5")},
        {QStringLiteral("VARQUOTED"), QStringLiteral("'в кавычках'")},
        {QStringLiteral("VAROBRIEN"), QStringLiteral("'O''Brien'")},
        {QStringLiteral("VARPLAIN"), QStringLiteral("'O''Brien'")},
        {QStringLiteral("VAREMPTY"), QStringLiteral("''")},
        {QStringLiteral("VARFLOAT"), QStringLiteral("2.5")},
    };
    for (const auto& [name, expression] : cases)
        EXPECT_EQ(report->Variable(name), expression) << name.toStdString();
    EXPECT_FALSE(report->VariableNames().contains(QString()));
    // Closes the circle: O'Brien is stored as 'O''Brien', and evaluating that gives O'Brien again.
    EXPECT_EQ(report->Calc(QStringLiteral("VAROBRIEN")).toString(), QStringLiteral("O'Brien"));
}

// With neither DataSet nor SubDataSet assigned, both links must still point at something, so that
// a template naming them can be prepared. They share the manager's own dataset, whose only field
// is id.
TEST_F(FR3ManagerTest, MissingDataSetsShowTheLocalOneFieldDataset)
{
    TFR3Manager fr;
    fr.InitReport(m_dir.path() + u'/', QStringLiteral("Missing"));
    TfrxDataset* frDS = fr.Report()->FindEnabledDataset(QStringLiteral("frDS"));
    ASSERT_TRUE(frDS);
    EXPECT_EQ(frDS->DataSet, fr.MyLocalDataset);
    EXPECT_EQ(fr.MyLocalDataset->FieldNames(), QStringList{QStringLiteral("id")});
    EXPECT_EQ(fr.Report()->FindEnabledDataset(QStringLiteral("frSubDetailDS"))->DataSet, fr.MyLocalDataset);
    // The user dataset joins only with its value event.
    EXPECT_FALSE(fr.Report()->FindDataset(QStringLiteral("frUserDS")));
    // The handler gets the bare field name even where the template writes it in quotes; any name
    // but STORE gets a null value.
    fr.ManagerDM()->frUserDS->OnGetValue = [](const QString& Name, QVariant& Value) {
        Value = Name == u"STORE" ? QVariant(QStringLiteral("Склад №1")) : QVariant();
    };
    // The event is looked at during initialization, so setting it alone does not add the dataset;
    // InitReport has to run again.
    fr.InitReport(m_dir.path() + u'/', QStringLiteral("Missing"));
    EXPECT_TRUE(fr.Report()->FindDataset(QStringLiteral("frUserDS")));
    // Three expressions parted by slashes: the known user field, an unknown one, and the local id.
    // The last two print as nothing, so the line reads "Склад №1//".
    fr.Report()->LoadFromBytes(QByteArrayLiteral(R"(<TfrxReport><Page Class="TfrxReportPage" Name="P">
 <Object Class="TfrxReportTitle" Name="T" Height="20"><Object Class="TfrxMemoView" Name="M" Width="400" Height="18" Text="[frUserDS.STORE]/[frUserDS.&quot;OTHER&quot;]/[frDS.id]"/></Object>
</Page></TfrxReport>)"));
    ASSERT_TRUE(fr.Report()->PrepareReport());
    const QString pdf = m_dir.path() + QStringLiteral("/user.pdf");
    ASSERT_TRUE(fr.Report()->PreparedPages()->ExportToPDF(pdf));
    EXPECT_TRUE(Simplified(PdfPages(pdf).join(u'\n')).contains(QStringLiteral("Склад №1//"))) << PdfPages(pdf).join(u'\n').toStdString();
}

// A second call with the same dataset has to find the existing link, or the report would hold two
// datasets under one name.
TEST_F(FR3ManagerTest, AddDatasetTwiceMakesOneLink)
{
    TFR3Manager fr;
    fr.AddDataset(&data.Stores);
    fr.AddDataset(&data.Stores);
    QStringList links;
    for (TfrxDataset* l : fr.ManagerDM()->findChildren<TfrxDataset*>(Qt::FindDirectChildrenOnly))
        links << l->UserName;
    EXPECT_EQ(links.count(QStringLiteral("frds_Stores")), 1);
    // The one link just made plus three that the data module has from the start; a new dataset
    // component placed directly on the module changes this number.
    EXPECT_EQ(links.size(), 4);
}

// The extension is accepted with or without its dot and in either case, so ".Pdf" finds the PDF
// filter. An unknown one gives an empty name, and the export then has to refuse by throwing.
TEST_F(FR3ManagerTest, ExportFiltersByExtension)
{
    const QString tpl = m_dir.path() + QStringLiteral("/Goods[Plain].FR3");
    QFile::copy(QStringLiteral(OST_TEST_DATA_DIR "/FR3Goods.fr3"), tpl);
    struct Case
    {
        QString Ext, Filter;
    };
    for (const Case& c : {Case{QStringLiteral("pptx"), QStringLiteral("frxPPTXExport1")},
                          Case{QStringLiteral(".Pdf"), QStringLiteral("frxPDFExport1")},
                          Case{QStringLiteral("htm"), QStringLiteral("frxHTMLExport1")},
                          Case{QStringLiteral("jpeg"), QStringLiteral("frJPEGExport1")},
                          Case{QStringLiteral("abc"), QString()}})
        EXPECT_EQ(TFR3Manager::GetFilterByExt(c.Ext), c.Filter) << c.Ext.toStdString();
    // The extension and the engine's format name can differ: ODF maps to ODT.
    EXPECT_EQ(TFR3Manager::ExportFormatOfExt(QStringLiteral("ODF")), QStringLiteral("ODT"));

    // A format the engine writes goes through its filter (PPTX once the engine has its writer).
    if (QRExportSupported(QStringLiteral("PPTX"))) {
        TFR3Manager fr;
        setUp(fr);
        QString comboText;
        TDialogAnswers answers;
        answers.Steps << pressComboAndConfirm(&comboText);
        fr.ExportReport(tpl, m_dir.path() + QStringLiteral("/out.pptx"));
        // QFileInfo reports size 0 for a missing file too, so this covers both a file not written
        // and an empty one.
        EXPECT_GT(QFileInfo(m_dir.path() + QStringLiteral("/out.pptx")).size(), 0);
    }

    // No filter: nothing is asked and nothing written.
    for (const QString& name : {QStringLiteral("/out.abc")}) {
        TFR3Manager fr;
        setUp(fr);
        // No steps are queued; the object is here to count dialogs, and the count of 0 below shows
        // that the refusal comes before the report's dialog page.
        TDialogAnswers answers;
        try {
            fr.ExportReport(tpl, m_dir.path() + name);
            ADD_FAILURE() << "exported " << name.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(ExceptionMessage(e), QStringLiteral("Не найдено фильтров, связанных с таким типом файлов"));
        }
        EXPECT_EQ(answers.Shown, 0);
        EXPECT_FALSE(QFile::exists(m_dir.path() + name));
    }
}

// The filter number counts from 1, as 3 gives PDF. An extension already typed wins over the
// filter, and a number past the last filter, 15 here, leaves the name as it is.
TEST_F(FR3ManagerTest, ExportDialogNameWithoutExtensionTakesTheSelectedFilters)
{
    EXPECT_EQ(TFR3Manager::ExportNameWithExt(QStringLiteral("/t/out"), 3), QStringLiteral("/t/out.PDF"));
    EXPECT_EQ(TFR3Manager::ExportNameWithExt(QStringLiteral("/t/out"), 9), QStringLiteral("/t/out.HTML"));
    EXPECT_EQ(TFR3Manager::ExportNameWithExt(QStringLiteral("/t/out"), 14), QStringLiteral("/t/out.JPEG"));
    EXPECT_EQ(TFR3Manager::ExportNameWithExt(QStringLiteral("/t/out.txt"), 3), QStringLiteral("/t/out.txt"));
    EXPECT_EQ(TFR3Manager::ExportNameWithExt(QStringLiteral("/t/out"), 15), QStringLiteral("/t/out"));

    const QString tpl = m_dir.path() + QStringLiteral("/Goods[Plain].FR3");
    QFile::copy(QStringLiteral(OST_TEST_DATA_DIR "/FR3Goods.fr3"), tpl);
    const QString target = m_dir.path() + QStringLiteral("/chosen");
    // The cancelled round must come first: both use the same target, and a file left by the
    // accepted round would fail the check that nothing was written.
    for (bool cancel : {true, false}) {
        TFR3Manager fr;
        setUp(fr);
        QString title, comboText;
        TDialogAnswers answers;
        answers.Steps << [&](QDialog* d) {
            auto* files = qobject_cast<QFileDialog*>(d);
            if (!files)
                return 2;
            title = files->windowTitle();
            files->selectFile(target);
            // Position 2 in this zero-based list is filter number 3, the PDF one, which is why the
            // name chosen without an extension ends in .PDF.
            files->selectNameFilter(files->nameFilters().at(2));
            return cancel ? 2 : 1;
        };
        answers.Steps << pressComboAndConfirm(&comboText);
        // The empty target name is what makes the manager ask for a file.
        fr.ExportReport(tpl, QString());
        EXPECT_EQ(title, QStringLiteral("Укажите файл для экспорта"));
        EXPECT_EQ(QFile::exists(target + QStringLiteral(".PDF")), !cancel);
    }
    EXPECT_TRUE(Simplified(PdfPages(target + QStringLiteral(".PDF")).join(u'\n')).contains(QStringLiteral("Сыр 30")));
}

TEST_F(FR3ManagerTest, DesignerSavesANewReportIntoTheStore)
{
    TFR3Manager fr;
    fr.GroupName = QStringLiteral("Goods");
    fr.AdvancedName = QStringLiteral("_2");
    fr.InitReport(QStringLiteral("RepoEdit\\"), QStringLiteral("Goods_2[Нет]"));
    fr.Report()->LoadFromBytes(fixture(QStringLiteral("FR3Goods.fr3")));
    // Without a file name the report counts as new, so the save has to ask for one.
    fr.Report()->FileName.clear();
    TDialogAnswers answers;
    answers.Steps << [](QDialog* d) {
        auto* save = qobject_cast<TSaveDialogForm*>(d);
        // Only spaces: the name must be trimmed before it is tested for being empty.
        if (save)
            save->EditName->setText(QStringLiteral("  "));
        return save ? 1 : 2;
    };
    answers.Steps << [](QDialog*) { return 1; };  // "Не указано имя отчета"
    answers.Steps << [](QDialog* d) {
        auto* save = qobject_cast<TSaveDialogForm*>(d);
        if (!save)
            return 2;
        // The outer spaces must not reach the stored name, which is expected as [Новый].
        save->EditName->setText(QStringLiteral(" Новый "));
        save->CheckUseCompression->setChecked(true);
        return 1;
    };
    EXPECT_TRUE(fr.ManagerDM()->frDesignerSaveReport(fr.Report(), false));
    // Save dialog, warning, save dialog again.
    EXPECT_EQ(answers.Shown, 3);
    const QString name = QStringLiteral("RepoEdit\\Goods_2[Новый].fr3");
    EXPECT_EQ(fr.Report()->FileName, name);
    const QByteArray stored = store.Get(name);
    EXPECT_TRUE(FR3IsCompressed(stored));
    // Reading the title back from the stored bytes shows that the packed template can be unpacked,
    // not just that it carries the mark of compression.
    EXPECT_EQ(ReadFR3(stored).Prop(QStringLiteral("Title")), QStringLiteral("Остатки"));

    // Cancelled: nothing saved.
    TDialogAnswers cancel;
    // With no steps queued the dialog is cancelled, and the save has to report that as false.
    EXPECT_FALSE(fr.ManagerDM()->frDesignerSaveReport(fr.Report(), true));
}

// PreviewReport returns only once the window is closed, so a timer has to inspect and close it
// from within the event loop that runs meanwhile. Without the timer the test would hang.
TEST_F(FR3ManagerTest, PreviewShowsThePagesAndWaitsForTheWindow)
{
    const QString tpl = m_dir.path() + QStringLiteral("/Goods[Plain].FR3");
    QFile::copy(QStringLiteral(OST_TEST_DATA_DIR "/FR3Goods.fr3"), tpl);
    TFR3Manager fr;
    setUp(fr);
    int afterReport = 0;
    fr.AfterReport = [&](QObject*) { ++afterReport; };
    QString comboText;
    TDialogAnswers answers;
    answers.Steps << pressComboAndConfirm(&comboText);
    // Starting at -1 tells "no preview was seen" apart from a preview with 0 pages.
    int pages = -1, reportsBeforeClose = -1;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (TRepoEditPreview* p = FirstPreviewForm(); p && p->isVisible()) {
            pages = p->QRPrinter()->Count();
            // Taken before closing: 0 here and 1 after the call prove that AfterReport waits for
            // the window to close.
            reportsBeforeClose = afterReport;
            p->close();
        }
    });
    closer.start();
    fr.PreviewReport(tpl);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(reportsBeforeClose, 0);
    EXPECT_EQ(afterReport, 1);

    // A cancelled dialog page shows no preview.
    TDialogAnswers cancel;
    // The timer is still running and would overwrite this if a preview appeared, so -1 at the end
    // means that none did.
    pages = -1;
    fr.PreviewReport(tpl);
    EXPECT_EQ(cancel.Shown, 1);
    EXPECT_EQ(pages, -1);
}

// A long report (a page for each of 5,000 goods) stopped by the wait window's button: no preview,
// the stop notice once, and no page made after the one being made at the press.
TEST_F(FR3ManagerTest, TheWaitWindowsStopEndsALongReport)
{
    const QString tpl = m_dir.path() + QStringLiteral("/Long[Plain].FR3");
    {
        // The inner block closes the file, so its contents are on disk before the manager reads
        // the template.
        QFile f(tpl);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The page is 50 mm high with 5 mm margins, leaving 40 mm. A band of 120 units at 96 per
        // inch takes about 32 mm, so a second one does not fit and each row gets its own page.
        f.write(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="1">
 <Datasets><Link Name="frDS"/></Datasets>
 <Page Class="TfrxReportPage" Name="Page1" PaperWidth="100" PaperHeight="50" LeftMargin="5" TopMargin="5" RightMargin="5" BottomMargin="5">
  <Object Class="TfrxMasterData" Name="Master1" Height="120" DataSet="frDS">
   <Object Class="TfrxMemoView" Name="NameMemo" Left="0" Top="0" Width="300" Height="18" Text="[frDS.&quot;NAME&quot;]"/>
  </Object>
 </Page>
</TfrxReport>
)");
    }
    // Declared before the manager, which keeps its address, so that it is destroyed after it.
    TClientDataSet goods;
    goods.FieldDefs().Add(TFieldDef(QStringLiteral("NAME"), ftString, 40));
    goods.CreateDataSet();
    for (int i = 0; i < 5000; ++i)
        goods.AppendRecord({QStringLiteral("Товар %1").arg(i + 1)});
    TFR3Manager fr;
    fr.GroupName = QStringLiteral("Long");
    fr.DataSet = &goods;
    fr.ManagerDM()->FIBComponents->Database = &db();
    int afterReport = 0;
    fr.AfterReport = [&](QObject*) { ++afterReport; };
    // Has to exist before PreviewReport, which blocks until the report ends. Its callback reads
    // the pages through the manager, so it must also be destroyed first, as the order of
    // declaration ensures.
    TReportWaitStopper stopper([&] { return fr.Report()->PreparedPages()->Count(); }, 3);
    fr.PreviewReport(tpl);
    EXPECT_EQ(stopper.Presses, 1);
    EXPECT_EQ(FirstPreviewForm(), nullptr);
    // A stopped report does not count as finished, so the event must not fire.
    EXPECT_EQ(afterReport, 0);
    const int made = fr.Report()->PreparedPages()->Count();
    EXPECT_GE(made, stopper.PagesAtPress);
    // The page in progress at the press may still be completed: with 10 pages at the press, 10 or
    // 11 are accepted.
    EXPECT_LE(made, stopper.PagesAtPress + 1);
    EXPECT_EQ(messages().count(QStringLiteral("Остановлено пользователем")), 1) << messages().join(u'\n').toStdString();
    EXPECT_TRUE(WaitWindows().isEmpty());
}

// Opens the preview in four settings: no main window, an ordinary one, an MDI one, and an MDI one
// with a maximized child. In each, the report's own script ends the report while the preview is
// open, which must close the window and let PreviewReport return.
TEST_F(FR3ManagerTest, PreviewFollowsTheMainWindowAndClosesWithTheReport)
{
    const QString tpl = m_dir.path() + QStringLiteral("/Goods[Close].FR3");
    QFile f(tpl);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(<TfrxReport><Script Language="PascalScript"><![CDATA[
procedure CloseIt(Sender: TObject);
begin
  Report.CloseReport;
end;

begin
end.]]></Script><Page Class="TfrxReportPage" Name="P">
 <Object Class="TfrxReportTitle" Name="T" Height="20"><Object Class="TfrxMemoView" Name="M" Width="400" Height="18" Text="Итого"/></Object>
</Page></TfrxReport>)");
    // Flushes the template to disk; the manager opens the file by name while this object still
    // exists.
    f.close();

    enum class Main { None, Window, Mdi, MdiMaximized };
    for (const Main kind : {Main::None, Main::Window, Main::Mdi, Main::MdiMaximized}) {
        SCOPED_TRACE(int(kind));
        // Optional, so that the first round has no main window at all. It is rebuilt each round
        // and outlives the manager declared after it.
        std::optional<MainFormStandIn> main;
        if (kind != Main::None)
            main.emplace(kind == Main::Mdi || kind == Main::MdiMaximized);
        // Becomes null if the form is destroyed elsewhere, so the delete at the end of the round
        // never hits a dead object.
        QPointer<TForm> other;
        if (kind == Main::MdiMaximized) {
            other = new TForm;
            other->SetFormStyle(fsMDIChild);
            other->show();
            // A new preview is expected to take over the maximized state of this child.
            other->SetWindowState(wsMaximized);
        }
        TFR3Manager fr;
        int afterReport = 0;
        fr.AfterReport = [&](QObject*) { ++afterReport; };
        bool seen = false, mdiChild = false, helper = false;
        TWindowState state = wsNormal;
        QRect bounds, expected;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            TRepoEditPreview* p = FirstPreviewForm();
            // The checks are made once: further ticks, including those while the window is
            // closing, must not run the script again.
            if (seen || !p || !p->isVisible())
                return;
            seen = true;
            mdiChild = p->SubWindow() != nullptr;
            helper = p->findChild<TSDIChildMaximizeHelper*>() != nullptr;
            state = p->WindowState();
            bounds = p->Frame()->geometry();
            // Measured while the preview is open, since the size depends on the main window of
            // this round. A client area of 800 by 600 would give 795 by 595.
            expected = QRect(0, 0, GetMDIClientWidth() - 5, GetMDIClientHeight() - 5);
            // The report's script ends the report, and its preview goes with it.
            fr.Report()->RunScriptProcedure(QStringLiteral("CloseIt"), nullptr);
        });
        closer.start();
        fr.PreviewReport(tpl);
        ASSERT_TRUE(seen);
        EXPECT_TRUE(fr.Report()->Terminated());
        // Unlike a stop from the wait window, closing through the script after the preview has
        // opened still raises the event.
        EXPECT_EQ(afterReport, 1);
        const bool mdi = kind == Main::Mdi || kind == Main::MdiMaximized;
        EXPECT_EQ(mdiChild, mdi);
        EXPECT_EQ(helper, !mdi);
        // Only an MDI child without a maximized neighbour opens at normal size, so only then are
        // its bounds compared.
        EXPECT_EQ(state, kind == Main::Mdi ? wsNormal : wsMaximized);
        if (kind == Main::Mdi)
            EXPECT_EQ(bounds, expected);
        delete other.data();
    }
}

TEST_F(FR3ManagerTest, DesignWithoutADesignerWarns)
{
    TFR3Manager fr;
    fr.DesignReport(m_dir.path() + QStringLiteral("/Goods[Нет].FR3"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Редактор отчетов FastReport пока недоступен")});
    // Removes the first warning, so that the single notice expected below belongs to the second
    // call.
    CloseHints();

    // A template that cannot be read: the error notice and no designer, which would save an empty
    // template over it.
    QFile encrypted(m_dir.path() + QStringLiteral("/Goods[Тайный].FR3"));
    ASSERT_TRUE(encrypted.open(QIODevice::WriteOnly));
    encrypted.write("<TfrxReport Encrypted=\"1\"/>");
    encrypted.close();
    fr.DesignReport(encrypted.fileName());
    const QStringList shown = notices();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.contains(QStringLiteral("Ошибка при инициализации отчета|Шаблон отчета зашифрован: зашифрованные "
                                              "шаблоны не поддерживаются")))
        << shown.join(u'\n').toStdString();
}

// The first check holds only while nothing else in the process has registered a runner for this
// type, so a registration with static lifetime linked into the tests would break it.
TEST_F(FR3ManagerTest, ManagerRunsFastReportVariantsThroughTheRunner)
{
    EXPECT_EQ(ReportRunner(TReportTypes::rtFR), nullptr);
    const TFR3RunnerRegistration registration;
    EXPECT_NE(ReportRunner(TReportTypes::rtFR), nullptr);
}
