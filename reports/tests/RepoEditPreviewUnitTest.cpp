/*
 * Drives the report preview window through its buttons, keys and dialogs, and checks what it
 * shows, saves and prints. Some tests hand it pages built here, adding them and then marking the
 * set finished; others let a grouped report produce the pages, either prepared beforehand or while
 * the window is already open. In that last case a timer catches the window from inside the
 * report's Preview call. The fixture holds the current window in one shared pointer, so a test
 * that opens a second window deletes the first one before that.
 */
#include "reports/RepoEditPreviewUnit.h"

#include "platform/report/QRPages.h"
#include "platform/report/QuickRep.h"
#include "platform/report/tests/ReportTestSupport.h"
#include "reports/tests/ReportsTestSupport.h"
#include "services/IniFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace {

// A page with one line of text.
TQRPreparedPage textPage(const QString& Text)
{
    // The page is A4, given in millimetres and converted to page pixels. The text is put in before
    // its frame, and the test of saved pages relies on this order when it reads the text from the
    // first item. The frame lies 10 units outside the text rectangle on each side.
    TQRPreparedPage page;
    page.Size = QSizeF(MMToQRPixels(210), MMToQRPixels(297));
    TQRPageItem item;
    item.ItemKind = TQRPageItem::TextKind;
    item.Rect = QRectF(40, 40, 500, 40);
    item.Text = Text;
    item.Font = QFont(QStringLiteral("DejaVu Sans"), 14);
    item.Color = Qt::black;
    page.Items.push_back(item);
    TQRPageItem frame;
    frame.ItemKind = TQRPageItem::RectKind;
    frame.Rect = QRectF(30, 30, 520, 60);
    frame.Pen = QPen(Qt::black);
    page.Items.push_back(frame);
    return page;
}

// Numbering continues from the pages already there, so calling it three times with 1 gives the
// same texts as calling it once with 3. It does not mark the set as finished; the tests do that
// themselves, because the window acts differently until then.
void addPages(TQRPreparedPages& Pages, int Count)
{
    for (int i = 0; i < Count; ++i)
        Pages.AddPage(textPage(QStringLiteral("Страница %1").arg(Pages.Count() + 1)));
}

} // namespace

// The window is deleted before the base fixture is torn down. The pointer is a QPointer, so it
// turns null when a test deletes the window itself, and the delete in TearDown then does nothing.
class PreviewTest : public ReportsTest
{
protected:
    void TearDown() override
    {
        delete preview;
        ReportsTest::TearDown();
    }
    // Deletion on close is switched off so that a test can still query a closed window, and the
    // fixture stays its owner. An earlier window is not deleted here, only forgotten, so the
    // caller deletes it first.
    TRepoEditPreview* open(TQRPreparedPages* Pages)
    {
        preview = new TRepoEditPreview(nullptr, Pages);
        preview->setAttribute(Qt::WA_DeleteOnClose, false);
        preview->resize(900, 700);
        preview->Show();
        PumpEvents(10);
        return preview;
    }
    // Takes the preview that the engine opens, as soon as it stands (before the report's first
    // page), and runs Then on it.
    void catchPreview(QTimer& Watch, const std::function<void()>& Then)
    {
        // A zero interval fires on each pass of the event loop, which is how the window is caught
        // before the first page. The timer must outlive the Preview call, as the handler refers to
        // it.
        Watch.setInterval(0);
        QObject::connect(&Watch, &QTimer::timeout, [this, &Watch, Then] {
            if (!FirstPreviewForm())
                return;
            // Stopping first makes Then run just once, even if it handles events itself.
            Watch.stop();
            preview = FirstPreviewForm();
            // Without this the window would delete itself on closing, and the checks after Preview
            // returns would find a null pointer.
            preview->setAttribute(Qt::WA_DeleteOnClose, false);
            Then();
        });
        Watch.start();
    }
    QPointer<TRepoEditPreview> preview;
};

TEST_F(PreviewTest, PagesArriveOneRowBehindUntilFinished)
{
    TQRPreparedPages pages;
    TRepoEditPreview* p = open(&pages);
    QList<int> rowsWhileProducing;
    QList<bool> printWhileProducing;
    // While pages are being produced, the row of a page appears only when the next page arrives:
    // after pages 1, 2 and 3 the grid has 0, 1 and 2 rows. Printing stays disabled during that
    // time.
    for (int i = 0; i < 3; ++i) {
        addPages(pages, 1);
        rowsWhileProducing << p->ThumbGrid->rowCount();
        printWhileProducing << p->BtnPrint->isEnabled();
    }
    EXPECT_EQ(rowsWhileProducing, (QList<int>{0, 1, 2}));
    EXPECT_EQ(printWhileProducing, (QList<bool>{false, false, false}));
    EXPECT_FALSE(p->ButtonLastPage->isEnabled());
    // Finishing adds the row held back, enables printing, saving and the jump to the last page,
    // and hides the gauge.
    pages.SetFinished(true);
    EXPECT_EQ(p->ThumbGrid->rowCount(), 3);
    EXPECT_EQ(p->Panel2->text(), QStringLiteral("Стр.  1  из  3"));
    EXPECT_TRUE(p->BtnPrint->isEnabled() && p->ButtonLastPage->isEnabled() && p->SaveReport->isEnabled());
    EXPECT_FALSE(p->Gauge->isVisible());
    p->ButtonLastPage->click();
    EXPECT_EQ(p->Panel2->text(), QStringLiteral("Стр.  3  из  3"));
    // Rows count from 0 and pages from 1, so page 3 is row 2. The selection works both ways:
    // turning the page moves the row, and choosing row 1 below shows page 2.
    EXPECT_EQ(p->ThumbGrid->currentRow(), 2);
    p->ThumbGrid->setCurrentCell(1, 0);
    EXPECT_EQ(p->QRPreview->PageNumber(), 2);
    saveShot(p, QStringLiteral("preview"));
}

TEST_F(PreviewTest, ZoomButtonsEnlargeAndShrink)
{
    TQRPreparedPages pages;
    addPages(pages, 1);
    pages.SetFinished(true);
    TRepoEditPreview* p = open(&pages);
    p->Zoom100->click();
    EXPECT_EQ(p->QRPreview->Zoom(), 100);
    EXPECT_TRUE(p->Zoom100->isChecked());
    // One click changes the zoom by 5: 100 goes to 105, and two clicks back give 95. The 100 %
    // button is released as soon as the zoom leaves that value.
    p->ButtonZoomIn->click();
    EXPECT_EQ(p->QRPreview->Zoom(), 105);
    EXPECT_EQ(p->CheckZoom->currentText(), QStringLiteral("105"));
    EXPECT_FALSE(p->Zoom100->isChecked());
    p->ButtonZoomOut->click();
    p->ButtonZoomOut->click();
    EXPECT_EQ(p->QRPreview->Zoom(), 95);
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the test emits it itself.
    p->CheckZoom->setCurrentIndex(2);
    p->CheckZoom->activated(2);
    EXPECT_EQ(p->QRPreview->Zoom(), 50);
    // Text that is not a number leaves the zoom as it was.
    p->CheckZoom->setEditText(QStringLiteral("abc"));
    p->CheckZoomChange();
    EXPECT_EQ(p->QRPreview->Zoom(), 50);
    const int before = p->QRPreview->Zoom();
    // The fitted value depends on the window's layout, so only the change itself is checked, and
    // that the box shows the same number.
    p->ZoomToWidth->click();
    EXPECT_NE(p->QRPreview->Zoom(), before);
    EXPECT_EQ(p->CheckZoom->currentText(), QString::number(p->QRPreview->Zoom()));
}

TEST_F(PreviewTest, HeldNextPageStepsAt500Then300Then100)
{
    TQRPreparedPages pages;
    addPages(pages, 20);
    pages.SetFinished(true);
    TRepoEditPreview* p = open(&pages);
    QElapsedTimer clock;
    QList<qint64> steps;
    QList<int> intervals;
    clock.start();
    // The signals are emitted directly instead of using click(), because the time between press
    // and release is what is being tested. Twenty pages leave enough room for the steps never to
    // reach the end.
    emit p->ButtonNextPage->pressed();
    EXPECT_EQ(p->Timer->interval(), 500);
    // Three steps of the held button, each waited for (however busy the machine), then the release.
    for (int i = 0; i < 3; ++i) {
        const int before = p->QRPreview->PageNumber();
        ASSERT_TRUE(PumpUntil([&] { return p->QRPreview->PageNumber() != before; }, 120000)) << i;
        steps << clock.elapsed();
        intervals << p->Timer->interval();
    }
    emit p->ButtonNextPage->released();
    emit p->ButtonNextPage->clicked();
    // Longer than the last interval of 100 ms, so a timer still running after the release would
    // turn another page and be noticed.
    PumpEvents(200);
    // The gaps are at least the intervals (a busy machine only makes them longer).
    EXPECT_GE(steps[0], 470);
    EXPECT_EQ(intervals, (QList<int>{300, 100, 100}));
    EXPECT_GE(steps[1] - steps[0], 280);
    // Page 1 plus three steps of the timer.
    EXPECT_EQ(p->QRPreview->PageNumber(), 4) << "the click ending the press adds no step";

    // The next press starts at 500 again; a short click steps once.
    emit p->ButtonNextPage->pressed();
    emit p->ButtonNextPage->released();
    emit p->ButtonNextPage->clicked();
    // From page 4 the short click goes to page 5, which is 2 + 3.
    EXPECT_EQ(p->QRPreview->PageNumber(), 2 + steps.size());
}

TEST_F(PreviewTest, APageLimitStopsTheReportAndTheEngineShowsItsPreviewHere)
{
    {
        // The same report without a limit has at least four pages. This proves that the two pages
        // found below come from the limit and not from a short report.
        auto goods = MakeGoods(300, 50);
        auto whole = MakeGroupedReport(goods.get());
        TQRPreparedPages all;
        whole->Prepare(all);
        ASSERT_GE(all.Count(), 4);
    }
    auto goods = MakeGoods(300, 50);
    auto rep = MakeGroupedReport(goods.get());
    const TReportPreviewRegistration registered;
    // The limit is set as soon as the window stands, before the report's first page.
    QTimer watch;
    catchPreview(watch, [this] { preview->PageLimit = 2; });
    rep->Preview();
    // Null here means that the timer never saw a window while Preview ran.
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Report(), rep.get());
    EXPECT_EQ(preview->QRPrinter()->Count(), 2);
    // A report cut short still counts as finished, so the page count in the status bar is final.
    EXPECT_TRUE(preview->Finished());
    EXPECT_EQ(preview->Panel2->text(), QStringLiteral("Стр.  1  из  2"));
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Предварительный просмотр: Товары"));
    preview->resize(900, 700);
    saveShot(preview, QStringLiteral("preview-report"));
}

TEST_F(PreviewTest, SavedPagesLoadBackFromDiskAndStore)
{
    TQRPreparedPages pages;
    addPages(pages, 3);
    pages.SetFinished(true);
    TRepoEditPreview* p = open(&pages);
    const QString file = m_dir.path() + QStringLiteral("/pages.QRP");
    ASSERT_TRUE(p->SaveToFile(file));
    // The same pages are also put into the file store under a name with a backslash, so that the
    // loop below can load them both from disk and from the store by name.
    store.DBFileFromFile(QStringLiteral("reports\\pages.QRP"), file, ptZLib);
    delete preview;

    for (const QString& name : {file, QStringLiteral("reports\\pages.QRP")}) {
        TQRPreparedPages loaded;
        TRepoEditPreview* q = open(&loaded);
        q->LoadFile(name);
        EXPECT_EQ(loaded.Count(), 3) << qPrintable(name);
        // Page() counts from 0, so this is the third page. Its text shows that the contents
        // survived and not just the number of pages.
        EXPECT_EQ(loaded.Page(2).Items.front().Text, QStringLiteral("Страница 3"));
        EXPECT_EQ(q->Panel2->text(), QStringLiteral("Стр.  1  из  3"));
        EXPECT_EQ(q->windowTitle(), QStringLiteral("Предварительный просмотр: ") + name);
        EXPECT_EQ(q->ThumbGrid->rowCount(), 3);
        delete preview;
    }
    TQRPreparedPages none;
    TRepoEditPreview* q = open(&none);
    q->LoadFile(QStringLiteral("reports\\нет.QRP"));
    // The comparison is with the whole list of messages, so it also shows that the two successful
    // loads above reported nothing.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Файл не найден!")});
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(PreviewTest, SaveExportsByTheFirstThreeLettersOfTheExtension)
{
    TQRPreparedPages pages;
    addPages(pages, 2);
    pages.SetFinished(true);
    TRepoEditPreview* p = open(&pages);
    // Each case gives the expected first bytes of the written file, which tell the real format
    // apart from the extension. The letter case of the extension does not matter, as "r.Xlsx"
    // shows: its start "PK" is that of a zip archive.
    const struct
    {
        const char* name;
        bool saved;
        QByteArray start;
    } cases[] = {
        {"r.html", true, "<!DOCTYPE html>"},   // the writer of "HTM"
        {"r.Xlsx", true, "PK"},
        {"r.pdf", true, "%PDF"},
        {"r.tiff", true, "II*"},
        {"r.jpeg", false, {}},                 // "JPE": no writer, nothing saved
    };
    for (const auto& c : cases) {
        const QString file = m_dir.path() + QLatin1Char('/') + QLatin1String(c.name);
        EXPECT_EQ(p->SaveToFile(file), c.saved) << c.name;
        QFile f(file);
        // Opening for reading fails if the file does not exist, so for the unsupported extension
        // this checks that no empty file is left behind.
        EXPECT_EQ(f.open(QIODevice::ReadOnly), c.saved) << c.name;
        if (c.saved)
            EXPECT_TRUE(f.read(64).startsWith(c.start)) << c.name;
    }
    const QString html = m_dir.path() + QStringLiteral("/r.html");
    QFile f(html);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Text of the second page proves that the export goes on past the page being shown.
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("Страница 2")));
}

TEST_F(PreviewTest, ThumbnailWidthIsRemembered)
{
    TQRPreparedPages pages;
    addPages(pages, 1);
    pages.SetFinished(true);
    TRepoEditPreview* p = open(&pages);
    p->Splitter->setSizes({230, 600});
    PumpEvents(10);
    // The width is read back after the layout instead of expecting 230, because the splitter may
    // adjust the sizes it is given.
    const int width = p->ThumbGrid->width();
    // The width is in the ini file once the window is gone, so the file is read only after the
    // delete. The second window gets the same size from open(), which makes the two widths
    // comparable.
    delete preview;
    TMemIniFile ini(GetAppLocalDataFolder() + QStringLiteral("qrpreview.ini"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("common"), QStringLiteral("splitter"), 0), width);
    TRepoEditPreview* q = open(&pages);
    EXPECT_EQ(q->ThumbGrid->width(), width);
}

TEST_F(PreviewTest, PrinterSetupAndPrintUseTheReportsSettings)
{
    auto goods = MakeGoods(3, 10);
    auto rep = MakeGroupedReport(goods.get());
    const QString pdf = m_dir.path() + QStringLiteral("/printed.pdf");
    // With an output file set, printing writes a PDF, so the test needs no printer.
    rep->PrinterSettings.OutputFileName = pdf;
    int printed = 0;
    rep->AfterPrint = [&printed] { ++printed; };
    auto* pages = new TQRPreparedPages(rep.get());
    rep->Prepare(*pages);
    TRepoEditPreview* p = open(pages);
    ASSERT_EQ(p->Report(), rep.get());

    TDialogAnswers answers;
    // Two answers in order: the first sets two copies and accepts, the second cancels.
    answers.Steps << [](QDialog* d) {
        auto* dialog = qobject_cast<QPrintDialog*>(d);
        EXPECT_NE(dialog, nullptr);
        dialog->printer()->setCopyCount(2);
        return int(QDialog::Accepted);
    } << [](QDialog*) { return int(QDialog::Rejected); };
    p->btnPrintSetup->click();
    EXPECT_EQ(rep->PrinterSettings.Copies, 2);
    // Accepting the dialog takes over the number of copies but must keep the output file, or the
    // print below would go elsewhere.
    EXPECT_EQ(rep->PrinterSettings.OutputFileName, pdf);
    rep->PrinterSettings.Copies = 1;
    p->btnPrintSetup->click();
    EXPECT_EQ(rep->PrinterSettings.Copies, 1) << "cancelled";

    p->BtnPrint->click();
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);
    // Exactly one call: neither preparing the pages nor the printer dialogs count as printing.
    EXPECT_EQ(printed, 1);
}

TEST_F(PreviewTest, KeysTurnPagesAndProgressShowsInStepsOfFive)
{
    TQRPreparedPages pages;
    addPages(pages, 5);
    pages.SetFinished(true);
    TRepoEditPreview* p = open(&pages);
    // The keys act in sequence, each from the page the previous one left: 1, 2, 5, 4, 1, 5, 1. The
    // last Page Up is pressed on page 1 and must stay there.
    struct Key
    {
        int Code;
        Qt::KeyboardModifiers Modifiers;
        int Page;
    } keys[] = {
        {Qt::Key_PageDown, Qt::NoModifier, 2}, {Qt::Key_PageDown, Qt::ControlModifier, 5},
        {Qt::Key_PageUp, Qt::NoModifier, 4},   {Qt::Key_Home, Qt::NoModifier, 1},
        {Qt::Key_End, Qt::NoModifier, 5},      {Qt::Key_PageUp, Qt::ControlModifier, 1},
        {Qt::Key_PageUp, Qt::NoModifier, 1},
    };
    for (const Key& k : keys) {
        QKeyEvent press(QEvent::KeyPress, k.Code, k.Modifiers);
        QApplication::sendEvent(p, &press);
        EXPECT_EQ(p->QRPreview->PageNumber(), k.Page) << k.Code;
    }

    // The label changes only after a move of at least 5 from the value it last showed. So 3 shows
    // nothing, 7 shows "7%", 10 is only 3 further and keeps it, and 12 is 5 further and replaces
    // it. 100 clears the label, and the 4 after it shows nothing again. The gauge follows each
    // value.
    const std::pair<int, QString> progress[] = {
        {3, QString()}, {7, QStringLiteral("7%")}, {10, QStringLiteral("7%")}, {12, QStringLiteral("12%")},
        {100, QString()}, {4, QString()},
    };
    p->Panel1->clear();
    for (const auto& [value, shown] : progress) {
        p->QRPreviewProgressUpdate(value);
        EXPECT_EQ(p->Panel1->text(), shown) << value;
        EXPECT_EQ(p->Gauge->value(), value);
    }

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(p, &escape);
    // Escape closes the window; it can still be asked because open() switched off deletion on
    // close.
    EXPECT_FALSE(p->isVisible());
}

TEST_F(PreviewTest, SearchAsksForTextAndCaseAndShowsTheFirstPageHoldingIt)
{
    TQRPreparedPages pages;
    addPages(pages, 3);
    pages.SetFinished(true);
    TRepoEditPreview* p = open(&pages);
    // The searches build on each other, as each starts on the page the previous one left. The last
    // text is on all three pages, so landing on page 1 from page 3 shows that the search does not
    // start at the current page.
    struct Search
    {
        QString Text;
        bool MatchCase;
        bool Accept;
        int Page; // shown after the search
    } searches[] = {
        {QStringLiteral("страница 2"), false, true, 2},
        {QStringLiteral("страница 3"), true, true, 2},  // the case differs: not found, the page stays
        {QStringLiteral("Страница 3"), true, true, 3},
        {QStringLiteral("Страница 1"), false, false, 3}, // cancelled
        {QStringLiteral("ница"), false, true, 1},       // from the first page on
    };
    for (const Search& s : searches) {
        TDialogAnswers answers;
        QString shownText;
        bool shownCase = false;
        answers.Steps << [&](QDialog* d) {
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("EditText"));
            auto* matchCase = d->findChild<QCheckBox*>(QStringLiteral("CheckMatchCase"));
            EXPECT_TRUE(edit && matchCase);
            if (!edit || !matchCase)
                return 0;
            // The offered text and case are read before they are overwritten, since they show what
            // the window remembered from earlier searches.
            shownText = edit->text();
            shownCase = matchCase->isChecked();
            edit->setText(s.Text);
            matchCase->setChecked(s.MatchCase);
            return s.Accept ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        p->BtnFind->click();
        EXPECT_EQ(answers.Shown, 1) << s.Text.toStdString();
        EXPECT_EQ(p->QRPreview->PageNumber(), s.Page) << s.Text.toStdString();
        EXPECT_EQ(p->Panel2->text(), QStringLiteral("Стр.  %1  из  3").arg(s.Page));
        // The comparison by address works because the loop goes by reference. The search
        // remembered here was accepted but found nothing, so remembering does not depend on a hit.
        if (&s == &searches[2]) // the last accepted search is offered again
            EXPECT_EQ(std::pair(shownText, shownCase), std::pair(QStringLiteral("страница 3"), true));
    }
}

TEST_F(PreviewTest, TheReportsHookSeesTheEventsAndMayTakeThemOver)
{
    auto goods = MakeGoods(40, 10);
    auto rep = MakeGroupedReport(goods.get());
    auto* pages = new TQRPreparedPages(rep.get());
    rep->Prepare(*pages);
    const QString pdf = m_dir.path() + QStringLiteral("/printed.pdf");
    rep->PrinterSettings.OutputFileName = pdf;
    QList<int> events;
    // Events listed here are claimed by the hook, and the window then skips its own action. The
    // hook refers to this list, so clearing it later gives printing back to the window.
    QList<int> handled{3, 5, 6};
    rep->OnPreviewEvent = [&](int Event, bool& Handled) {
        events << Event;
        Handled = handled.contains(Event);
    };
    TDialogAnswers answers;
    TRepoEditPreview* p = open(pages);
    // Opening the window reports event 0, which is why the hook is set before open().
    EXPECT_EQ(events, QList<int>{0});
    p->BtnPrint->click();
    p->LoadReport->click();
    p->SaveReport->click();
    // Printing, loading and saving were claimed by the hook, so no dialog appeared and no PDF was
    // written.
    EXPECT_EQ(answers.Shown, 0);
    EXPECT_FALSE(QFile::exists(pdf));
    p->btnPrintSetup->click(); // not handled: the printer dialog shows
    EXPECT_EQ(answers.Shown, 1);
    EXPECT_EQ(events, (QList<int>{0, 3, 5, 6, 4}));

    handled.clear();
    p->BtnPrint->click();
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(events.last(), 3);
}

TEST_F(PreviewTest, TheProducersProgressReachesTheStatusBar)
{
    auto goods = MakeGoods(300, 50);
    auto rep = MakeGroupedReport(goods.get());
    const TReportPreviewRegistration registered;
    QList<int> gauge;
    QStringList panel;
    QTimer watch;
    // The gauge is connected as soon as the window is caught, before the report has produced its
    // pages, so the early values are recorded too.
    catchPreview(watch, [&] {
        QObject::connect(preview->Gauge, &QProgressBar::valueChanged, [&](int Value) {
            gauge << Value;
            panel << preview->Panel1->text();
        });
    });
    rep->Preview();
    ASSERT_NE(preview, nullptr);
    // At least three different values in rising order, with the middle one above 0, show steady
    // progress instead of a single jump to 100 at the end. The signal comes only on a change, so
    // repeated values are not counted.
    ASSERT_GE(gauge.size(), 3) << gauge.size();
    EXPECT_TRUE(std::is_sorted(gauge.begin(), gauge.end()));
    EXPECT_GT(gauge[gauge.size() / 2], 0);
    EXPECT_EQ(gauge.last(), 100);
    EXPECT_TRUE(panel.join(u' ').contains(u'%')) << panel.join(u' ').toStdString();
    EXPECT_EQ(preview->Panel1->text(), QString());
    EXPECT_FALSE(preview->Gauge->isVisible());
}

// The preview fits the page to its width when the window has its size, not before (a fit to the
// few pixels of a window still being laid out gave 8 %), and keeps fitting while the width fits;
// a zoom of the user's stays.
TEST_F(PreviewTest, ThePageFitsTheWidthTheWindowGets)
{
    TQRPreparedPages pages;
    // The window is built by hand instead of through open(), because here the page must arrive
    // before the window gets its size and is shown.
    preview = new TRepoEditPreview(nullptr, &pages);
    preview->setAttribute(Qt::WA_DeleteOnClose, false);
    addPages(pages, 1);
    pages.SetFinished(true);
    preview->resize(900, 700);
    preview->Show();
    PumpEvents(10);
    const int fitted = preview->QRPreview->Zoom();
    EXPECT_GE(fitted, 50) << "the page fitted into a window without its size";
    preview->resize(1400, 700);
    PumpEvents(10);
    EXPECT_GT(preview->QRPreview->Zoom(), fitted);
    // Choosing 100 % ends the fitting to the width, so the resize that follows must leave the zoom
    // alone.
    preview->Zoom100->click();
    preview->resize(1000, 700);
    PumpEvents(10);
    EXPECT_EQ(100, preview->QRPreview->Zoom());
}

// "Печать" with no printer in the system says so in words, and what to do instead.
TEST_F(PreviewTest, PrintingWithoutAPrinterSaysWhy)
{
    // The message can be provoked only where the system has no printer, so elsewhere the test is
    // skipped, not failed.
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has a printer";
    TQRPreparedPages pages;
    addPages(pages, 1);
    pages.SetFinished(true);
    TRepoEditPreview* p = open(&pages);
    p->BtnPrint->click();
    // A notice is recorded as its title and its text joined by "|". The second check looks for the
    // export button's name, which is the way out offered to the user.
    const QString told = notices().join(u'\n');
    EXPECT_TRUE(told.contains(QStringLiteral("Печать не выполнена|В системе не установлен ни один принтер."))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("«Экспорт»"))) << told.toStdString();
}
