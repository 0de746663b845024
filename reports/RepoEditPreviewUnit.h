// The preview window of band reports: the pages as the report produces them, with thumbnails,
// zoom, page turning, search, print, and saving or loading a file of prepared pages.
#ifndef REPORTS_REPOEDITPREVIEWUNIT_H
#define REPORTS_REPOEDITPREVIEWUNIT_H

#include "gui/Forms.h"
#include "platform/report/QRPages.h"
#include "platform/report/QuickRep.h"

#include <QPointer>
#include <QScrollArea>
#include <QStyledItemDelegate>

class QComboBox;
class QLabel;
class QProgressBar;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QTableWidget;
class QTimer;
class QToolBar;
class QToolButton;

// The preview-style flag: 0 previews and designers open as ordinary windows, 1 inside the main
// window. Returns the one before.
int SetPreviewFormStyleFlag(int Value);
int PreviewFormStyleFlag();

// One prepared page at a zoom, in a scroll area.
class TQRPreviewControl : public QScrollArea
{
    Q_OBJECT
public:
    explicit TQRPreviewControl(QWidget* Parent = nullptr);

    TQRPreparedPages* Pages() const { return FPages; }
    void SetPages(TQRPreparedPages* Pages);
    int PageNumber() const { return FPageNumber; }
    void SetPageNumber(int Page);
    int Zoom() const { return FZoom; }
    // A zoom of the user's: the page keeps it whatever the window's size.
    void SetZoom(int Percent);
    // The page fitted whole, or to the width, now and whenever the window changes its size (a
    // window not yet laid out gets its fit when it has its size).
    void ZoomToFit();
    void ZoomToWidth();
    // The shown page's size in report pixels (A4 while there is none).
    QSizeF PageSize() const;

signals:
    void ZoomChanged(int Percent);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    enum class TFit { None, Page, Width };
    void applyZoom(int Percent);
    void applyFit();
    void updateCanvas();

    TFit FFit = TFit::None;
    QPointer<TQRPreparedPages> FPages;
    int FPageNumber = 1;
    int FZoom = 100;
    QWidget* FCanvas;
};

// Tells the user in words why a print job did not reach a printer (none installed, or the one chosen
// refused) and what to do instead.
void TellPrintFailed();

class TRepoEditPreview : public TForm
{
    Q_OBJECT
public:
    // The pages of aQRPrinter, owned by a report or by the caller; the window frees itself when
    // closed.
    TRepoEditPreview(QWidget* AOwner, TQRPreparedPages* aQRPrinter);
    ~TRepoEditPreview() override;

    TQRPreparedPages* QRPrinter() const { return FQRPrinter; }
    // The report that produces the pages, when they come from one.
    TQuickRep* Report() const;
    bool Finished() const { return FFinished; }
    // Pages the report may produce in this preview; 0: no limit.
    int PageLimit = 0;

    void Show();
    // Shows a saved page file from disk (full path) or from the database file store.
    void LoadFile(const QString& FileName);
    void SelectPage(int aPageNumber);
    void UpdateInfo();
    void CheckFinished();
    void ResizeThumb();
    void QRPreviewPageAvailable(int PageNum);
    void QRPreviewProgressUpdate(int Progress);

    // Zoom and page steps; a held button repeats them.
    void ButtonZoomInClick();
    void ButtonZoomOutClick();
    void ButtonPreviousPageClick();
    void ButtonNextPageClick();
    void ButtonFirstPageClick();
    void ButtonLastPageClick();
    void CheckZoomChange();
    void SaveReportClick();
    void LoadReportClick();
    void BtnPrintClick();
    void btnPrintSetupClick();
    // Asks for a text and whether its case matters; false when cancelled.
    bool GetTextSearch(bool& MatchCase, QString& AText);
    // Shows the first page, from the first on, that holds the text asked for.
    void BtnFindClick();
    // Tells the report's preview hook of the event; true when the hook handled it.
    bool PreviewEvent(int Event);
    // The printer settings of the shown pages.
    TQRPrinterSettings PrinterSettings;
    bool SaveToFile(const QString& FileName);
    bool LoadPagesFromFile(const QString& FileName);

    TQRPreviewControl* QRPreview = nullptr;
    QTableWidget* ThumbGrid = nullptr;
    QSplitter* Splitter = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* Panel1 = nullptr; // progress percentage
    QLabel* Panel2 = nullptr; // page information
    QProgressBar* Gauge = nullptr;
    QToolBar* ToolBar1_1 = nullptr;
    QToolButton* ZoomFit = nullptr;
    QToolButton* ZoomToWidth = nullptr;
    QToolButton* Zoom100 = nullptr;
    QToolButton* BtnFind = nullptr;
    QToolButton* ButtonZoomOut = nullptr;
    QToolButton* ButtonZoomIn = nullptr;
    QComboBox* CheckZoom = nullptr;
    QToolButton* ButtonFirstPage = nullptr;
    QToolButton* ButtonPreviousPage = nullptr;
    QToolButton* ButtonNextPage = nullptr;
    QToolButton* ButtonLastPage = nullptr;
    QSpinBox* EditPageNum = nullptr;
    QToolButton* btnPrintSetup = nullptr;
    QToolButton* BtnPrint = nullptr;
    QToolButton* SaveReport = nullptr;
    QToolButton* LoadReport = nullptr;
    QToolButton* ExitButton = nullptr;
    QTimer* Timer = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // A step of a held button: acts only from the timer or while the timer is at its first
    // interval, so that the click ending a long press adds nothing.
    void step(const std::function<void()>& Action, bool FromTimer);
    void buttonPressed(QToolButton* Button);
    void timerTick();
    void setProducing(bool Producing);
    void releaseZoomButtons();
    void writeZoom();

    QPointer<TQRPreparedPages> FQRPrinter;
    int LastProgress = 0;
    TWindowState AppWindowState = wsMaximized;
    QPointer<QToolButton> CurrBtn;
    bool FFinished = false;
    bool FFinishSeen = false;
    bool FLoadedFromFile = false;
    bool FInTick = false;
    bool FFromTimer = false;
    bool FSelecting = false;
    bool FHandled = false;
    bool FSearchMatchCase = false;
    QString FSearchText;
};

// The preview window that opened first and is still open.
TRepoEditPreview* FirstPreviewForm();
// Makes the preview window the report engine's preview for the object's lifetime.
class TReportPreviewRegistration
{
public:
    TReportPreviewRegistration();
    ~TReportPreviewRegistration();
    TReportPreviewRegistration(const TReportPreviewRegistration&) = delete;
    TReportPreviewRegistration& operator=(const TReportPreviewRegistration&) = delete;
};

#endif // REPORTS_REPOEDITPREVIEWUNIT_H
