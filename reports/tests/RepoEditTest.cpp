/*
 * Checks how TRepoEdit saves, restores and prints variants of a print form, and how TRepoManager
 * reaches it through registered runners and designers. A test takes a runner on a fresh form from
 * NewRunner, changes the report or puts variant text on disk, then looks at the restored
 * components, the packed file, the notices or the text of a printed PDF. The fixture owns one data
 * set and one form at a time, so a further NewRunner call ends the life of the earlier form and
 * everything read from it. Counters and notices build up over several runs inside one test.
 */
#include "ReportsTestSupport.h"

#include "core/SysUtils.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmVariants.h"
#include "core/kmZLIBUtils.h"
#include "platform/report/tests/ReportTestSupport.h"
#include "reports/RepoEditPreviewUnit.h"
#include "reports/VarConfirmUnit.h"
#include "reports/designer/RepoEdit.h"
#include "reports/kmRepoManagerFormUnit.h"
#include "services/IniFiles.h"

#include <QSpinBox>
#include <QTreeWidget>

namespace {

// A print form: a report "QuickRep1" with a title band, a detail band and a label on the title.
QObject* MakePrintForm(TDataSet* Goods, QObject* Owner = nullptr)
{
    // The object names matter more than the texts: sections of a variant file are matched to them,
    // so renaming a component here breaks expectations such as "[QRLabelTitle]" or
    // "PARENT=TITLEBAND".
    auto* form = new QObject(Owner);
    form->setObjectName(QStringLiteral("TGoodsForm"));
    auto* rep = new TQuickRep(form);
    rep->setObjectName(QStringLiteral("QuickRep1"));
    rep->DataSet = Goods;
    auto* title = AddBand(rep, rbTitle, 0, 40);
    title->setObjectName(QStringLiteral("TitleBand"));
    auto* label = AddLabel(title, 10, QStringLiteral("Прайс-лист"));
    label->setObjectName(QStringLiteral("QRLabelTitle"));
    auto* detail = AddBand(rep, rbDetail, 50, 20);
    detail->setObjectName(QStringLiteral("DetailBand"));
    // The detail band repeats for each goods record, so with the fixture's three goods whatever
    // sits on it prints three times.
    AddDBText(detail, 0, QStringLiteral("NAME"))->setObjectName(QStringLiteral("QRDBTextName"));
    return form;
}

class RepoEditTest : public ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        // A comma separator proves that the variant file does not follow the user's settings: 12.5
        // must still be written with a dot. The setting is global, so TearDown has to put it back.
        FormatSettings.DecimalSeparator = u',';
        goods = MakeGoods(3, 10);
    }
    void TearDown() override
    {
        // The next test would otherwise inherit the comma.
        FormatSettings = savedFormat;
        ReportsTest::TearDown();
    }
    // A runner bound to a fresh print form, variants named after "TGoodsForm".
    TRepoEdit* NewRunner()
    {
        // The reset destroys the previous form with its report, bands and labels. Pointers taken
        // from an earlier call must not be used after this line, so tests finish with one form
        // before they ask for the next.
        form.reset(MakePrintForm(goods.get()));
        auto* runner = new TRepoEdit(form.get());
        // The form is built in code and nothing else here calls Loaded, so it is called by hand
        // before the report is used.
        runner->Loaded();
        // This is the part of the file name before the bracket, and PutVariant builds its names
        // from the same word. With another name RestoreReport would not look at the files
        // PutVariant writes.
        runner->ReportName = QStringLiteral("TGoodsForm");
        return runner;
    }
    // The variant's text as Python's zlib and codec read it.
    static QString PythonText(const QString& File)
    {
        // Decoding happens outside the program, so a mistake made in both the packing and the
        // unpacking code cannot hide itself. The bytes are unpacked, decoded from cp1251 and
        // handed back as UTF-8. The test machine needs python3 on its path.
        const RunResult r = run(QStringLiteral("python3"),
                                {QStringLiteral("-c"),
                                 QStringLiteral("import sys,zlib; sys.stdout.buffer.write(zlib.decompress("
                                                "open(sys.argv[1],'rb').read()).decode('cp1251').encode('utf-8'))"),
                                 File});
        // An ASSERT cannot stand in a function that returns a value, so a failed decode is
        // recorded here and the caller's text checks run on whatever was printed.
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
        return QString::fromUtf8(r.output);
    }
    // A variant file of the given ini text, as the program writes them.
    static void PutVariant(const QString& Variant, const QString& Text)
    {
        // The name comes from the same function the program uses, so the characters of the variant
        // name are treated alike on writing and reading.
        QFile f(RepoEditVariantFileName(QStringLiteral("TGoodsForm"), Variant, false));
        // A failed ASSERT leaves only this helper. The test is marked as failed, but its body goes
        // on with no file written.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Encoding comes first and packing second; PythonText undoes the two in the opposite
        // order.
        f.write(ZLibCompressBytes(StringToAnsi(Text)));
    }

    // The copy is taken while the fixture is constructed, before SetUp changes the separator.
    const TFormatSettings savedFormat = FormatSettings;
    // Declared before the form on purpose: members are destroyed in reverse order, so the report
    // that points at this data set goes first.
    std::unique_ptr<TClientDataSet> goods;
    std::unique_ptr<QObject> form;
};

} // namespace

// Three stages share one saved variant: the written text is compared with the expected ini lines,
// then read back on a form that lacks the changes, then the disabled flag and the file store are
// tried.
TEST_F(RepoEditTest, VariantFileIsZlibPackedCp1251IniText)
{
    TRepoEdit* runner = NewRunner();
    TQuickRep* rep = runner->ThReport();
    rep->Page.LeftMargin = 12.5;
    auto* label = rep->findChild<TQRLabel*>(QStringLiteral("QRLabelTitle"));
    // An ini value occupies one line, so the line break has to travel as a marker. The file shows
    // "<ENTERSEPARATOR>" and the restored caption has the break again.
    label->Caption = QStringLiteral("Строка 1\r\nСтрока 2");
    // The shape exists only on this form. Restoring on a fresh one must therefore create it from
    // its section, not just set its properties.
    auto* shape = AddTo<TQRShape>(rep->findChild<TQRBand*>(QStringLiteral("TitleBand")), 300, 0, 50, 20);
    shape->setObjectName(QStringLiteral("QRShape1"));
    shape->RoundFactor = 0.125;
    // The slash and the colon both become underscores in the file name. The reading part sets the
    // raw name again, so the same replacement has to happen there for the file to be found.
    runner->VariantName = QStringLiteral("Узкий/A4:копия");
    runner->SaveReport();

    const QString file = runner->FileName();
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("TGoodsForm[Узкий_A4_копия].qrsa"));
    const QString text = PythonText(file);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[QuickRep1]\r\nENABLED=1\r\nZOOM=100\r\n"))) << text.left(80).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nPAGE.LEFTMARGIN=12.5\r\n")));
    // The left value 10 is passed by MakePrintForm, while the top value 2 comes from AddLabel. A
    // change in that helper shows up here.
    EXPECT_TRUE(text.contains(QStringLiteral("[QRLabelTitle]\r\nTOP=2\r\nLEFT=10\r\n")));
    // Type and parent names are stored in capitals, although the band is called "TitleBand", so
    // finding the parent again cannot depend on letter case.
    EXPECT_TRUE(text.contains(QStringLiteral("TYPE=TQRLABEL\r\nPARENT=TITLEBAND\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("CAPTION=Строка 1<ENTERSEPARATOR>Строка 2\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("ROUNDFACTOR=0.125\r\n")));
    // The band's section stands before that of the label it holds, so a file read from top to
    // bottom meets a parent before its child.
    EXPECT_TRUE(text.indexOf(QStringLiteral("[TitleBand]")) < text.indexOf(QStringLiteral("[QRLabelTitle]")));

    // Read back on a fresh form.
    TRepoEdit* again = NewRunner();
    again->VariantName = QStringLiteral("Узкий/A4:копия");
    again->RestoreReport();
    TQuickRep* rep2 = again->ThReport();
    EXPECT_DOUBLE_EQ(rep2->Page.LeftMargin, 12.5);
    EXPECT_EQ(rep2->findChild<TQRLabel*>(QStringLiteral("QRLabelTitle"))->Caption, QStringLiteral("Строка 1\r\nСтрока 2"));
    auto* shape2 = rep2->findChild<TQRShape*>(QStringLiteral("QRShape1"));
    // A missing shape must end the test here, because the next line reads through the pointer.
    ASSERT_NE(shape2, nullptr);
    EXPECT_DOUBLE_EQ(shape2->RoundFactor, 0.125);

    // Off: only the flag is written, and reading changes nothing.
    again->Enabled = false;
    again->VariantName = QStringLiteral("Выкл");
    again->SaveReport();
    // The text is trimmed because the single flag line ends in a line break.
    EXPECT_EQ(PythonText(again->FileName()).trimmed(), QStringLiteral("[QuickRep1]\r\nENABLED=0"));
    // The replaced file has no ENABLED key, so it is the runner's own flag that blocks reading.
    // The margin stays 12.5 and does not become 33.
    PutVariant(QStringLiteral("Выкл"), QStringLiteral("[REPORT]\r\nPAGE.LEFTMARGIN=33\r\n"));
    again->RestoreReport();
    EXPECT_DOUBLE_EQ(rep2->Page.LeftMargin, 12.5);

    // In the file store under "RepoEdit\".
    again->Enabled = true;
    // With this flag the same SaveReport and RestoreReport work on the store, where the key has a
    // backslash after the folder name.
    again->IsDBFile = true;
    again->VariantName = QStringLiteral("База");
    again->SaveReport();
    EXPECT_TRUE(store.DBFileExists(QStringLiteral("RepoEdit\\TGoodsForm[База].qrsa")));
    EXPECT_TRUE(ZLibDecompressBytes(store.Get(QStringLiteral("RepoEdit\\TGoodsForm[База].qrsa"))).startsWith("[QuickRep1]\r\n"));
    // The previous form, with the shape on it, is gone now, so a shape found below can only come
    // from the stored variant.
    TRepoEdit* fromStore = NewRunner();
    fromStore->IsDBFile = true;
    fromStore->VariantName = QStringLiteral("База");
    fromStore->RestoreReport();
    EXPECT_NE(fromStore->ThReport()->findChild<TQRShape*>(QStringLiteral("QRShape1")), nullptr);
    EXPECT_TRUE(fromStore->DeleteSavedReport(true));
    EXPECT_FALSE(store.DBFileExists(QStringLiteral("RepoEdit\\TGoodsForm[База].qrsa")));
}

// Each row is a piece of ini text with a check of what it does to the report. The loop writes the
// text as a variant, restores it on a new form and calls the check, so no row sees the effects of
// another.
TEST_F(RepoEditTest, ReadingRules)
{
    struct Case
    {
        const char* What;
        QString Text;
        // An ASSERT inside a check leaves only that check, and the loop goes on with the next row.
        std::function<void(TQuickRep*)> Check;
    };
    const QList<Case> cases = {
        {"REPORT section, comma decimals", QStringLiteral("[REPORT]\r\nPAGE.LEFTMARGIN=12,5\r\nPAGE.TOPMARGIN=7.25\r\n"),
         [](TQuickRep* r) {
             // Both decimal signs are accepted on reading, whatever the current separator is:
             // "12,5" gives 12.5 and "7.25" gives 7.25.
             EXPECT_DOUBLE_EQ(r->Page.LeftMargin, 12.5);
             EXPECT_DOUBLE_EQ(r->Page.TopMargin, 7.25);
         }},
        {"QUICKREP section", QStringLiteral("[QuickRep2]\r\nZOOM=150\r\nPAGE.ORIENTATION=1\r\n"),
         [](TQuickRep* r) {
             // The section names QuickRep2 while the report is QuickRep1, and its values still
             // land on the report.
             EXPECT_EQ(r->Zoom, 150);
             EXPECT_EQ(r->Page.Orientation, 1);
         }},
        {"the report's name in another case", QStringLiteral("[quickrep1]\r\nPAGE.COLUMNS=2\r\n"),
         [](TQuickRep* r) { EXPECT_EQ(r->Page.Columns, 2); }},
        {"absent FIRSTPAGEHEADER", QStringLiteral("[REPORT]\r\nLASTPAGEFOOTER=1\r\n"),
         [](TQuickRep* r) {
             // A missing key means off here, not "leave as it is". Compare the label styles in the
             // last row, where a missing key keeps the old value.
             EXPECT_FALSE(r->Options.FirstPageHeader);
             EXPECT_TRUE(r->Options.LastPageFooter);
         }},
        {"unreadable numbers read as 0", QStringLiteral("[REPORT]\r\nPAGE.RIGHTMARGIN=abc\r\nZOOM=\r\n"),
         [](TQuickRep* r) {
             // Neither unreadable nor empty text keeps the form's previous value; both give 0,
             // even for the zoom.
             EXPECT_DOUBLE_EQ(r->Page.RightMargin, 0);
             EXPECT_EQ(r->Zoom, 0);
         }},
        {"Boolean words",
         QStringLiteral("[QRLabelTitle]\r\nENABLED=нет\r\nAutoSize=F\r\nWordWrap=\r\nTransparent=.f.\r\n"
                        "Stretch=yes\r\n[DetailBand]\r\nENABLED=FALSE\r\nFORCENEWPAGE=T\r\n"),
         [](TQuickRep* r) {
             auto* l = r->findChild<TQRLabel*>(QStringLiteral("QRLabelTitle"));
             // The Russian word for "no" still reads as true. Off is what "F", "FALSE", ".f." and
             // an empty value give, while "yes" and "T" give on.
             EXPECT_TRUE(l->Enabled);
             EXPECT_FALSE(l->AutoSize);
             EXPECT_FALSE(l->WordWrap);
             EXPECT_FALSE(l->Transparent);
             // The file's key is Stretch but the property it sets is AutoStretch.
             EXPECT_TRUE(l->AutoStretch);
             auto* b = r->findChild<TQRBand*>(QStringLiteral("DetailBand"));
             EXPECT_FALSE(b->Enabled);
             EXPECT_TRUE(b->ForceNewPage);
         }},
        {"components made from TYPE and PARENT",
         QStringLiteral("[New_Band1]\r\nTYPE=TQRBAND\r\nTOP=80\r\nHEIGHT=30\r\nBANDTYPE=4\r\n"
                        "[New_Label1]\r\nTYPE=TQRLABEL\r\nPARENT=NEW_BAND1\r\nLEFT=5\r\nCAPTION=Итого<enterseparator>конец\r\n"
                        "[New_Label2]\r\nTYPE=TQRLABEL\r\nCAPTION=без родителя\r\n"
                        "[New_Label3]\r\nTYPE=TQRLABEL\r\nPARENT=NOBAND\r\n"
                        "[New_Thing]\r\nTYPE=TBUTTON\r\nPARENT=TITLEBAND\r\n"),
         [](TQuickRep* r) {
             // The band's section names no parent, so the search is limited to direct children to
             // prove that it was placed on the report itself.
             auto* band = r->findChild<TQRBand*>(QStringLiteral("New_Band1"), Qt::FindDirectChildrenOnly);
             ASSERT_NE(band, nullptr);
             EXPECT_EQ(band->BandType, rbSummary);
             EXPECT_EQ(band->Top, 80);
             auto* label = band->findChild<TQRLabel*>(QStringLiteral("New_Label1"));
             ASSERT_NE(label, nullptr);
             EXPECT_EQ(label->Left, 5);
             // The marker is recognised in small letters too, although the program writes it in
             // capitals.
             EXPECT_EQ(label->Caption, QStringLiteral("Итого\r\nконец"));
             // Three sections are passed over without an error: a label with no parent, a label
             // whose parent does not exist and a type that is not a report component. A band needs
             // no parent, a label does.
             EXPECT_EQ(r->findChild<QObject*>(QStringLiteral("New_Label2")), nullptr);
             EXPECT_EQ(r->findChild<QObject*>(QStringLiteral("New_Label3")), nullptr);
             EXPECT_EQ(r->findChild<QObject*>(QStringLiteral("New_Thing")), nullptr);
         }},
        {"label styles kept when absent, band styles built anew",
         QStringLiteral("[QRLabelTitle]\r\nFont.Style.IsItalic=1\r\n[TitleBand]\r\nFont.Style.IsItalic=1\r\n"),
         [](TQuickRep* r) {
             // Both components were bold before the restore and the text mentions only italic. The
             // label ends up bold and italic, the band italic alone.
             auto* l = r->findChild<TQRLabel*>(QStringLiteral("QRLabelTitle"));
             EXPECT_TRUE(l->Font.bold());
             EXPECT_TRUE(l->Font.italic());
             auto* b = r->findChild<TQRBand*>(QStringLiteral("TitleBand"));
             EXPECT_FALSE(b->Font.bold());
             EXPECT_TRUE(b->Font.italic());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TRepoEdit* runner = NewRunner();
        TQuickRep* rep = runner->ThReport();
        // Only the last row looks at the bold style. It has to be set before RestoreReport,
        // otherwise "kept" and "built anew" would look the same.
        rep->findChild<TQRLabel*>(QStringLiteral("QRLabelTitle"))->Font.setBold(true);
        rep->findChild<TQRBand*>(QStringLiteral("TitleBand"))->Font.setBold(true);
        // Opening for writing empties the file, so one variant name can serve all rows.
        PutVariant(QStringLiteral("Правила"), c.Text);
        runner->VariantName = QStringLiteral("Правила");
        runner->RestoreReport();
        c.Check(rep);
    }

    // Names and values.
    EXPECT_EQ(CorrectVariantName(QStringLiteral("a/b:c*d")), QStringLiteral("a_b_c_d"));
    // The default variant's name must pass the correction unchanged, or its file would be looked
    // up under a different name.
    EXPECT_EQ(CorrectVariantName(DefaultQRVariant()), DefaultQRVariant());
    EXPECT_EQ(ParseRepoFileName(QStringLiteral("/x/TGoodsForm[Узкий].qrsa")).Variant, QStringLiteral("Узкий"));
    // Empty brackets give "-" while a name with no brackets gives an empty string, so a caller can
    // tell the two apart.
    EXPECT_EQ(ParseRepoFileName(QStringLiteral("TGoodsForm[].qrsa")).Variant, QStringLiteral("-"));
    EXPECT_EQ(ParseRepoFileName(QStringLiteral("TGoodsForm.qrsa")).Variant, QString());

    // A file that is no zlib stream stops the run.
    QFile broken(RepoEditVariantFileName(QStringLiteral("TGoodsForm"), QStringLiteral("Сломан"), false));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("plain text");
    // Closing flushes the bytes to disk before the runner opens the file.
    broken.close();
    TRepoEdit* runner = NewRunner();
    runner->VariantName = QStringLiteral("Сломан");
    EXPECT_THROW(runner->RestoreReport(), std::exception);
}

// The changes go out through one form and come back on another, first checked as properties and
// then as printed text, which shows that the printing itself uses the restored values.
TEST_F(RepoEditTest, VariantChangesThePrintFormAndItsPrint)
{
    // The user moves and restyles the title, changes its text and adds a label.
    TRepoEdit* designer = NewRunner();
    TQuickRep* rep = designer->ThReport();
    auto* title = rep->findChild<TQRLabel*>(QStringLiteral("QRLabelTitle"));
    // The order is left, top, width, height, as the QRect comparison below confirms.
    title->SetBounds(120, 8, 300, 24);
    title->Font.setPointSize(16);
    title->Font.setFamily(QStringLiteral("DejaVu Serif"));
    title->Caption = QStringLiteral("Прайс-лист оптовый");
    auto* added = AddLabel(rep->findChild<TQRBand*>(QStringLiteral("DetailBand")), 400, QStringLiteral("Добавлено"));
    // A section is headed by the component's name, so an added label needs one that is unique on
    // the form.
    added->setObjectName(QStringLiteral("New_QRLabel1"));
    designer->VariantName = QStringLiteral("Оптовый");
    designer->SaveReport();

    TRepoEdit* runner = NewRunner();
    runner->VariantName = QStringLiteral("Оптовый");
    runner->RestoreReport();
    TQuickRep* fresh = runner->ThReport();
    auto* title2 = fresh->findChild<TQRLabel*>(QStringLiteral("QRLabelTitle"));
    EXPECT_EQ(QRect(title2->Left, title2->Top, title2->Width, title2->Height), QRect(120, 8, 300, 24));
    EXPECT_EQ(title2->Font.pointSize(), 16);
    // A QFont returns the family it was asked for, so the check passes on a machine without this
    // font.
    EXPECT_EQ(title2->Font.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(title2->Caption, QStringLiteral("Прайс-лист оптовый"));
    auto* added2 = fresh->findChild<TQRLabel*>(QStringLiteral("New_QRLabel1"));
    ASSERT_NE(added2, nullptr);
    EXPECT_EQ(added2->parent()->objectName(), QStringLiteral("DetailBand"));

    // Printed to PDF through a run without the dialog.
    fresh->PrinterSettings.OutputFileName = m_dir.filePath(QStringLiteral("variant.pdf"));
    // These fields stand in for what the dialog would fill in; the false passed below keeps it
    // from being shown.
    runner->RepoButton = RepoAction::Print;
    runner->CurrVariant = QStringLiteral("Оптовый");
    runner->CurrCount = 1;
    EXPECT_EQ(runner->DoReportWTDialog(false), RepoAction::Print);
    const QString text = PdfPages(fresh->PrinterSettings.OutputFileName).join(QString());
    EXPECT_TRUE(text.contains(QStringLiteral("Прайс-лист оптовый")));
    // One added label on the detail band times three goods gives three.
    EXPECT_EQ(text.count(QStringLiteral("Добавлено")), 3);
    // The run wrote the preview style back.
    TIniFile qr(RepoEditQRIniFileName());
    EXPECT_TRUE(qr.ValueExists(QStringLiteral("Preview"), QStringLiteral("PreviewStyle")));
}

// Two runs share one runner and the same counters. The first puts the copies one after another on
// a page, the second prints them apart and repeats the whole run.
TEST_F(RepoEditTest, ThreeCopiesContinuousInOneJob)
{
    TRepoEdit* runner = NewRunner();
    TQuickRep* rep = runner->ThReport();
    // Two columns conflict with continuous copies. The run is expected to drop to one column and
    // to say so in a notice.
    rep->Page.Columns = 2;
    rep->PrinterSettings.OutputFileName = m_dir.filePath(QStringLiteral("copies.pdf"));
    int needData = 0, after = 0;
    runner->OnNeedData = [&](QObject* Sender) {
        EXPECT_EQ(Sender, runner);
        ++needData;
    };
    runner->AfterReport = [&](QObject*) { ++after; };
    runner->RepoButton = RepoAction::Print;
    runner->CurrCount = 3;
    runner->CurrInOnePaper = 1;
    runner->DoReportWTDialog(false);
    EXPECT_EQ(rep->Page.Columns, 1);
    EXPECT_TRUE(messages().join(u'\n').contains(QStringLiteral("невозможно указать несколько отчетов")));
    const QStringList pages = PdfPages(rep->PrinterSettings.OutputFileName);
    // All three titles fit on one page; separate copies would give three pages.
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].count(QStringLiteral("Прайс-лист")), 3);
    // Copies do not ask for data again: three copies, one call.
    EXPECT_EQ(needData, 1);
    EXPECT_EQ(after, 1);

    // Not continuous: three copies of the report, and two repetitions each with its data step.
    runner->CurrInOnePaper = 0;
    runner->RepetitionCount = 2;
    rep->PrinterSettings.OutputFileName = m_dir.filePath(QStringLiteral("separate.pdf"));
    runner->DoReportWTDialog(false);
    EXPECT_EQ(PdfPages(rep->PrinterSettings.OutputFileName).size(), 3);
    // The counters were not reset, so the 1 of the first run plus 2 repetitions makes 3. The PDF
    // has the three copies of one repetition, not six pages.
    EXPECT_EQ(needData, 3);
    EXPECT_EQ(after, 3);
}

TEST_F(RepoEditTest, PrepareOnlyMakesPagesWithoutPrinting)
{
    TRepoEdit* runner = NewRunner();
    TQuickRep* rep = runner->ThReport();
    rep->PrinterSettings.OutputFileName = m_dir.filePath(QStringLiteral("never.pdf"));
    AddExpr(rep->findChild<TQRBand*>(QStringLiteral("TitleBand")), 300, QStringLiteral("VARCLIENT"));
    TStringList vars;
    vars.Add(QStringLiteral("VARCLIENT=ignored"));
    // The value in the attached object wins over the text after the equals sign. The apostrophe
    // tests the quoting: O'Brien becomes the expression 'O''Brien' and is printed with a single
    // apostrophe again.
    vars.SetObjects(0, QVariant::fromValue(TVarListObject(QStringLiteral("O'Brien"))));
    vars.Add(QStringLiteral("VARSUM=5"));
    // Only a pointer is handed over, so the list must stay alive during the runs below.
    runner->VarList = &vars;
    runner->OnNeedData = [](QObject*) {};
    runner->RepoButton = RepoAction::PrepareOnly;
    EXPECT_EQ(runner->DoReportWTDialog(false), RepoAction::PrepareOnly);
    EXPECT_FALSE(QFileInfo::exists(rep->PrinterSettings.OutputFileName));
    ASSERT_NE(rep->QRPrinter(), nullptr);
    // The prepared page stays in the report's printer after the run, which is why it can still be
    // exported below.
    ASSERT_EQ(rep->QRPrinter()->Count(), 1);
    EXPECT_EQ(rep->Functions.Expression(QStringLiteral("VARCLIENT")), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(rep->Functions.Expression(QStringLiteral("VARSUM")), QStringLiteral("5"));
    const QString pdf = m_dir.filePath(QStringLiteral("prepared.pdf"));
    ASSERT_TRUE(rep->QRPrinter()->ExportToPDF(pdf));
    EXPECT_TRUE(PdfPages(pdf).join(QString()).contains(QStringLiteral("O'Brien")));

    // Unknown actions do nothing.
    runner->RepoButton = 7;
    // The unknown number comes back unchanged, and no file appears.
    EXPECT_EQ(runner->DoReportWTDialog(false), 7);
    EXPECT_FALSE(QFileInfo::exists(rep->PrinterSettings.OutputFileName));
}

// A print or a preparing of a long report (3,000 goods) stopped by the wait window's button: the
// stop notice once, no page made after the one being made at the press, and nothing printed.
TEST_F(RepoEditTest, TheWaitWindowsStopEndsALongReport)
{
    // The data set is replaced before NewRunner because the new report takes its pointer from
    // here; a report built earlier would point at the destroyed one.
    goods = MakeGoods(3000, 10);
    TRepoEdit* runner = NewRunner();
    TQuickRep* rep = runner->ThReport();
    rep->PrinterSettings.OutputFileName = m_dir.filePath(QStringLiteral("stopped.pdf"));
    runner->OnNeedData = [](QObject*) {};
    // Notices are not cleared between the two passes, so the expected count is 1 after the first
    // and 2 after the second.
    int shown = 0;
    for (const int action : {RepoAction::Print, RepoAction::PrepareOnly}) {
        // The report may have no printer before pages are made, so a missing one counts as 0
        // pages. A new stopper is made for each action, because each pass expects a single press.
        TReportWaitStopper stopper([rep] { return rep->QRPrinter() ? rep->QRPrinter()->Count() : 0; }, 3);
        runner->RepoButton = action;
        runner->DoReportWTDialog(false);
        EXPECT_EQ(stopper.Presses, 1) << action;
        ASSERT_NE(rep->QRPrinter(), nullptr);
        const int made = rep->QRPrinter()->Count();
        // With a press at 3 pages, 3 or 4 are accepted: the page being made may still be finished.
        EXPECT_GE(made, stopper.PagesAtPress) << action;
        EXPECT_LE(made, stopper.PagesAtPress + 1) << action;
        // The bounds above are relative to the press. This fixed one also catches a press that
        // came far too late.
        EXPECT_LT(made, 50) << action;
        EXPECT_FALSE(QFileInfo::exists(rep->PrinterSettings.OutputFileName)) << action;
        EXPECT_EQ(messages().count(QStringLiteral("Остановлено пользователем")), ++shown) << action;
        EXPECT_TRUE(WaitWindows().isEmpty());
    }
}

// First a cancelled run, then one answered through the dialog, whose choices must reach the
// printed file, the runner and the settings file.
TEST_F(RepoEditTest, DialogRunRemembersItsChoices)
{
    TRepoEdit* runner = NewRunner();
    const QString settings = RepoEditPrintSettingsFileName(QStringLiteral("TGoodsForm"));

    // Cancelled by the caller: no settings, but "qr.ini" is written.
    runner->RepoButton = RepoAction::Cancel;
    EXPECT_EQ(runner->Execute(), RepoAction::Cancel);
    EXPECT_FALSE(QFileInfo::exists(settings));
    EXPECT_TRUE(QFileInfo::exists(RepoEditQRIniFileName()));

    // The shown dialog prints 2 copies of the variant chosen in it.
    TRepoEdit* designer = NewRunner();
    designer->VariantName = QStringLiteral("Второй");
    // Saving is what makes the variant appear in the dialog's list on the next runner.
    designer->SaveReport();
    runner = NewRunner();
    runner->ThReport()->PrinterSettings.OutputFileName = m_dir.filePath(QStringLiteral("dialog.pdf"));
    TDialogAnswers answers;
    answers.Steps << TDialogAnswers::Step([](QDialog* d) {
        auto* form = qobject_cast<TVarConfirmForm*>(d);
        // The step returns an int, so ASSERT is not possible; a wrong dialog is recorded and then
        // cancelled by hand.
        EXPECT_NE(form, nullptr);
        if (!form)
            return int(VarCommand::Cancel);
        EXPECT_EQ(form->EditCurrentVariant->topLevelItemCount(), 2);
        for (int i = 0; i < form->EditCurrentVariant->topLevelItemCount(); ++i) {
            if (form->EditCurrentVariant->topLevelItem(i)->text(0) == QStringLiteral("Второй"))
                form->Select(form->EditCurrentVariant->topLevelItem(i));
        }
        form->SpinEditCount->setValue(2);
        return int(VarCommand::Print);
    });
    EXPECT_EQ(runner->Execute(), RepoAction::Print);
    EXPECT_EQ(answers.Shown, 1);
    EXPECT_EQ(runner->VariantName, QStringLiteral("Второй"));
    // The report fits on one page, so the 2 set in the dialog means two pages.
    EXPECT_EQ(PdfPages(runner->ThReport()->PrinterSettings.OutputFileName).size(), 2);
    TStringList remembered;
    remembered.LoadFromFile(settings);
    // The key is spelled this way in the file, and a corrected spelling would no longer find the
    // value.
    EXPECT_EQ(remembered.Values(QStringLiteral("Copyes")), QStringLiteral("2"));
    EXPECT_EQ(remembered.Values(QStringLiteral("LastVARName")), QStringLiteral("Второй"));
    EXPECT_EQ(remembered.Values(QStringLiteral("InOnePaper")), QStringLiteral("0"));
    EXPECT_EQ(remembered.Values(QStringLiteral("PrinterNAME")), QStringLiteral("По умолчанию"));
    EXPECT_TRUE(QFileInfo::exists(RepoEditFolder() + QStringLiteral("ini/TGoodsForm.ini")));
}

// The print form of MakePrintForm as a form template.
const QByteArray GoodsFormText = R"(object GoodsForm: TGoodsForm
  Left = 0
  object QuickRep1: TQuickRep
    Page.Orientation = poPortrait
    Page.Values = (100.0 2970.0 150.0 2100.0 100.0 100.0 0.0)
    ReportTitle = #1058#1086#1074#1072#1088#1099
    object TitleBand: TQRBand
      Height = 40
      BandType = rbTitle
      object QRLabelTitle: TQRLabel
        Left = 10
        Top = 2
        Width = 200
        Height = 17
        Caption = 'Прайс-' +
          'лист'
        Font.Style = [fsBold]
      end
    end
    object DetailBand: TQRBand
      Top = 50
      Height = 20
      BandType = rbDetail
      object QRDBTextName: TQRDBText
        Width = 200
        Height = 17
        DataField = 'NAME'
      end
    end
  end
  object Source: TDataSource
    DataSet = Goods
  end
end
)";

// The template goes to disk, a variant is laid over it, and the request is handed straight to the
// registered runner, without the manager's window.
TEST_F(RepoEditTest, ManagerRunsQuickReportVariantsOfAFormTemplate)
{
    // The runner is found through a registry, so this object has to live as long as the requests
    // do.
    const TRepoEditRunnerRegistration registration;
    TClientDataSet* data = goods.get();
    // A saved variant that changes the title.
    TRepoEdit* designer = NewRunner();
    designer->ThReport()->findChild<TQRLabel*>(QStringLiteral("QRLabelTitle"))->Caption = QStringLiteral("Из варианта");
    designer->VariantName = QStringLiteral("Мой");
    designer->SaveReport();

    // No compiled print form: the report's form template serves.
    TRepoManager manager;
    manager.GroupName = QStringLiteral("TGoodsForm");
    {
        // The inner block closes the file before the manager reads it.
        QFile dfm(manager.GetReportFileName(TReportTypes::rtQRTMPL));
        ASSERT_TRUE(dfm.open(QIODevice::WriteOnly));
        dfm.write(GoodsFormText);
    }
    manager.SetDataSet(data);
    int needData = 0;
    QString pdf = m_dir.filePath(QStringLiteral("template.pdf"));
    // The report does not exist before the run, so this handler is the first place where it can be
    // checked and given an output file. By then the variant has been applied, as the caption
    // shows.
    manager.OnNeedData = [&](QObject* Sender) {
        auto* runner = qobject_cast<TRepoEdit*>(Sender);
        ASSERT_NE(runner, nullptr);
        ++needData;
        TQuickRep* rep = runner->ThReport();
        EXPECT_EQ(rep->objectName(), QStringLiteral("QuickRep1"));
        // The template spells this title as character codes, which the loader has to turn into
        // text.
        EXPECT_EQ(rep->ReportTitle, QStringLiteral("Товары"));
        EXPECT_EQ(rep->findChild<TQRLabel*>(QStringLiteral("QRLabelTitle"))->Caption, QStringLiteral("Из варианта"));
        EXPECT_EQ(rep->DataSet, data);
        rep->PrinterSettings.OutputFileName = pdf;
    };
    TReportRunRequest request;
    request.Manager = &manager;
    request.Action = TReportAction::Print;
    request.Variant = QStringLiteral("Мой");
    request.PrinterName = QStringLiteral("По умолчанию");
    request.Copies = 1;
    request.FileName = manager.GetReportFileName(TReportTypes::rtQR);
    ASSERT_NE(ReportRunner(TReportTypes::rtQR), nullptr);
    ReportRunner(TReportTypes::rtQR)->Run(request);
    EXPECT_EQ(needData, 1);
    const QString text = Simplified(PdfPages(pdf).join(u'\n'));
    // The variant's caption and the first and last goods together show that the form, the variant
    // and the data all reached the paper.
    for (const QString& expected : {QStringLiteral("Из варианта"), QStringLiteral("Товар №1"), QStringLiteral("Товар №3")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(messages().join(u'\n').contains(QStringLiteral("Не найдена печатная форма")));
}

// The command passes from the window to the opener, from there to the QuickReport runner and at
// last to the designer, which notes what it was given.
TEST_F(RepoEditTest, NewQuickReportVariantOfAGroupWithoutAPrintForm)
{
    const TRepoEditRunnerRegistration registration;
    // The designer opens on an empty report named "QuickRep".
    struct TOpener : IReportDesignerOpener
    {
        // The opener sends the request back to the runner at once instead of showing a window.
        void OpenDesigner(const TReportRunRequest& Request) override { ReportRunner(TReportTypes::rtQR)->Run(Request); }
    } opener;
    // The opener is declared before its registration, so the registration ends first and does not
    // outlive the object it refers to.
    const TRegistration<IReportDesignerOpener> openerRegistration(&opener);
    struct TDesigner : IRepoEditDesigner
    {
        QString Report, ReportName, Variant;
        // The start value separates "Edit was not called" from a report with 0 bands.
        int Bands = -1;
        void Edit(TRepoEdit& Runner) override
        {
            // The values are copied during the call, because the test has no hold on this runner
            // afterwards.
            Report = Runner.ThReport()->objectName();
            Bands = int(Runner.ThReport()->Bands().size());
            ReportName = Runner.ReportName;
            Variant = Runner.CurrVariant;
        }
    } designer;
    const TRegistration<IRepoEditDesigner> designerRegistration(&designer);
    TRepoManager manager;
    manager.GroupName = QStringLiteral("Остатки");
    TDialogAnswers answers;
    answers.Steps << TDialogAnswers::Step([](QDialog*) { return RepoCommand::NewQR; });
    manager.Execute(0);
    EXPECT_EQ(answers.Shown, 1);
    EXPECT_EQ(designer.Report, QStringLiteral("QuickRep"));
    EXPECT_EQ(designer.Bands, 0);
    EXPECT_EQ(designer.ReportName, QStringLiteral("Остатки"));
    EXPECT_EQ(designer.Variant, QStringLiteral("- Вариант по умолчанию -"));
    // Creating a report needs no existing variant, so the warning about missing ones must not
    // appear.
    EXPECT_FALSE(messages().join(u'\n').contains(QStringLiteral("Нет вариантов печатных форм"))) << messages().join(u'\n').toStdString();
}

// The same action is run without a designer and then with one. The data step and the closing event
// belong to the run itself and happen even when only the notice is shown.
TEST_F(RepoEditTest, DesignerActionOpensTheRegisteredDesigner)
{
    struct TDesigner : IRepoEditDesigner
    {
        TRepoEdit* Edited = nullptr;
        void Edit(TRepoEdit& Runner) override { Edited = &Runner; }
    };
    TRepoEdit* runner = NewRunner();
    int needData = 0, after = 0;
    runner->OnNeedData = [&](QObject*) { ++needData; };
    runner->AfterReport = [&](QObject*) { ++after; };
    runner->RepoButton = RepoAction::Designer;
    runner->CurrCount = 3;
    runner->CurrInOnePaper = 1;
    EXPECT_EQ(runner->DoReportWTDialog(false), RepoAction::Designer);
    EXPECT_TRUE(messages().contains(QStringLiteral("Редактор отчетов QuickReport пока недоступен")));
    // The three copies set above do not multiply the data step when the report is designed.
    EXPECT_EQ(needData, 1);
    EXPECT_EQ(after, 1);

    TDesigner designer;
    const TRegistration<IRepoEditDesigner> registration(&designer);
    runner->DoReportWTDialog(false);
    EXPECT_EQ(designer.Edited, runner);
    EXPECT_EQ(needData, 2);
}
