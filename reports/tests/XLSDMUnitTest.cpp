/*
 * Checks how Excel templates are filled from a master dataset, a detail dataset and a list of
 * variables, from the whole path through TRepoManager down to the shifting of single formula
 * references. The fixture supplies the datasets, a private temporary folder and a private
 * xdg-open, so that the tests can see which files were produced, opened or left behind. Results
 * are examined in three ways: as CSV converted by LibreOffice, as raw XML taken out of the
 * package, and as cells read back through TExcelWorkbook. The expectations rest on one template
 * whose sheet row 4 is the detail row; three records turn it into rows 4 to 6 and push what
 * follows down by two.
 */
#include "reports/XLSDMUnit.h"

#include "core/kmZIPUnit.h"
#include "core/kmVariants.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbTransaction.h"
#include "platform/excel/ExcelWorkbook.h"
#include "platform/excel/OfficeConvert.h"
#include "reports/XLSTemplate.h"
#include "reports/XLSTemplateRefs_p.h"
#include "reports/tests/ReportsTestSupport.h"
#include "services/IniFiles.h"
#include "testkit/ArchiveTestSupport.h"
#include "testkit/PumpUntil.h"

#include <QFileDialog>
#include <QRegularExpression>
#include <xlsxwriter.h>

using archivetest::run;
using archivetest::RunResult;

namespace {

// The template of the tests, written by another program's library: a title merged over four
// columns, master fields, a styled detail row with a formula and a merged note, a total below.
void writeTemplate(const QString& File, const char* DetailName = "<#SubDataSet.NAME>")
{
    lxw_workbook* wb = workbook_new(QFile::encodeName(File).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Отчет");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "0.00");
    format_set_bg_color(money, 0xFFFF00);
    format_set_border(money, LXW_BORDER_THIN);
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd.mm.yyyy");
    // Rows and columns are counted from zero here, while formulas count from one: row 3 in these
    // calls is sheet row 4, hence B4*C4 below.
    worksheet_merge_range(ws, 0, 0, 0, 3, "Накладная № <#Number> от <#Dataset.DOCDATE>", bold);
    worksheet_write_string(ws, 1, 0, "Поставщик:", nullptr);
    worksheet_write_string(ws, 1, 1, "<#Dataset.SUPPLIER>", nullptr);
    const char* headers[] = {"Товар", "Кол-во", "Цена", "Сумма", "Примечание"};
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(ws, 2, lxw_col_t(c), headers[c], bold);
    // The height of 22 is set on the detail row alone, so finding it on rows 4 to 6 of a report
    // shows that it was copied with the row.
    worksheet_set_row(ws, 3, 22, nullptr);
    // The tag is a parameter so that a template naming a field absent from the dataset can be made
    // with the same layout.
    worksheet_write_string(ws, 3, 0, DetailName, nullptr);
    worksheet_write_string(ws, 3, 1, "<#SubDataSet.QTY>", nullptr);
    worksheet_write_string(ws, 3, 2, "<#SubDataSet.PRICE>", money);
    worksheet_write_formula(ws, 3, 3, "=B4*C4", money);
    worksheet_merge_range(ws, 3, 4, 3, 5, "<#SubDataSet.NOTE>", nullptr);
    worksheet_write_string(ws, 4, 0, "Итого", bold);
    // The range covers just the one detail row. It has to stretch to D4:D6 for three records, or
    // the total would count only the first.
    worksheet_write_formula(ws, 4, 3, "=SUM(D4:D4)", money);
    worksheet_write_string(ws, 5, 0, "Напечатано", nullptr);
    worksheet_write_string(ws, 5, 1, "<#Printed>", date);
    // The tag shares its cell with plain text, so the text after it, with its leading space, has
    // to survive the replacement.
    worksheet_write_string(ws, 6, 0, "<#Rows> строки", nullptr);
    // Zero-based corners: the area is A1:F7 and becomes A1:F9 once two rows are added.
    worksheet_print_area(ws, 0, 0, 6, 5);
    // A fatal assertion can stand only in a function that returns void, so this helper reports its
    // failure here and returns nothing.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

QByteArray packagePart(const QString& File, const QString& Part)
{
    // Takes one part out of the workbook, which is a ZIP package. A file that cannot be opened
    // gives an empty array, not a test failure.
    QFile zip(File);
    if (!zip.open(QIODevice::ReadOnly))
        return QByteArray();
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    ZipExtractSS(zip, out, Part, atZip);
    return out.data();
}

// The first sheet as LibreOffice shows it, one line a row, empty cells at the end of a row left out.
QString libreOfficeCsv(const QString& File, const QString& WorkDir)
{
    // A separate user profile inside the work folder keeps this run apart from the user's own
    // settings and from a LibreOffice that is already running.
    const RunResult r = run(QStringLiteral("soffice"),
                            {QStringLiteral("-env:UserInstallation=file://") + WorkDir + QStringLiteral("/lo"),
                             QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                             QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"), QStringLiteral("--outdir"),
                             WorkDir + QStringLiteral("/csv"), File});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    // The converter names its result after the source without the last extension, so the path is
    // rebuilt the same way.
    QFile csv(WorkDir + QStringLiteral("/csv/") + QFileInfo(File).completeBaseName() + QStringLiteral(".csv"));
    EXPECT_TRUE(csv.open(QIODevice::ReadOnly)) << r.output.toStdString();
    QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Empty trailing columns are dropped with the carriage return: "Итого,,,28.25,," becomes
    // "Итого,,,28.25". Commas between filled cells stay.
    for (QString& line : lines)
        line.remove(QRegularExpression(QStringLiteral(",*\r?$")));
    return lines.join(u'\n');
}

QStringList folderEntries(const QString& Folder)
{
    // Hidden entries are listed too, so a leftover whose name starts with a dot is noticed as
    // well.
    return QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

// Fixture of the report tests. The scoped settings are members, so they are in force from before
// SetUp until the test object goes, and the datasets are declared after the transaction they were
// created on, so they are destroyed before it.
class XLSReportTest : public ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        QDir().mkpath(tempDir());
        QDir().mkpath(m_dir.path() + QStringLiteral("/out"));
        // xdg-open: a stand-in that writes down what it was asked to open.
        QDir().mkpath(m_dir.path() + QStringLiteral("/stub"));
        QFile stub(m_dir.path() + QStringLiteral("/stub/xdg-open"));
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        // A line is appended for each call, so opened() gives the path and a newline, and a second
        // opening would show as a second line.
        stub.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$OST_OPENED_LOG\"\n");
        stub.close();
        // Without the execute permission the search through PATH would pass over this script and
        // go on to the system's xdg-open.
        stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        tr = std::make_unique<TFbTransaction>(&db());
        master = std::make_unique<TFbDataSet>(tr.get());
        master->SetSQL(QStringLiteral("select cast('ООО «Ромашка»' as varchar(40)) as supplier, "
                                      "date '2026-12-01' as docdate from rdb$database"));
        master->Open();
        detail = std::make_unique<TFbDataSet>(tr.get());
        // The three records carry the awkward values: a comma inside a note, a null note, an empty
        // note and quotes inside a name. Ordering by the first column fixes the sequence Аспирин,
        // Бинт, Вата, on which the row checks depend.
        detail->SetSQL(QStringLiteral(
            "select * from (select cast('Аспирин' as varchar(20)) as name, 2 as qty, cast(10.5 as numeric(15,2)) as price, "
            "cast('первая, с запятой' as varchar(30)) as note from rdb$database "
            "union all select 'Бинт', 1, 3.25, null from rdb$database "
            "union all select 'Вата \"белая\"', 4, 1, '' from rdb$database) order by 1"));
        detail->Open();
    }

    QString tempDir() const { return m_dir.path() + QStringLiteral("/tmp"); }
    QString opened() const { return QString::fromUtf8(readFile(m_dir.path() + QStringLiteral("/opened.log"))); }
    void prepare(TXLSDM& Module)
    {
        Module.SetMasterDataset(master.get());
        Module.SetDetailDataset(detail.get());
        // The module gets the address of the list, so a test may clear and refill vars after
        // prepare and the module still sees the new values.
        Module.VarList = &vars;
    }

    const TScopedSetting<QString> m_tempDir{SetLocalTempDirValue, m_dir.path() + QStringLiteral("/tmp")};
    // The folder with the script goes in front of the old PATH, so it wins for xdg-open while
    // other programs are still found further on.
    const TScopedEnv m_path{"PATH", QFile::encodeName(m_dir.path() + QStringLiteral("/stub:")) + qgetenv("PATH")};
    const TScopedEnv m_log{"OST_OPENED_LOG", QFile::encodeName(m_dir.path() + QStringLiteral("/opened.log"))};
    std::unique_ptr<TFbTransaction> tr;
    std::unique_ptr<TFbDataSet> master, detail;
    TStringList vars;
};

TEST_F(XLSReportTest, PreviewFillsTheStoredTemplateAndOpensTheFile)
{
    const TXLSRunnerRegistration runner;
    const QString templ = m_dir.path() + QStringLiteral("/template.xlsx");
    writeTemplate(templ);
    store.Put(QStringLiteral("RepoEdit\\Накладная[Склад].XLS"), readFile(templ));
    {
        // The group's current variant "Склад" and its extension ".XLS" together lead to the stored
        // name Накладная[Склад].XLS. UpdateFile writes them to disk, where the manager can read
        // them.
        TMemIniFile ini(ReportsIniFileName());
        ini.WriteString(QStringLiteral("current"), QStringLiteral("Накладная"), QStringLiteral("Склад"));
        ini.WriteString(QStringLiteral("current"), QStringLiteral("Накладная.ext"), QStringLiteral(".XLS"));
        ini.UpdateFile();
    }

    TRepoManager manager;
    manager.GroupName = QStringLiteral("Накладная");
    manager.SetDataSet(master.get());
    manager.SetSubDataSet(detail.get());
    manager.SetVariable(QStringLiteral("Number"), 17);
    manager.SetVariable(QStringLiteral("Printed"), QDate(2026, 12, 14));
    manager.VarList().Add(QStringLiteral("Rows=три"));
    QObject* senderOwner = nullptr;
    // Remembers the parent of the sender, to prove below that the object raising the event belongs
    // to this manager.
    manager.OnNeedData = [&](QObject* Sender) { senderOwner = Sender->parent(); };

    // The dialog offers the local temporary folder and the template's name; the answer has no
    // extension and gets the filter's.
    const QString output = m_dir.path() + QStringLiteral("/out/Накладная.xls");
    TDialogAnswers answers;
    QString offered;
    answers.Steps << [&](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        // ASSERT_NE would not compile in a lambda that returns int, so a wrong dialog is reported
        // and then rejected by returning 0.
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return 0;
        offered = dialog->selectedFiles().value(0);
        dialog->selectFile(m_dir.path() + QStringLiteral("/out/Накладная"));
        return int(QDialog::Accepted);
    };
    // The argument chooses the command: here 2 fills the template and opens the result, 1 below
    // only writes the file, and 5 writes it to ExportFileName.
    manager.Execute(2);
    EXPECT_EQ(offered, tempDir() + QStringLiteral("/Накладная[Склад].XLS"));
    ASSERT_TRUE(QFile::exists(output)) << qPrintable(messages().join(u'\n'));
    EXPECT_TRUE(messages().contains(QStringLiteral("Файл ") + output + QStringLiteral(" создан")))
        << qPrintable(messages().join(u'\n'));
    EXPECT_EQ(senderOwner, &manager);
    // xdg-open runs as a process of its own, so its log may appear only after Execute has
    // returned; events are pumped until it does.
    EXPECT_TRUE(PumpUntil([&] { return !opened().isEmpty(); }));
    EXPECT_EQ(opened(), output + u'\n');
    // The template came from the store, and no working copy of it may remain in the temporary
    // folder.
    EXPECT_EQ(folderEntries(tempDir()), QStringList());
    // The folder of the chosen file is remembered; the next dialog is expected to start in it
    // instead of the temporary folder.
    EXPECT_EQ(TMemIniFile(ReportsIniFileName()).ReadString(QStringLiteral("flexcel"), QStringLiteral("lastdir"), QString()),
              m_dir.path() + QStringLiteral("/out"));

    // The amounts are calculated by LibreOffice: 2*10.50 = 21.00, 1*3.25 = 3.25 and 4*1.00 = 4.00,
    // together 28.25. The lines of Бинт and Вата end at the amount because a null note and an
    // empty one both leave the cell blank.
    EXPECT_EQ(libreOfficeCsv(output, m_dir.path()),
              QStringLiteral("Накладная № 17 от 01.12.2026\n"
                             "Поставщик:,ООО «Ромашка»\n"
                             "Товар,Кол-во,Цена,Сумма,Примечание\n"
                             "Аспирин,2,10.50,21.00,\"первая, с запятой\"\n"
                             "Бинт,1,3.25,3.25\n"
                             "\"Вата \"\"белая\"\"\",4,1.00,4.00\n"
                             "Итого,,,28.25\n"
                             "Напечатано,14.12.2026\n"
                             "три строки"));

    // "Печать" only produces the file, in the folder the dialog now offers: the one used last;
    // a cancel produces nothing.
    QFile::remove(m_dir.path() + QStringLiteral("/opened.log"));
    // With the old log and report gone, whatever is found later must come from the commands below.
    QFile::remove(output);
    answers.Steps << [&](QDialog* d) {
        auto* dialog = static_cast<QFileDialog*>(d);
        offered = dialog->selectedFiles().value(0);
        dialog->selectFile(output);
        return int(QDialog::Accepted);
    };
    answers.Steps << [](QDialog*) { return int(QDialog::Rejected); };
    manager.Execute(1);
    EXPECT_EQ(offered, m_dir.path() + QStringLiteral("/out/Накладная[Склад].XLS"));
    EXPECT_TRUE(QFile::exists(output));
    // Counted between the successful run and the cancelled one, so that the cancel can be shown to
    // add no message.
    const int notices = int(messages().size());
    manager.Execute(1);
    // Three dialogs so far: the preview, the print and the cancelled print. The count must stay at
    // 3 after the export.
    EXPECT_EQ(answers.Shown, 3);
    EXPECT_EQ(int(messages().size()), notices);

    // Export to the file the caller names: no dialog.
    manager.ExportFileName = m_dir.path() + QStringLiteral("/out/export.xls");
    manager.Execute(5);
    EXPECT_EQ(answers.Shown, 3);
    EXPECT_TRUE(QFile::exists(manager.ExportFileName));
    // An unwanted opening would also arrive late, so events are pumped for a while before the log
    // is taken as empty.
    PumpEvents(200);
    EXPECT_EQ(opened(), QString());
}

TEST_F(XLSReportTest, StylesRowHeightsMergesAndFormulasFollowTheRepeatedRows)
{
    const QString templ = m_dir.path() + QStringLiteral("/template.xlsx");
    const QString output = m_dir.path() + QStringLiteral("/out/r.xlsx");
    writeTemplate(templ);
    vars.Add(QStringLiteral("Number=5"));
    vars.Add(QStringLiteral("Printed=сегодня"));
    // A variable without "=" has no value: "<#Rows> строки" must come out as " строки", with the
    // space kept.
    vars.Add(QStringLiteral("Rows"));
    TXLSDM module;
    prepare(module);
    module.ExportFilename = output;
    EXPECT_EQ(module.SaveReport(templ), output);
    EXPECT_EQ(module.DetailRecordCount(), 3);
    EXPECT_EQ(module.DetailValue(QStringLiteral("NAME"), 1), QVariant(QStringLiteral("Бинт")));

    const QString before = QString::fromUtf8(packagePart(templ, QStringLiteral("xl/worksheets/sheet1.xml")));
    const QString sheet = QString::fromUtf8(packagePart(output, QStringLiteral("xl/worksheets/sheet1.xml")));
    // The styles part must be the same byte for byte. That also makes the style indexes of
    // template and report comparable below.
    EXPECT_EQ(packagePart(output, QStringLiteral("xl/styles.xml")), packagePart(templ, QStringLiteral("xl/styles.xml")));
    // Reads the style index of one cell from the sheet XML. A cell without a style gives "none",
    // which cannot be mistaken for an index.
    auto styleOf = [](const QString& Xml, const QString& Ref) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("<c r=\"%1\"[^>]* s=\"(\\d+)\"").arg(Ref)).match(Xml);
        return m.hasMatch() ? m.captured(1) : QStringLiteral("none");
    };
    // The copies in rows 4 to 6 must carry the style of template row 4, while the total moves from
    // row 5 to row 7 and keeps its own style.
    for (const QString col : {QStringLiteral("C"), QStringLiteral("D")}) {
        const QString style = styleOf(before, col + QStringLiteral("4"));
        EXPECT_NE(style, QStringLiteral("none"));
        for (int row = 4; row <= 6; ++row)
            EXPECT_EQ(styleOf(sheet, col + QString::number(row)), style) << row;
        EXPECT_EQ(styleOf(sheet, col + QStringLiteral("7")), styleOf(before, col + QStringLiteral("5")));
    }
    for (int row = 4; row <= 6; ++row) {
        // For row 5 this expects the height 22, the merged note E5:F5 and the formula B5*C5, each
        // moved along with its copy.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("<row r=\"%1\"[^>]* ht=\"22\"").arg(row)).match(sheet).hasMatch()) << row;
        EXPECT_TRUE(sheet.contains(QStringLiteral("<mergeCell ref=\"E%1:F%1\"/>").arg(row))) << row;
        EXPECT_TRUE(sheet.contains(QStringLiteral("<f>B%1*C%1</f>").arg(row))) << row;
    }
    EXPECT_TRUE(sheet.contains(QStringLiteral("<mergeCell ref=\"A1:D1\"/>")));
    // The title's merge and one merged note for each of the three records make four. The count
    // attribute has to agree with the list.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<mergeCells count=\"4\">")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<f>SUM(D4:D6)</f>")));
    // Seven template rows and two added ones give nine.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<dimension ref=\"A1:F9\"/>")));
    // A number stays a number, a text variable is text.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<c r=\"B5\"><v>1</v></c>")));
    // The value is stored as the bare number 10.5; showing it as 10.50 is left to the cell's
    // style.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<c r=\"C4\" s=\"%1\"><v>10.5</v></c>").arg(styleOf(before, QStringLiteral("C4")))));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<t xml:space=\"preserve\"> строки</t>")));
    const QString workbook = QString::fromUtf8(packagePart(output, QStringLiteral("xl/workbook.xml")));
    EXPECT_TRUE(workbook.contains(QStringLiteral("'Отчет'!$A$1:$F$9</definedName>"))) << workbook.toStdString();
    // This flag makes the spreadsheet program recalculate on opening, so the formulas of the new
    // rows get their values there.
    EXPECT_TRUE(workbook.contains(QStringLiteral("fullCalcOnLoad=\"1\"")));

    // No detail record: the detail row stays once, empty, and the total still adds it up.
    TFbDataSet none(tr.get());
    // The same select is wrapped in a condition that no record meets. The fields still exist, so
    // the tags resolve and only the data is missing.
    none.SetSQL(QStringLiteral("select * from (") + detail->SQL() + QStringLiteral(") where qty > 100"));
    none.Open();
    module.SetDetailDataset(&none);
    module.SaveReport(templ);
    const QString empty = QString::fromUtf8(packagePart(output, QStringLiteral("xl/worksheets/sheet1.xml")));
    EXPECT_TRUE(empty.contains(QStringLiteral("<f>SUM(D4:D4)</f>")));
    // The name cell stays in place without a value, and no tag text is left in the report.
    EXPECT_TRUE(empty.contains(QStringLiteral("<c r=\"A4\"/>")));
}

// Runs templates that must be refused, from the store and from disk, and checks after each that
// the previous report, the temporary folder and the output folder are as they were.
TEST_F(XLSReportTest, BadTemplatesAndNamesAreRefusedAndLeaveNothingBehind)
{
    const QString templ = m_dir.path() + QStringLiteral("/template.xlsx");
    writeTemplate(templ);
    const QString badTag = m_dir.path() + QStringLiteral("/badtag.xlsx");
    writeTemplate(badTag, "<#SubDataSet.NOSUCH>");
    const QString biff = m_dir.path() + QStringLiteral("/old.XLS");
    {
        QFile f(biff);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The signature and 504 zero bytes make a file of 512 bytes: enough to be recognised as
        // the old format, with no workbook behind it.
        f.write(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0'));
    }
    const QString notZip = m_dir.path() + QStringLiteral("/text.XLS");
    {
        QFile f(notZip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Plain text under an Excel extension: the refusal has to come from the content, as the
        // name gives no hint.
        f.write("Товар;Цена\n");
    }
    // The stored name climbs two folders up. It has to be refused as a name, before a file is
    // written from it.
    store.Put(QStringLiteral("RepoEdit\\..\\..\\escape.XLS"), readFile(templ));
    store.Put(QStringLiteral("RepoEdit\\badtag.XLS"), readFile(badTag));
    store.Put(QStringLiteral("RepoEdit\\old.XLS"), readFile(biff));

    // A template and the beginning of its expected error. Only the beginning is compared, so for
    // the stored old.XLS the first word is enough, while the same file given by its path is
    // checked with the path and the format.
    struct Case
    {
        QString Template;
        QString Message; // the start of the error
    };
    const QList<Case> cases{
        {QStringLiteral("RepoEdit\\..\\..\\escape.XLS"),
         QStringLiteral("Недопустимое имя файла в базе данных: RepoEdit\\..\\..\\escape.XLS")},
        {QStringLiteral("RepoEdit\\badtag.XLS"),
         QStringLiteral("В шаблоне Excel тег <#SubDataSet.NOSUCH>: в наборе данных SubDataSet нет такого поля (ячейка A4)")},
        {QStringLiteral("RepoEdit\\old.XLS"), QStringLiteral("Шаблон ")},
        {biff, QStringLiteral("Шаблон ") + biff + QStringLiteral(" сохранен в формате Excel 97-2003 (BIFF8)")},
        {notZip, QStringLiteral("Файл ") + notZip + QStringLiteral(" не является книгой Excel (.xlsx)")},
        {QStringLiteral("RepoEdit\\nothere.XLS"), QStringLiteral("Файл RepoEdit\\nothere.XLS не найден.")},
        {m_dir.path() + QStringLiteral("/nothere.XLS"), QStringLiteral("Файл ") + m_dir.path() + QStringLiteral("/nothere.XLS не найден.")},
    };
    const QString output = m_dir.path() + QStringLiteral("/out/r.xls");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Template.toStdString());
        {
            // The earlier report is written anew for each case, so finding this text afterwards
            // shows that the failed run did not touch it.
            QFile old(output);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("прежний отчет");
        }
        TXLSDM module;
        prepare(module);
        vars.Clear();
        vars.Add(QStringLiteral("Number=1"));
        vars.Add(QStringLiteral("Printed"));
        vars.Add(QStringLiteral("Rows"));
        module.ExportFilename = output;
        try {
            module.SaveReport(c.Template);
            // Records the failure without leaving the test, so the checks of the files below still
            // run.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().startsWith(c.Message)) << e.message().toStdString();
        }
        EXPECT_EQ(readFile(output), QByteArray("прежний отчет"));
        EXPECT_EQ(folderEntries(tempDir()), QStringList());
        // r.xls must be alone in the folder: a half-written report beside it would show up here.
        EXPECT_EQ(folderEntries(m_dir.path() + QStringLiteral("/out")), QStringList{QStringLiteral("r.xls")});
    }
    // Both places the climbing name could reach from the temporary folder: with RepoEdit counted
    // as a folder it ends in the test folder, without it one level higher.
    EXPECT_FALSE(QFile::exists(m_dir.path() + QStringLiteral("/escape.XLS")));
    EXPECT_FALSE(QFile::exists(QFileInfo(m_dir.path()).absolutePath() + QStringLiteral("/escape.XLS")));
}

TEST_F(XLSReportTest, AnExcel97TemplateIsFilledAndWrittenInItsFormat)
{
    if (OfficeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed: Excel 97-2003 templates are refused";
    // Written by another program's library (Debian's python3-xlwt, for the system's Python).
    const QString templ = m_dir.path() + QStringLiteral("/old.XLS");
    // Arguments after the script text start at sys.argv[1], so templ is the file the script saves
    // to.
    const RunResult made = run(QStringLiteral("/usr/bin/python3"),
                               {QStringLiteral("-c"), QStringLiteral("import sys, xlwt\n"
                                                                     "b = xlwt.Workbook(encoding='utf-8')\n"
                                                                     "s = b.add_sheet('Отчет')\n"
                                                                     "s.write(0, 0, 'Накладная № <#Number>')\n"
                                                                     "s.write(1, 0, 'Поставщик:')\n"
                                                                     "s.write(1, 1, '<#Dataset.SUPPLIER>')\n"
                                                                     "s.write(2, 0, '<#SubDataSet.NAME>')\n"
                                                                     "s.write(2, 1, '<#SubDataSet.QTY>')\n"
                                                                     "s.write(3, 0, 'Итого')\n"
                                                                     "b.save(sys.argv[1])\n"),
                                templ});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    // Makes sure that the template really is in the old format; otherwise the test could pass
    // without exercising that path.
    ASSERT_EQ(readFile(templ).left(8), QByteArray::fromHex("d0cf11e0a1b11ae1"));
    TXLSDM module;
    prepare(module);
    vars.Clear();
    vars.Add(QStringLiteral("Number=7"));
    const QString output = m_dir.path() + QStringLiteral("/out/r.xls");
    module.ExportFilename = output;
    EXPECT_EQ(module.SaveReport(templ), output);
    // The report is an Excel 97-2003 workbook too, filled.
    EXPECT_EQ(readFile(output).left(8), QByteArray::fromHex("d0cf11e0a1b11ae1"));
    TExcelWorkbook book;
    book.Open(output);
    const TExcelSheet& sheet = book.Sheet(0);
    // Rows count from zero: the detail row 2 becomes rows 2 to 4 for the three records, and the
    // total moves from row 3 to row 5.
    EXPECT_EQ(sheet.ValueText(0, 0), QStringLiteral("Накладная № 7"));
    EXPECT_EQ(sheet.ValueText(1, 1), QStringLiteral("ООО «Ромашка»"));
    EXPECT_EQ(sheet.ValueText(2, 0), QStringLiteral("Аспирин"));
    EXPECT_EQ(sheet.ValueText(2, 1), QStringLiteral("2"));
    EXPECT_EQ(sheet.ValueText(4, 0), QStringLiteral("Вата \"белая\""));
    EXPECT_EQ(sheet.ValueText(5, 0), QStringLiteral("Итого"));
    EXPECT_EQ(folderEntries(m_dir.path() + QStringLiteral("/out")), QStringList{QStringLiteral("r.xls")});
}

TEST_F(XLSReportTest, AReportNamedXlsIsAnExcel97WorkbookOrARefusal)
{
    const QString templ = m_dir.path() + QStringLiteral("/template.xlsx");
    writeTemplate(templ);
    vars.Add(QStringLiteral("Number=3"));
    vars.Add(QStringLiteral("Printed"));
    vars.Add(QStringLiteral("Rows"));
    const QString output = m_dir.path() + QStringLiteral("/out/r.xls");
    {
        QFile old(output);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("прежний отчет");
    }
    TXLSDM module;
    prepare(module);
    module.ExportFilename = output;

    // No LibreOffice: refused in words, the old report kept.
    const QByteArray path = qgetenv("PATH");
    // PATH is cut down to the test folder, where there is no soffice. The old value is saved first
    // and put back after the refusal, because the second half of the test needs the real program.
    qputenv("PATH", QFile::encodeName(m_dir.path()));
    try {
        module.SaveReport(templ);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Для записи отчета в формате Excel 97-2003 (.xls) нужен LibreOffice: "
                                              "установите пакет libreoffice-calc"));
    }
    qputenv("PATH", path);
    EXPECT_EQ(readFile(output), QByteArray("прежний отчет"));

    if (OfficeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    // The same module saves again after its refusal, so a failed run must not leave it unusable.
    // This time the old report is replaced.
    EXPECT_EQ(module.SaveReport(templ), output);
    EXPECT_EQ(readFile(output).left(8), QByteArray::fromHex("d0cf11e0a1b11ae1"));
    TExcelWorkbook book;
    book.Open(output);
    EXPECT_EQ(book.Sheet(0).ValueText(0, 0), QStringLiteral("Накладная № 3 от 01.12.2026"));
    EXPECT_EQ(book.Sheet(0).ValueText(3, 0), QStringLiteral("Аспирин"));
    EXPECT_EQ(folderEntries(m_dir.path() + QStringLiteral("/out")), QStringList{QStringLiteral("r.xls")});
}

TEST_F(XLSReportTest, DesignOpensTheTemplateAndMakesANewOne)
{
    TXLSDM module;
    const QString fresh = GetLocalReportsDir() + QStringLiteral("Накладная[Новый].XLS");
    // No such file exists yet, so the call has to create it: a workbook with one sheet that can be
    // read back, and that is then passed to xdg-open.
    module.DesignReport(fresh);
    TExcelWorkbook book;
    book.Open(fresh);
    EXPECT_EQ(book.SheetCount(), 1);
    EXPECT_TRUE(PumpUntil([&] { return !opened().isEmpty(); }));
    EXPECT_EQ(opened(), fresh + u'\n');

    // The same workbook under a store name is refused with an exception: designing works here on a
    // file on disk.
    store.Put(QStringLiteral("RepoEdit\\Накладная[Склад].XLS"), readFile(fresh));
    try {
        module.DesignReport(QStringLiteral("RepoEdit\\Накладная[Склад].XLS"));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Предполагается редактирование XLS-файла в базе данных")));
    }
    EXPECT_TRUE(module.Current_Date().toDate() == QDate::currentDate());
}

// Checks the reference shifting on its own, without a workbook. A reference below the repeated
// band moves by the rows added, one above it stays, and one inside it either follows its copy or,
// in a range outside the band, stretches over the copies.
TEST(XLSTemplateRefs, FormulaReferencesMoveWithTheRows)
{
    TXRowMap map;
    map.Bands.push_back({4, 4, 3}); // row 4 repeated three times
    // The pointer leads into the vector, so nothing may be added to Bands while it is in use.
    const TXBand* band = &map.Bands.front();
    // Own tells whether references without a sheet name mean the filled sheet: with it D10 becomes
    // D12, without it A5 stays and only отчет!B5 moves, the sheet name being matched without
    // regard to case. Copy counts from zero, so copy 2 turns B4 into B6.
    struct Case
    {
        QString Formula;
        bool Own;           // stands on the filled sheet
        const TXBand* Band; // in a copy of the band
        int Copy;
        QString Expected;
    } cases[] = {
        {QStringLiteral("B4*C4"), true, band, 2, QStringLiteral("B6*C6")},
        {QStringLiteral("$B$4*C$4+D4"), true, band, 1, QStringLiteral("$B$4*C$4+D5")},
        {QStringLiteral("SUM(D4:D4)"), true, nullptr, 0, QStringLiteral("SUM(D4:D6)")},
        {QStringLiteral("SUM(B4:C4)"), true, band, 1, QStringLiteral("SUM(B5:C5)")},
        {QStringLiteral("D10+D3+'Отчет'!D5"), true, nullptr, 0, QStringLiteral("D12+D3+'Отчет'!D7")},
        {QStringLiteral("Other!D5+'Other sheet'!A5:B9"), true, nullptr, 0, QStringLiteral("Other!D5+'Other sheet'!A5:B9")},
        {QStringLiteral("\"D5\"&LOG10(A5)&TRUE"), true, nullptr, 0, QStringLiteral("\"D5\"&LOG10(A7)&TRUE")},
        {QStringLiteral("SUM(A:A)+A3+Table1[Col]"), true, nullptr, 0, QStringLiteral("SUM(A:A)+A3+Table1[Col]")},
        {QStringLiteral("'Отчет'!$A$1:$F$7"), false, nullptr, 0, QStringLiteral("'Отчет'!$A$1:$F$9")},
        {QStringLiteral("A5+отчет!B5"), false, nullptr, 0, QStringLiteral("A5+отчет!B7")},
    };
    // Two rows are added, so D10 becomes D12 while D3 stays. In copy 1, D4 becomes D5 but $B$4 and
    // C$4 keep their fixed row. Other sheets, quoted text, whole columns, table references and
    // function names such as LOG10 must come through unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(ShiftXlsFormula(c.Formula, map, QStringLiteral("Отчет"), c.Own, c.Band, c.Copy), c.Expected)
            << c.Formula.toStdString();
    // A list of areas follows the same rule: A4:B4 covers the repeated row and stretches to A4:B6,
    // C2 lies above it and stays, and E5:F9 lies below it and moves to E7:F11.
    EXPECT_EQ(ShiftXlsAreas(QStringLiteral("A4:B4 C2 E5:F9"), map), QStringLiteral("A4:B6 C2 E7:F11"));
    // Given a band and copy 1, the area moves with the copy instead of stretching.
    EXPECT_EQ(ShiftXlsAreas(QStringLiteral("A4:B4"), map, band, 1), QStringLiteral("A5:B5"));
}
