/*
 * Shows the prepared pages of a report in a window with thumbnails, zoom, search, printing, saving
 * and loading. TQRPreviewControl draws one page at a time and keeps the zoom; TRepoEditPreview
 * connects it to the toolbar, the thumbnail grid and the page object. The page object may still be
 * filling: its signals lead to QRPreviewPageAvailable and QRPreviewProgressUpdate, and
 * CheckFinished does the closing steps once. Page changes go through SelectPage, which keeps the
 * view, the page box and the grid in step. Page numbers count from 1 in the window and from 0 in
 * TQRPreparedPages.
 */
#include "reports/RepoEditPreviewUnit.h"

#include "core/Exception.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/report/QRExport.h"
#include "platform/report/QRPages.h"
#include "platform/report/QuickRep.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>

namespace {

std::atomic<int> previewStyleFlag{0};
// A QPointer, so it becomes null by itself when the window is destroyed; closeEvent clears it
// earlier.
QPointer<TRepoEditPreview> firstPreview;

QString previewIniName()
{
    return GetAppLocalDataFolder() + QStringLiteral("qrpreview.ini");
}

// Milliseconds before a held button starts to repeat. step also compares the timer's interval with
// this value to see whether repeating has begun, so the timer must be given this same constant.
constexpr int HeldFirstInterval = 500;

// The page pictures of the thumbnail grid: white page, frame and shadow; the number alone in a
// narrow grid.
class TThumbDelegate : public QStyledItemDelegate
{
public:
    TThumbDelegate(TRepoEditPreview* Preview) : QStyledItemDelegate(Preview), FPreview(Preview) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        // The row number is the page's index. A grid wider than 50 pixels shows the picture, one
        // of 7 to 50 pixels just the number, and a narrower one nothing. A row beyond the prepared
        // pages also gets the number alone.
        TQRPreparedPages* pages = FPreview->QRPrinter();
        const QRect cell = Option.rect;
        Painter->save();
        if (Option.state & QStyle::State_Selected)
            Painter->fillRect(cell, Option.palette.highlight());
        const int width = FPreview->ThumbGrid->width();
        if (width > 50 && pages && Index.row() < pages->Count()) {
            const int margin = 5;
            // Room is left for the margin, the 3-pixel shadow and the number's line. With a font
            // 15 high, a cell of 140 by 190 leaves a page of 127 by 162.
            const QRect page = cell.adjusted(margin, margin, -margin - 3, -margin - 3 - Option.fontMetrics.height());
            Painter->fillRect(page.translated(3, 3), Qt::darkGray);
            Painter->fillRect(page, Qt::white);
            pages->DrawPage(Index.row(), *Painter, page);
            Painter->setPen(Qt::black);
            Painter->drawRect(page);
            Painter->drawText(QRect(cell.left(), page.bottom() + 2, cell.width(), Option.fontMetrics.height()),
                              Qt::AlignCenter, QString::number(Index.row() + 1));
        } else if (width > 6) {
            Painter->drawText(cell, Qt::AlignCenter, QString::number(Index.row() + 1));
        }
        // Undoes the pen set above and whatever DrawPage changed, since the grid uses the same
        // painter for the next cells.
        Painter->restore();
    }

private:
    TRepoEditPreview* FPreview;
};

// The canvas of the preview control: the page, white, at the control's zoom.
class TPageCanvas : public QWidget
{
public:
    explicit TPageCanvas(TQRPreviewControl* Control) : QWidget(Control), FControl(Control) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().dark());
        TQRPreparedPages* pages = FControl->Pages();
        // The border of 10 pixels on each side must match the 20 that updateCanvas adds and
        // applyFit subtracts. A page number out of range leaves a blank white page.
        const QRect page = rect().adjusted(10, 10, -10, -10);
        p.fillRect(page, Qt::white);
        if (pages && FControl->PageNumber() >= 1 && FControl->PageNumber() <= pages->Count())
            pages->DrawPage(FControl->PageNumber() - 1, p, page);
        p.setPen(Qt::black);
        p.drawRect(page);
    }

private:
    TQRPreviewControl* FControl;
};

} // namespace

int SetPreviewFormStyleFlag(int Value)
{
    // Returns the former value, so a caller can put it back afterwards.
    return previewStyleFlag.exchange(Value);
}

int PreviewFormStyleFlag()
{
    return previewStyleFlag.load();
}

TRepoEditPreview* FirstPreviewForm()
{
    return firstPreview;
}

// ---- The preview control ----------------------------------------------------------------------

TQRPreviewControl::TQRPreviewControl(QWidget* Parent) : QScrollArea(Parent), FCanvas(new TPageCanvas(this))
{
    // The scroll area takes ownership of the canvas. Its size is set in updateCanvas, since the
    // area does not resize its widget by default.
    setWidget(FCanvas);
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::StrongFocus);
    updateCanvas();
}

void TQRPreviewControl::SetPages(TQRPreparedPages* Pages)
{
    // The view goes back to page 1 but keeps its zoom and fit mode.
    FPages = Pages;
    FPageNumber = 1;
    updateCanvas();
}

void TQRPreviewControl::SetPageNumber(int Page)
{
    // The number is stored unchecked; PageSize and the canvas test the range themselves before
    // they use it.
    FPageNumber = Page;
    updateCanvas();
}

void TQRPreviewControl::SetZoom(int Percent)
{
    // A zoom chosen by number ends the fit mode, so later window resizes leave it alone.
    FFit = TFit::None;
    applyZoom(Percent);
}

void TQRPreviewControl::applyZoom(int Percent)
{
    // Clamped to 5 to 1000 percent: a request for 3 gives 5. The fit mode is not touched, because
    // applyFit comes through here too.
    FZoom = qBound(5, Percent, 1000);
    updateCanvas();
    emit ZoomChanged(FZoom);
}

QSizeF TQRPreviewControl::PageSize() const
{
    if (FPages && FPageNumber >= 1 && FPageNumber <= FPages->Count())
        return FPages->Page(FPageNumber - 1).Size;
    // Without a valid page the size of an A4 sheet is used, so the canvas and the thumbnails have
    // a sensible shape before the first page arrives.
    return QSizeF(MMToQRPixels(210), MMToQRPixels(297));
}

void TQRPreviewControl::ZoomToFit()
{
    // The mode is stored before fitting. If the viewport is still too small, applyFit returns and
    // the next resizeEvent tries again.
    FFit = TFit::Page;
    applyFit();
}

void TQRPreviewControl::ZoomToWidth()
{
    FFit = TFit::Width;
    applyFit();
}

void TQRPreviewControl::applyFit()
{
    // A viewport not yet laid out would fit the page into a few pixels.
    const QSize room = viewport()->size() - QSize(20, 20);
    const QSizeF page = PageSize();
    if (room.width() < 100 || room.height() < 100 || page.width() <= 0 || page.height() <= 0)
        return;
    // The smaller ratio lets the whole page fit. A page of 800 by 1000 in a room of 600 by 900
    // gives min(0.75, 0.9), so 75 percent; the fraction is cut off, which keeps the page inside
    // the room.
    if (FFit == TFit::Page)
        applyZoom(int(qMin(room.width() / page.width(), room.height() / page.height()) * 100));
    else if (FFit == TFit::Width)
        applyZoom(int((room.width() - verticalScrollBar()->sizeHint().width()) / page.width() * 100));
}

void TQRPreviewControl::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    // In a fit mode the zoom follows the window; otherwise it stays, and the signal just refreshes
    // listeners.
    if (FFit != TFit::None)
        applyFit();
    emit ZoomChanged(FZoom);
}

void TQRPreviewControl::updateCanvas()
{
    const QSizeF page = PageSize() * (FZoom / 100.0);
    // At 50 percent a page of 800 by 1000 makes a canvas of 420 by 520, border included. The
    // update is needed because a new page of the same size causes no resize and so no repaint.
    FCanvas->resize(page.toSize() + QSize(20, 20));
    FCanvas->update();
}

// ---- The window -------------------------------------------------------------------------------

TRepoEditPreview::TRepoEditPreview(QWidget* AOwner, TQRPreparedPages* aQRPrinter)
    : TForm(AOwner), FQRPrinter(aQRPrinter)
{
    // Closing the window also deletes it, so it must be created with new and not used after close.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar1_1 = new QToolBar(this);
    layout->addWidget(ToolBar1_1);
    auto tool = [this](const QString& Hint, QStyle::StandardPixmap Icon, const QString& Text = QString()) {
        auto* b = new QToolButton(ToolBar1_1);
        b->setToolTip(Hint);
        b->setIcon(style()->standardIcon(Icon));
        if (!Text.isEmpty())
            b->setText(Text);
        ToolBar1_1->addWidget(b);
        return b;
    };
    ZoomFit = tool(QStringLiteral("Выровнять пропорционально по границам окна"), QStyle::SP_TitleBarMaxButton);
    ZoomToWidth = tool(QStringLiteral("Выровнять по ширине окна"), QStyle::SP_ToolBarHorizontalExtensionButton);
    Zoom100 = tool(QStringLiteral("100% просмотр"), QStyle::SP_TitleBarNormalButton);
    for (QToolButton* b : {ZoomFit, ZoomToWidth, Zoom100})
        b->setCheckable(true);
    ZoomToWidth->setChecked(true);
    ToolBar1_1->addSeparator();
    BtnFind = tool(QStringLiteral("Поиск"), QStyle::SP_FileDialogContentsView);
    ButtonZoomOut = tool(QStringLiteral("Уменьшить"), QStyle::SP_ArrowDown, QStringLiteral("−"));
    ButtonZoomIn = tool(QStringLiteral("Увеличить"), QStyle::SP_ArrowUp, QStringLiteral("+"));
    CheckZoom = new QComboBox(ToolBar1_1);
    CheckZoom->setEditable(true);
    CheckZoom->addItems({QStringLiteral("10"), QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("75"),
                         QStringLiteral("90"), QStringLiteral("100"), QStringLiteral("120"), QStringLiteral("150"),
                         QStringLiteral("175"), QStringLiteral("200"), QStringLiteral("250"), QStringLiteral("300")});
    CheckZoom->setEditText(QStringLiteral("100"));
    ToolBar1_1->addWidget(CheckZoom);
    ToolBar1_1->addSeparator();
    ButtonFirstPage = tool(QStringLiteral("Первая страница"), QStyle::SP_MediaSkipBackward);
    ButtonPreviousPage = tool(QStringLiteral("Предыдущая страница"), QStyle::SP_MediaSeekBackward);
    ButtonNextPage = tool(QStringLiteral("Следующая страница"), QStyle::SP_MediaSeekForward);
    ButtonLastPage = tool(QStringLiteral("Последняя страница"), QStyle::SP_MediaSkipForward);
    EditPageNum = new QSpinBox(ToolBar1_1);
    EditPageNum->setToolTip(QStringLiteral("Тек. страница"));
    EditPageNum->setRange(1, 1);
    EditPageNum->setMaximumWidth(60);
    ToolBar1_1->addWidget(EditPageNum);
    ToolBar1_1->addSeparator();
    btnPrintSetup = tool(QStringLiteral("Установки принтера"), QStyle::SP_FileDialogDetailedView);
    BtnPrint = tool(QStringLiteral("Печать документа"), QStyle::SP_DialogSaveButton);
    SaveReport = tool(QStringLiteral("Сохранить в файле..."), QStyle::SP_DriveFDIcon);
    LoadReport = tool(QStringLiteral("Загрузить их файла"), QStyle::SP_DialogOpenButton);
    ExitButton = tool(QStringLiteral("Выход"), QStyle::SP_DialogCloseButton);

    Splitter = new QSplitter(this);
    ThumbGrid = new QTableWidget(0, 1, Splitter);
    ThumbGrid->horizontalHeader()->hide();
    ThumbGrid->verticalHeader()->hide();
    ThumbGrid->horizontalHeader()->setStretchLastSection(true);
    ThumbGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ThumbGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ThumbGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ThumbGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The delegate reads the grid and the pages through this window each time it paints, so it
    // follows new pages without being told.
    ThumbGrid->setItemDelegate(new TThumbDelegate(this));
    QRPreview = new TQRPreviewControl(Splitter);
    Splitter->addWidget(ThumbGrid);
    Splitter->addWidget(QRPreview);
    // Extra width goes to the page view; the thumbnail column keeps its width when the window
    // grows.
    Splitter->setStretchFactor(1, 1);
    layout->addWidget(Splitter, 1);

    StatusBar = new QStatusBar(this);
    Gauge = new QProgressBar(StatusBar);
    Gauge->setFixedWidth(150);
    Gauge->setTextVisible(false);
    Gauge->setRange(0, 100);
    Panel1 = new QLabel(QStringLiteral("0%"), StatusBar);
    Panel1->setFixedWidth(40);
    Panel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Panel2 = new QLabel(QStringLiteral("Стр.:"), StatusBar);
    StatusBar->addWidget(Gauge);
    StatusBar->addWidget(Panel1);
    StatusBar->addWidget(Panel2, 1);
    layout->addWidget(StatusBar);

    Timer = new QTimer(this);
    Timer->setTimerType(Qt::PreciseTimer);
    Timer->setInterval(HeldFirstInterval);
    connect(Timer, &QTimer::timeout, this, &TRepoEditPreview::timerTick);

    // Creation: the printer, the report's title, the caption, progress, zoom.
    QRPreview->SetPages(FQRPrinter);
    QString title;
    // Title and printer settings come from the object that owns the pages. A composite report
    // gives its title alone, and the window's own settings keep their defaults.
    if (TQuickRep* report = Report()) {
        title = report->ReportTitle;
        PrinterSettings = report->PrinterSettings;
    }
    else if (auto* composite = FQRPrinter ? qobject_cast<TQRCompositeReport*>(FQRPrinter->parent()) : nullptr)
        title = composite->ReportTitle;
    SetCaption(title.isEmpty() ? QStringLiteral("Предварительный просмотр")
                               : QStringLiteral("Предварительный просмотр: ") + title);
    // The report's handler is told that the window is being set up; its answer is not used here.
    PreviewEvent(0);
    SetWindowState(wsMaximized);
    // Together with page 1, a zoom of 100 is what CheckFinished takes as a view not yet changed by
    // the user.
    QRPreview->SetZoom(100);
    if (!firstPreview)
        firstPreview = this;

    {
        TMemIniFile ini(previewIniName());
        // The grid width saved by the destructor, 150 if there is none. At least 1 is used, so a
        // saved 0 does not collapse the column.
        const int width = ini.ReadInteger(QStringLiteral("common"), QStringLiteral("splitter"), 150);
        Splitter->setSizes({qMax(1, width), 800});
    }
    AppWindowState = wsMaximized;
    TForm* main = ApplicationMainForm();
    // The window becomes an MDI child when the style flag is 1 and the main form has an MDI area;
    // otherwise it is a normal window.
    const bool mdi = main && main->MDIArea() && PreviewFormStyleFlag() == 1;
    SetFormStyle(mdi ? fsMDIChild : fsNormal);

    connect(ZoomFit, &QToolButton::clicked, this, [this] {
        // A click on a checkable button toggles it, so a second click would release it. Releasing
        // all three and then checking this one leaves it pressed.
        releaseZoomButtons();
        ZoomFit->setChecked(true);
        QRPreview->ZoomToFit();
        writeZoom();
    });
    connect(ZoomToWidth, &QToolButton::clicked, this, [this] {
        releaseZoomButtons();
        ZoomToWidth->setChecked(true);
        QRPreview->ZoomToWidth();
        writeZoom();
    });
    connect(Zoom100, &QToolButton::clicked, this, [this] {
        releaseZoomButtons();
        Zoom100->setChecked(true);
        QRPreview->SetZoom(100);
        writeZoom();
    });
    connect(CheckZoom, &QComboBox::activated, this, [this](int Index) {
        if (Index > 0)
            CheckZoomChange();
    });
    connect(QRPreview, &TQRPreviewControl::ZoomChanged, this, [this] { writeZoom(); });
    for (QToolButton* held : {ButtonZoomOut, ButtonZoomIn, ButtonPreviousPage, ButtonNextPage}) {
        // Pressing starts the repeat timer and releasing stops it. Qt emits released before
        // clicked, so the final click reaches step with the timer stopped but its interval still
        // showing whether the button had repeated.
        connect(held, &QToolButton::pressed, this, [this, held] { buttonPressed(held); });
        connect(held, &QToolButton::released, Timer, &QTimer::stop);
    }
    connect(ButtonZoomIn, &QToolButton::clicked, this, [this] { step([this] { ButtonZoomInClick(); }, FFromTimer); });
    connect(ButtonZoomOut, &QToolButton::clicked, this, [this] { step([this] { ButtonZoomOutClick(); }, FFromTimer); });
    connect(ButtonPreviousPage, &QToolButton::clicked, this,
            [this] { step([this] { ButtonPreviousPageClick(); }, FFromTimer); });
    connect(ButtonNextPage, &QToolButton::clicked, this, [this] { step([this] { ButtonNextPageClick(); }, FFromTimer); });
    connect(ButtonFirstPage, &QToolButton::clicked, this, &TRepoEditPreview::ButtonFirstPageClick);
    connect(ButtonLastPage, &QToolButton::clicked, this, &TRepoEditPreview::ButtonLastPageClick);
    connect(EditPageNum, &QSpinBox::valueChanged, this, [this](int Page) {
        if (Page != QRPreview->PageNumber())
            SelectPage(Page);
    });
    // A new current row selects its page: row 4 opens page 5. Changes made by SelectPage itself
    // are skipped through FSelecting, and row -1 means the grid has no current cell.
    connect(ThumbGrid, &QTableWidget::currentCellChanged, this, [this](int Row) {
        if (!FSelecting && Row >= 0)
            SelectPage(Row + 1);
    });
    connect(BtnPrint, &QToolButton::clicked, this, &TRepoEditPreview::BtnPrintClick);
    connect(btnPrintSetup, &QToolButton::clicked, this, &TRepoEditPreview::btnPrintSetupClick);
    // A handler in the report that takes event 6 replaces the save dialog.
    connect(SaveReport, &QToolButton::clicked, this, [this] {
        if (!PreviewEvent(6))
            SaveReportClick();
    });
    connect(LoadReport, &QToolButton::clicked, this, &TRepoEditPreview::LoadReportClick);
    connect(ExitButton, &QToolButton::clicked, this, &QWidget::close);
    connect(BtnFind, &QToolButton::clicked, this, &TRepoEditPreview::BtnFindClick);

    if (FQRPrinter) {
        connect(FQRPrinter, &TQRPreparedPages::PageAdded, this, [this](int Index) { QRPreviewPageAvailable(Index + 1); });
        connect(FQRPrinter, &TQRPreparedPages::FinishedChanged, this, [this] { QRPreviewPageAvailable(FQRPrinter->Count()); });
        connect(FQRPrinter, &TQRPreparedPages::ProgressChanged, this, &TRepoEditPreview::QRPreviewProgressUpdate);
        // Pages prepared before the window opened may send no further signals, so their state is
        // read directly.
        FFinished = FQRPrinter->Finished();
    }
    setProducing(!FFinished);
    ResizeThumb();
    UpdateInfo();
}

TRepoEditPreview::~TRepoEditPreview()
{
    // The child widgets still exist in the destructor body, so the grid's width can be read here
    // for the next window.
    TMemIniFile ini(previewIniName());
    ini.WriteInteger(QStringLiteral("common"), QStringLiteral("splitter"), ThumbGrid->width());
    ini.UpdateFile();
}

TQuickRep* TRepoEditPreview::Report() const
{
    // Null when there are no pages or when their parent is not a TQuickRep, as with a composite
    // report; callers test for it.
    return FQRPrinter ? qobject_cast<TQuickRep*>(FQRPrinter->parent()) : nullptr;
}

void TRepoEditPreview::Show()
{
    show();
    UpdateInfo();
}

void TRepoEditPreview::UpdateInfo()
{
    const int count = FQRPrinter ? FQRPrinter->Count() : 0;
    const int page = QRPreview->PageNumber();
    Panel2->setText(QStringLiteral("Стр.  ") + QString::number(page) + u' ' + QStringLiteral(" из ") + u' '
                    + QString::number(count));
    // This call makes page changes and new pages run the end-of-report steps as soon as the report
    // is complete.
    CheckFinished();
    // Setting the limit or the value would otherwise emit valueChanged and could select a page
    // again. The maximum goes first, because setValue cuts the page to the current range.
    const QSignalBlocker block(EditPageNum);
    EditPageNum->setMaximum(qMax(1, count));
    EditPageNum->setValue(page);
}

void TRepoEditPreview::setProducing(bool Producing)
{
    // While pages are still being made, commands that need the full set are disabled. Zoom and the
    // page box stay usable.
    for (QWidget* w : std::initializer_list<QWidget*>{btnPrintSetup, BtnPrint, SaveReport, LoadReport, BtnFind,
                                                      ButtonFirstPage, ButtonPreviousPage, ButtonNextPage, ButtonLastPage})
        w->setEnabled(!Producing);
}

void TRepoEditPreview::QRPreviewPageAvailable(int)
{
    if (!FQRPrinter)
        return;
    FFinished = FQRPrinter->Finished();
    const int count = FQRPrinter->Count();
    UpdateInfo();
    // Until the report finishes, its newest page may still be drawn on, so it gets no row: with 5
    // pages so far the grid has 4.
    ThumbGrid->setRowCount(FFinished ? count : qMax(0, count - 1));
    ResizeThumb();
    ThumbGrid->viewport()->update();
    setProducing(!FFinished);
    // PageLimit stops a running report once it has that many pages; 0 means no limit.
    if (!FFinished && PageLimit > 0 && count >= PageLimit) {
        if (TQuickRep* report = Report())
            report->Cancel();
    }
    // The page on view may have gained content without a change of page or zoom, so it is
    // repainted explicitly.
    QRPreview->viewport()->update();
    QRPreview->widget()->update();
}

void TRepoEditPreview::QRPreviewProgressUpdate(int Progress)
{
    // The percent text changes in steps of at least 5: for 3, 6, 8 and 11 it is written at 6 and
    // 11. The gauge takes each value.
    if (Progress - LastProgress >= 5) {
        Panel1->setText(QString::number(Progress) + u'%');
        LastProgress = Progress;
    }
    Gauge->setValue(Progress);
    // Both ends clear the text and reset LastProgress, so the next run counts from 0 again.
    if (Progress == 0 || Progress == 100) {
        Panel1->clear();
        LastProgress = 0;
    }
    CheckFinished();
}

void TRepoEditPreview::CheckFinished()
{
    if (!FFinished) {
        Gauge->setVisible(true);
        return;
    }
    // UpdateInfo calls this on each page change. Without the flag a finished report would hide the
    // gauge and reset the zoom again whenever the user returned to page 1 at 100 percent.
    if (FFinishSeen)
        return;
    FFinishSeen = true;
    ThumbGrid->setRowCount(FQRPrinter ? FQRPrinter->Count() : 0);
    ThumbGrid->viewport()->update();
    Gauge->setVisible(false);
    BtnPrint->setEnabled(true);
    btnPrintSetup->setEnabled(true);
    // The view is fitted to the width if it still has the starting zoom and page; a user who has
    // already moved or zoomed keeps that view.
    if (QRPreview->Zoom() == 100 && QRPreview->PageNumber() == 1)
        QRPreview->ZoomToWidth();
}

void TRepoEditPreview::ResizeThumb()
{
    const int fontHeight = QFontMetrics(ThumbGrid->font()).height();
    const int column = qMax(1, ThumbGrid->viewport()->width() - 4);
    const int drawWidth = column - 10;
    const QSizeF page = QRPreview->PageSize();
    // 1.414 is the height to width ratio of an A4 sheet, used when the page has no width.
    const double ratio = page.width() > 0 ? page.height() / page.width() : 1.414;
    // A viewport of 154 gives a column of 150 and a drawing width of 140. With ratio 1.414 and a
    // font 15 high, the row becomes 197 - 15 = 182 pixels.
    const int drawHeight = qMax(1, int(drawWidth * ratio) - fontHeight);
    // The lower limit keeps the page number readable in a very narrow grid. As the default size it
    // also holds for rows added later.
    ThumbGrid->verticalHeader()->setDefaultSectionSize(qMax(fontHeight + 2, drawHeight));
}

void TRepoEditPreview::SelectPage(int aPageNumber)
{
    // The view changes before UpdateInfo, which reads the page number back from it.
    QRPreview->SetPageNumber(aPageNumber);
    UpdateInfo();
    const int count = FQRPrinter ? FQRPrinter->Count() : 0;
    // The row may not exist yet, as the grid lags one page behind a running report. FSelecting
    // stops the grid's own signal from calling back into this method.
    if (aPageNumber >= 1 && aPageNumber <= count && aPageNumber <= ThumbGrid->rowCount() && !FSelecting) {
        FSelecting = true;
        ThumbGrid->selectRow(aPageNumber - 1);
        FSelecting = false;
    }
}

void TRepoEditPreview::releaseZoomButtons()
{
    for (QToolButton* b : {ZoomFit, ZoomToWidth, Zoom100})
        b->setChecked(false);
}

void TRepoEditPreview::writeZoom()
{
    // setEditText does not emit activated, so writing the zoom here does not start another zoom
    // change.
    CheckZoom->setEditText(QString::number(QRPreview->Zoom()));
}

void TRepoEditPreview::CheckZoomChange()
{
    releaseZoomButtons();
    bool ok = false;
    const int zoom = CheckZoom->currentText().toInt(&ok);
    // Text that is not a whole number leaves the zoom as it is. The applied value comes back
    // through ZoomChanged, so 2000 is shown as 1000.
    if (ok)
        QRPreview->SetZoom(zoom);
}

// Zooming in enlarges the page and zooming out shrinks it.
void TRepoEditPreview::ButtonZoomInClick()
{
    releaseZoomButtons();
    // SetZoom holds the result within its limits, so repeated steps stop at 1000, and at 5 in the
    // other direction.
    QRPreview->SetZoom(QRPreview->Zoom() + 5);
}

void TRepoEditPreview::ButtonZoomOutClick()
{
    releaseZoomButtons();
    QRPreview->SetZoom(QRPreview->Zoom() - 5);
}

void TRepoEditPreview::ButtonFirstPageClick()
{
    SelectPage(1);
}

void TRepoEditPreview::ButtonLastPageClick()
{
    const int count = FQRPrinter ? FQRPrinter->Count() : 0;
    // While the report runs, its newest page is unfinished and left out: with 5 pages so far, the
    // last is page 4.
    SelectPage(FFinished ? count : count - 1);
}

void TRepoEditPreview::ButtonPreviousPageClick()
{
    if (QRPreview->PageNumber() > 1)
        SelectPage(QRPreview->PageNumber() - 1);
}

void TRepoEditPreview::ButtonNextPageClick()
{
    const int count = FQRPrinter ? FQRPrinter->Count() : 0;
    const int last = FFinished ? count : count - 1;
    if (QRPreview->PageNumber() < last)
        SelectPage(QRPreview->PageNumber() + 1);
}

void TRepoEditPreview::step(const std::function<void()>& Action, bool FromTimer)
{
    // After a button has repeated, its release still sends a click, which would add one more step.
    // By then the interval has dropped below its first value, so that click is ignored; a short
    // click finds it unchanged and acts.
    if (!FromTimer && Timer->interval() != HeldFirstInterval)
        return;
    try {
        Action();
    } catch (const std::exception& e) {
        // A step that fails leaves the page as it was; nothing to tell the user.
        (void)e;
    }
    // The toolbar button took the focus when clicked; it goes back to the page.
    QRPreview->setFocus();
}

void TRepoEditPreview::buttonPressed(QToolButton* Button)
{
    CurrBtn = Button;
    // The interval is reset on each press, because the last hold may have left it at 100.
    Timer->setInterval(HeldFirstInterval);
    Timer->start();
}

void TRepoEditPreview::timerTick()
{
    // A step can take longer than the interval or run a nested event loop; a tick that arrives
    // meanwhile is skipped.
    if (FInTick || !CurrBtn)
        return;
    FInTick = true;
    FFromTimer = true;
    // The button's own click handler does the work, and FFromTimer lets it pass the check in step.
    emit CurrBtn->clicked();
    FFromTimer = false;
    // The repeat speeds up from 500 to 300 and then to 100 milliseconds, where it stays. The steps
    // come 500, 800, 900 and 1000 milliseconds after the press.
    Timer->setInterval(Timer->interval() > 200 ? Timer->interval() - 200 : 100);
    FInTick = false;
}

void TRepoEditPreview::keyPressEvent(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    QScrollBar* bar = QRPreview->verticalScrollBar();
    switch (e->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_PageUp:
        step([this, ctrl] { ctrl ? ButtonFirstPageClick() : ButtonPreviousPageClick(); }, false);
        return;
    case Qt::Key_PageDown:
        step([this, ctrl] { ctrl ? ButtonLastPageClick() : ButtonNextPageClick(); }, false);
        return;
    case Qt::Key_End:
        ButtonLastPageClick();
        return;
    case Qt::Key_Home:
        ButtonFirstPageClick();
        return;
    case Qt::Key_Up:
        if (bar->value() > bar->minimum()) {
            bar->setValue(bar->value() - bar->singleStep());
        } else if (QRPreview->PageNumber() > 1) {
            step([this, bar] {
                // The page changes first, because the scroll bar's maximum then belongs to the new
                // page, which is shown from its bottom.
                ButtonPreviousPageClick();
                bar->setValue(bar->maximum());
            }, false);
        } else {
            bar->setValue(0);
        }
        return;
    case Qt::Key_Down:
        if (bar->value() < bar->maximum())
            bar->setValue(bar->value() + bar->singleStep());
        else
            step([this, bar] {
                ButtonNextPageClick();
                bar->setValue(0);
            }, false);
        return;
    default:
        TForm::keyPressEvent(e);
    }
}

void TRepoEditPreview::wheelEvent(QWheelEvent* e)
{
    // The wheel is handled as an arrow key. The size of the turn does not matter: 120 and 240 both
    // make one Up.
    QKeyEvent key(QEvent::KeyPress, e->angleDelta().y() > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
    keyPressEvent(&key);
    e->accept();
}

void TRepoEditPreview::closeEvent(QCloseEvent* e)
{
    ApplicationProcessMessages();
    // A report still running is cancelled, since the window that shows its pages is going away.
    if (TQuickRep* report = Report(); report && !FFinished)
        report->Cancel();
    FHandled = false;
    // Deletion comes after this event, so the pointer is cleared here to keep FirstPreviewForm
    // from returning a closing window.
    if (firstPreview == this)
        firstPreview = nullptr;
    TForm::closeEvent(e);
}

// ---- Search ------------------------------------------------------------------------------------

bool TRepoEditPreview::GetTextSearch(bool& MatchCase, QString& AText)
{
    // Both parameters go in as the starting values and are changed when the user confirms a
    // non-empty text. Cancelling keeps the last search for the next time.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SearchDialog"));
    dialog.setWindowTitle(QStringLiteral("Поиск"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Текст:"), &dialog));
    auto* edit = new QLineEdit(AText, &dialog);
    edit->setObjectName(QStringLiteral("EditText"));
    layout->addWidget(edit);
    auto* matchCase = new QCheckBox(QStringLiteral("С учетом регистра"), &dialog);
    matchCase->setObjectName(QStringLiteral("CheckMatchCase"));
    matchCase->setChecked(MatchCase);
    layout->addWidget(matchCase);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (ShowModal(&dialog) != QDialog::Accepted || edit->text().isEmpty())
        return false;
    AText = edit->text();
    MatchCase = matchCase->isChecked();
    return true;
}

void TRepoEditPreview::BtnFindClick()
{
    // The search needs the full set of pages, so it waits until the report is finished.
    if (!FFinished || !FQRPrinter)
        return;
    if (!GetTextSearch(FSearchMatchCase, FSearchText))
        return;
    const Qt::CaseSensitivity cs = FSearchMatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The search starts at the first page and stops at the first page that contains the text. If
    // there is none, the view stays where it is.
    for (int i = 0; i < FQRPrinter->Count(); ++i) {
        for (const TQRPageItem& item : FQRPrinter->Page(i).Items) {
            // Rich text is reduced to plain text first, so that tags do not match: in "<b>Sum</b>"
            // just "Sum" is searched. Items of other kinds are skipped.
            const bool text = item.ItemKind == TQRPageItem::TextKind
                ? item.Text.contains(FSearchText, cs)
                : item.ItemKind == TQRPageItem::RichTextKind
                    && QTextDocumentFragment::fromHtml(item.Text).toPlainText().contains(FSearchText, cs);
            if (text) {
                SelectPage(i + 1);
                return;
            }
        }
    }
}

// ---- Printing, saving and loading -------------------------------------------------------------

bool TRepoEditPreview::PreviewEvent(int Event)
{
    // Cleared before each call, because a handler may leave the flag alone. True tells the caller
    // that the report has dealt with the command and the window's own action must be skipped.
    FHandled = false;
    if (TQuickRep* report = Report(); report && report->OnPreviewEvent)
        report->OnPreviewEvent(Event, FHandled);
    return FHandled;
}

void TellPrintFailed()
{
    // An empty printer list tells a system without printers from a printer that failed, so the
    // notice can name the cause.
    const QString why = QPrinterInfo::availablePrinterNames().isEmpty()
                            ? QStringLiteral("В системе не установлен ни один принтер.")
                            : QStringLiteral("Принтер не ответил или недоступен.");
    CreateHintE(why + QStringLiteral("\r\nПроверьте принтер в настройках системы или сохраните отчет в файл командой «Экспорт»."),
                QStringLiteral("Печать не выполнена"));
}

void TRepoEditPreview::BtnPrintClick()
{
    if (!FQRPrinter || PreviewEvent(3))
        return;
    // Pages loaded from a file no longer belong to the report, so they are printed with the
    // window's own settings and title, and AfterPrint is not called.
    if (TQuickRep* report = Report(); report && !FLoadedFromFile) {
        if (!PrintQRPages(*FQRPrinter, report->PrinterSettings, report->ReportTitle)) {
            TellPrintFailed();
            return;
        }
        // Reached after a successful print; a failure has already returned.
        if (report->AfterPrint)
            report->AfterPrint();
        return;
    }
    if (!PrintQRPages(*FQRPrinter, PrinterSettings, windowTitle()))
        TellPrintFailed();
}

void TRepoEditPreview::btnPrintSetupClick()
{
    if (PreviewEvent(4))
        return;
    QPrinter printer;
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    // An index outside the list, such as -1, leaves the system's default printer.
    if (PrinterSettings.PrinterIndex >= 0 && PrinterSettings.PrinterIndex < printers.size())
        printer.setPrinterName(printers[PrinterSettings.PrinterIndex]);
    printer.setCopyCount(PrinterSettings.Copies);
    QPrintDialog dialog(&printer, this);
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    // indexOf gives -1 for a printer missing from the list, which the range check above then
    // treats as no choice.
    PrinterSettings.PrinterIndex = int(printers.indexOf(printer.printerName()));
    PrinterSettings.Copies = printer.copyCount();
    PrinterSettings.Duplex = printer.duplex() != QPrinter::DuplexNone;
    // Qt gives 0 for both page numbers when no range was chosen.
    PrinterSettings.FirstPage = printer.fromPage();
    PrinterSettings.LastPage = printer.toPage();
    TQuickRep* report = Report();
    if (report && !FLoadedFromFile) {
        // The whole settings record is overwritten, so the report's own output file name is saved
        // and put back.
        const QString outputFile = report->PrinterSettings.OutputFileName;
        report->PrinterSettings = PrinterSettings;
        report->PrinterSettings.OutputFileName = outputFile;
    }
}

bool TRepoEditPreview::SaveToFile(const QString& FileName)
{
    if (!FQRPrinter)
        return false;
    // The extension cut to three letters picks the writer (".html" -> "HTM"); none: nothing is saved.
    QString ext = QFileInfo(FileName).suffix().toUpper().left(3);
    QString error;
    bool ok = false;
    if (ext == QStringLiteral("QRP"))
        ok = FQRPrinter->SaveToFile(FileName, &error);
    else if (QRExportSupported(ext))
        ok = ExportPreparedPages(*FQRPrinter, FileName, ext, &error);
    // An extension without a writer leaves the error empty, so the method returns false without a
    // notice.
    if (!ok && !error.isEmpty())
        CreateHintE(error);
    return ok;
}

void TRepoEditPreview::SaveReportClick()
{
    QFileDialog dialog(this, QStringLiteral("Сохранить отчет"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The page file first, then each export whose extension picks it.
    QStringList exts = {QStringLiteral("QRP")};
    for (const QString& f : QRExportFormats())
        if (QRExportSupported(f.left(3)))
            exts << f;
    // Filters and extensions stand in the same order, so the index of the chosen filter finds its
    // extension below.
    QStringList filters = {QStringLiteral("QuickReport file (*.QRP)")};
    for (int i = 1; i < exts.size(); ++i)
        filters << QStringLiteral("%1 (*.%1)").arg(exts[i]);
    dialog.setNameFilters(filters);
    if (ShowModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString name = dialog.selectedFiles().first();
    // A name typed without an extension gets that of the chosen filter: with the first one "list"
    // becomes "list.QRP". An unknown filter also gives QRP.
    if (QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + exts.value(filters.indexOf(dialog.selectedNameFilter()), QStringLiteral("QRP"));
    SaveToFile(name);
}

bool TRepoEditPreview::LoadPagesFromFile(const QString& FileName)
{
    if (!FQRPrinter)
        return false;
    QString error;
    // A failed load shows the error and returns before the window's flags and view are changed.
    if (!FQRPrinter->LoadFromFile(FileName, &error)) {
        CreateHintE(error);
        return false;
    }
    FQRPrinter->SetFinished(true);
    FLoadedFromFile = true;
    FFinished = true;
    // Cleared so that CheckFinished, called through SelectPage, runs its closing steps for the
    // loaded pages too.
    FFinishSeen = false;
    QRPreview->SetPages(FQRPrinter);
    // The rows must exist before SelectPage, which selects only a row that is present.
    ThumbGrid->setRowCount(FQRPrinter->Count());
    setProducing(false);
    SelectPage(1);
    return true;
}

void TRepoEditPreview::LoadReportClick()
{
    if (PreviewEvent(5))
        return;
    QFileDialog dialog(this, QStringLiteral("Загрузить отчет из:"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(QStringLiteral("QuickReport file (*.QRP)"));
    if (ShowModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString name = dialog.selectedFiles().first();
    if (!QFile::exists(name)) {
        QMessageBox::information(this, windowTitle(), QStringLiteral("Файл не найден!"));
        return;
    }
    // The caption changes after a successful load, so it does not name a file that was not read.
    if (LoadPagesFromFile(name))
        SetCaption(QStringLiteral("Предварительный просмотр: ") + name);
}

void TRepoEditPreview::LoadFile(const QString& FileName)
{
    // A full path is looked for on disk and any other name in the database's file store. inStore
    // can be true only with a store, so the pointer is valid in the branch that uses it.
    IDBFilesInterface* store = IsFullPath(FileName) ? nullptr : GetDBFilesInterface();
    const bool onDisk = IsFullPath(FileName) && QFile::exists(FileName);
    const bool inStore = store && store->DBFileExists(FileName);
    if (!onDisk && !inStore) {
        CreateHintE(QStringLiteral("Файл не найден!"));
        return;
    }
    // A zoom other than 100 keeps CheckFinished, which runs during the load, from fitting the
    // width; ZoomToFit below sets the final size.
    QRPreview->SetZoom(5);
    bool ok;
    if (onDisk) {
        ok = LoadPagesFromFile(FileName);
    } else {
        // The temporary folder is deleted at the end of this block, so the copy must be loaded
        // inside it.
        QTemporaryDir dir;
        const QString copy = dir.path() + QStringLiteral("/pages.QRP");
        store->DBFileToFile(FileName, copy);
        ok = LoadPagesFromFile(copy);
    }
    if (!ok)
        return;
    QRPreview->ZoomToFit();
    UpdateInfo();
    Gauge->setVisible(false);
    SetCaption(QStringLiteral("Предварительный просмотр: ") + FileName);
}

// ---- The engine's preview ---------------------------------------------------------------------

TReportPreviewRegistration::TReportPreviewRegistration()
{
    // While this object lives, the engine opens its previews in this window. Show does not wait
    // for the window to close, so pages can arrive while it is open, and the window deletes itself
    // on closing.
    SetQRPreviewHandler([](TQRPreparedPages* Pages, const QString&) {
        ApplicationProcessMessages();
        auto* preview = new TRepoEditPreview(nullptr, Pages);
        preview->Show();
    });
}

TReportPreviewRegistration::~TReportPreviewRegistration()
{
    // The handler is withdrawn with the object, after which the engine no longer calls it.
    SetQRPreviewHandler(nullptr);
}
