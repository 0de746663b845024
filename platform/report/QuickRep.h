// The band report: TQuickRep with its page, printer settings and options, the bands (title, page
// header and footer, column header, detail, groups, sub-details, child bands, summary), the
// printables, the composite report, and the registries of components and print forms.
#ifndef PLATFORM_REPORT_QUICKREP_H
#define PLATFORM_REPORT_QUICKREP_H

#include "platform/report/QREvaluator.h"
#include "platform/report/QRPages.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPen>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class TDataSet;
class TQuickRep;
class TQRCustomBand;
class TQRSubDetail;
struct TQRRunState;

struct TQRFrame
{
    QColor Color = Qt::black;
    bool DrawTop = false, DrawBottom = false, DrawLeft = false, DrawRight = false;
    int Width = 1;
    Qt::PenStyle Style = Qt::SolidLine;
    bool Any() const { return DrawTop || DrawBottom || DrawLeft || DrawRight; }
};

// What every printable and panel has: position and size in report pixels within the parent.
class TQRComponent : public QObject
{
    Q_OBJECT

public:
    explicit TQRComponent(QObject* parent = nullptr);
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Enabled = true;
    TQRFrame Frame;
    QColor Color = Qt::white;
    bool Transparent = false;
    QFont Font;
    QColor FontColor = Qt::black;
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    // The report the component is on (itself for a report).
    TQuickRep* ParentReport() const;
    // The band the component is on.
    TQRCustomBand* ParentBand() const;
};

// The frame lines of a component as page items.
void AddQRFrameItems(const TQRFrame& Frame, const QRectF& Rect, std::vector<TQRPageItem>& Items);

// ---- printables ----

class TQRPrintable : public TQRComponent
{
    Q_OBJECT

public:
    explicit TQRPrintable(QObject* parent = nullptr);
    // A run starts: expressions are prepared on the report's datasets.
    virtual void Prepare(TQRRunState& State) {}
    // The run ends.
    virtual void Unprepare() {}
    // Its controlling dataset advanced: aggregates take the record.
    virtual void Notify(TQRRunState& State) {}
    // The sub-detail whose records the aggregates follow (null: the report's dataset).
    TQRSubDetail* Master() const;
    // Stretching printables grow their band: the text lines of this print.
    virtual bool CanStretch() const { return false; }
    virtual QStringList StretchLines(TQRRunState& State) { return {}; }
    virtual double LineHeight() const;
    // Draws the printable at Origin (the band's top left on the page); Extra is the band's growth.
    // Stretching printables print the lines [FirstLine, FirstLine + LineCount) when LineCount >= 0.
    virtual void Print(TQRRunState& State, QPointF Origin, double Extra, std::vector<TQRPageItem>& Items) = 0;
    int FirstLine = 0, LineCount = -1;
};

class TQRCustomLabel : public TQRPrintable
{
    Q_OBJECT

public:
    explicit TQRCustomLabel(QObject* parent = nullptr);
    int Alignment = 0;  // 0 left, 1 right, 2 centre
    int VerticalAlignment = 0;  // 0 top, 1 centre, 2 bottom (a label that does not stretch)
    // The text stands this far inside the label's box (report pixels).
    double PaddingX = 0, PaddingY = 0;
    bool AutoSize = false;
    bool AutoStretch = false;
    bool WordWrap = true;
    virtual QString PrintText(TQRRunState& State) = 0;
    bool CanStretch() const override { return AutoStretch; }
    QStringList StretchLines(TQRRunState& State) override;
    void Print(TQRRunState& State, QPointF Origin, double Extra, std::vector<TQRPageItem>& Items) override;
    // Called after the text was printed.
    virtual void AfterPrint() {}

protected:
    QString m_lastText;
    bool m_haveText = false;
};

class TQRLabel : public TQRCustomLabel
{
    Q_OBJECT

public:
    explicit TQRLabel(QObject* parent = nullptr);
    QString Caption;
    QString PrintText(TQRRunState&) override { return Caption; }
};

class TQRDBText : public TQRCustomLabel
{
    Q_OBJECT

public:
    explicit TQRDBText(QObject* parent = nullptr);
    TDataSet* DataSet = nullptr;
    QString DataField;
    QString Mask;  // FormatFloat / FormatDateTime pattern
    QString PrintText(TQRRunState& State) override;
};

class TQRExpr : public TQRCustomLabel
{
    Q_OBJECT

public:
    explicit TQRExpr(QObject* parent = nullptr);
    QString Expression;
    QString Mask;
    bool ResetAfterPrint = false;
    void Prepare(TQRRunState& State) override;
    void Unprepare() override;
    void Notify(TQRRunState& State) override;
    QString PrintText(TQRRunState& State) override;
    void AfterPrint() override;
    TQREvResult Value();

private:
    TQREvaluator m_evaluator;
};

enum TQRSysDataType { qrsTime, qrsDate, qrsDateTime, qrsPageNumber, qrsReportTitle, qrsDetailCount, qrsDetailNo };

class TQRSysData : public TQRCustomLabel
{
    Q_OBJECT

public:
    explicit TQRSysData(QObject* parent = nullptr);
    TQRSysDataType Data = qrsTime;
    QString Text;  // printed in front of the data
    QString PrintText(TQRRunState& State) override;
};

class TQRMemo : public TQRCustomLabel
{
    Q_OBJECT

public:
    explicit TQRMemo(QObject* parent = nullptr);
    QStringList Lines;
    QString PrintText(TQRRunState&) override { return Lines.join(u'\n'); }
};

// Rich text: RTF ("{\rtf..."), HTML or plain text, read into a QTextDocument.
class TQRRichText : public TQRPrintable
{
    Q_OBJECT

public:
    explicit TQRRichText(QObject* parent = nullptr);
    QString Lines;
    int Alignment = 0;
    bool AutoStretch = false;
    // The text as HTML.
    QString Html() const;
    bool CanStretch() const override { return AutoStretch; }
    QStringList StretchLines(TQRRunState& State) override;
    void Print(TQRRunState& State, QPointF Origin, double Extra, std::vector<TQRPageItem>& Items) override;
};

class TQRImage : public TQRPrintable
{
    Q_OBJECT

public:
    explicit TQRImage(QObject* parent = nullptr);
    QImage Picture;
    bool Stretch = false;
    bool Center = false;
    bool AutoSize = false;
    // The picture of a file; false with the reason in Error (WMF and EMF are not readable here).
    bool LoadPicture(const QString& FileName, QString* Error = nullptr);
    void Print(TQRRunState& State, QPointF Origin, double Extra, std::vector<TQRPageItem>& Items) override;
};

class TQRDBImage : public TQRPrintable
{
    Q_OBJECT

public:
    explicit TQRDBImage(QObject* parent = nullptr);
    TDataSet* DataSet = nullptr;
    QString DataField;
    bool Stretch = false;
    bool Center = false;
    bool AutoSize = false;
    void Print(TQRRunState& State, QPointF Origin, double Extra, std::vector<TQRPageItem>& Items) override;
};

// A picture placed into Rect: stretched, centred, or at its size from the top left (clipped).
void AddQRPictureItem(const QImage& Picture, const QRectF& Rect, bool Stretch, bool Center,
                      std::vector<TQRPageItem>& Items);

enum TQRShapeType { qrsRectangle, qrsCircle, qrsVertLine, qrsHorLine, qrsTopAndBottom, qrsRightAndLeft,
                    qrsRoundRect, qrsLeftDiagonal, qrsRightDiagonal };

class TQRShape : public TQRPrintable
{
    Q_OBJECT

public:
    explicit TQRShape(QObject* parent = nullptr);
    TQRShapeType Shape = qrsRectangle;
    QPen Pen = QPen(Qt::black, 1);
    int PenMode = 4;  // copy
    QBrush Brush = QBrush(Qt::white);
    double RoundFactor = 0.25;
    void Print(TQRRunState& State, QPointF Origin, double Extra, std::vector<TQRPageItem>& Items) override;
};

// ---- bands ----

enum TQRBandType { rbTitle, rbPageHeader, rbDetail, rbPageFooter, rbSummary, rbGroupHeader, rbGroupFooter,
                   rbSubDetail, rbColumnHeader, rbOverlay, rbWild, rbChild, rbColumnFooter };

class TQRChildBand;

class TQRCustomBand : public TQRComponent
{
    Q_OBJECT

public:
    explicit TQRCustomBand(QObject* parent = nullptr);
    TQRBandType BandType = rbDetail;
    bool ForceNewPage = false;
    bool ForceNewColumn = false;
    bool AlignToBottom = false;
    // The band printed right after this one.
    TQRChildBand* ChildBand() const;
    QList<TQRPrintable*> Printables() const;
    // Asked before each print; PrintBand false skips the band (and its child).
    std::function<void(TQRCustomBand* Sender, bool& PrintBand)> BeforePrint;
    // Called after each print.
    std::function<void(TQRCustomBand* Sender)> AfterPrint;
    // A header of data printed again below the page header of every page the data goes on to.
    bool ReprintOnNewPage = false;
    // Records side by side: Columns across, ColumnWidth apart plus ColumnGap (report pixels).
    int Columns = 1;
    double ColumnWidth = 0;
    double ColumnGap = 0;
};

class TQRBand : public TQRCustomBand
{
    Q_OBJECT

public:
    explicit TQRBand(QObject* parent = nullptr);
};

class TQRChildBand : public TQRCustomBand
{
    Q_OBJECT

public:
    explicit TQRChildBand(QObject* parent = nullptr);
    QPointer<TQRCustomBand> ParentBand;
};

// A group header: it prints when the value of Expression changes; FooterBand closes the group.
class TQRGroup : public TQRCustomBand
{
    Q_OBJECT

public:
    explicit TQRGroup(QObject* parent = nullptr);
    QString Expression;
    QPointer<TQRCustomBand> FooterBand;
    // Nested groups: an outer group's Master is the report or the sub-detail it groups.
};

// A detail band with a dataset of its own, printed after each record of its master.
class TQRSubDetail : public TQRCustomBand
{
    Q_OBJECT

public:
    explicit TQRSubDetail(QObject* parent = nullptr);
    TDataSet* DataSet = nullptr;
    // Null: the report's dataset; else another sub-detail.
    QPointer<TQRSubDetail> MasterBand;
    QPointer<TQRCustomBand> HeaderBand;
    QPointer<TQRCustomBand> FooterBand;
    bool PrintIfEmpty = false;
    // Before the records are printed for a master record (a filter on the master's key).
    std::function<void(TQRSubDetail* Sender)> OnNeedData;
};

// ---- the report ----

struct TQRPage
{
    int Orientation = 0;  // 0 portrait, 1 landscape
    int PaperSize = 9;    // A4
    double Length = 297, Width = 210;  // millimetres
    double TopMargin = 10, BottomMargin = 10, LeftMargin = 10, RightMargin = 10;
    double ColumnSpace = 0;
    int Columns = 1;
    bool Ruler = true;
};

struct TQRPrinterSettings
{
    int Copies = 1;
    int OutputBin = 7;  // auto
    bool Duplex = false;
    int FirstPage = 0, LastPage = 0;
    int PrinterIndex = -1;  // -1: the default printer
    QString OutputFileName; // set: print to this PDF file
};

struct TQROptions
{
    bool FirstPageHeader = true;
    bool LastPageFooter = true;
    // The title on the first page above the page header and the column header.
    bool TitleBeforeHeader = false;
};

class TQuickRep : public TQRComponent
{
    Q_OBJECT

public:
    explicit TQuickRep(QObject* parent = nullptr);
    ~TQuickRep() override;

    TDataSet* DataSet = nullptr;
    // Printed after another report of the same run, whose page header, page footer, column header
    // and footer and overlay it keeps.
    bool KeepPageBands = false;
    // Printed before the first record of DataSet and after its last.
    QPointer<TQRCustomBand> DetailHeaderBand;
    QPointer<TQRCustomBand> DetailFooterBand;
    TQRPage Page;
    TQRPrinterSettings PrinterSettings;
    TQROptions Options;
    bool PrintIfEmpty = true;
    int Zoom = 100;
    int Units = 0;  // 0 mm, 1 inches, 2 pixels, 3 characters, 4 native
    bool SnapToGrid = true;
    QString ReportTitle;
    TQREvEnvironment Functions;
    // Called after each print job.
    std::function<void()> AfterPrint;
    // The preview window's events: 0 opened, 3 print, 4 print setup, 5 load, 6 save; a hook that
    // sets Handled keeps the window from doing it.
    std::function<void(int Event, bool& Handled)> OnPreviewEvent;

    // The bands from top to bottom.
    QList<TQRCustomBand*> Bands() const;
    // Every dataset that expressions see: the report's and those of its sub-details.
    QList<TDataSet*> AllDataSets() const;

    // Produces the pages into Pages, one by one: Pages emits PageAdded for each and events are
    // processed between pages. Stops after MaxPages pages (0: no limit) or when Cancel is called.
    // Throws Exception when it would make more pages than PageLimit (the pages so far are kept).
    void Prepare(TQRPreparedPages& Pages, int MaxPages = 0);
    int PageLimit = DefaultQRPageLimit;
    // Asked after each page made: true stops the report there (as Cancel).
    std::function<bool()> OnQueryStop;
    void Cancel() { m_cancelled = true; }
    bool Cancelled() const { return m_cancelled; }
    // The last prepared pages.
    TQRPreparedPages* QRPrinter() const { return m_pages; }
    // Prepares and prints (PrinterSettings: printer, copies, pages; OutputFileName prints to PDF);
    // false, nothing printed, when the report was stopped.
    bool Print();
    // Prepares and hands the pages to the preview of the program (SetQRPreviewHandler).
    void Preview();
    // The page size in report pixels, turned for landscape.
    QSizeF PageSizePixels() const;
    // What the printables see while the report makes its pages; null between runs.
    const TQRRunState* RunState() const { return m_runState; }

private:
    friend class TQRCompositeReport;
    friend struct TQRProducer;
    bool m_cancelled = false;
    TQRPreparedPages* m_pages = nullptr;
    const TQRRunState* m_runState = nullptr;
};

// Other reports printed where the printable stands on its band, after the band: their bands flow on
// down the page (and over pages) at the printable's left. Their page settings and page bands are
// not used.
class TQRSubReport : public TQRPrintable
{
    Q_OBJECT

public:
    explicit TQRSubReport(QObject* parent = nullptr);
    // One after another.
    QList<QPointer<TQuickRep>> Reports;
    void Print(TQRRunState&, QPointF, double, std::vector<TQRPageItem>&) override {}
};

// Prints the prepared pages as the printer settings say: the printer of PrinterIndex
// (QPrinterInfo's list; -1 the default), or a PDF file when OutputFileName is set.
bool PrintQRPages(const TQRPreparedPages& Pages, const TQRPrinterSettings& Settings, const QString& Title);

// Several reports one after another in one job, continuing on the same page.
class TQRCompositeReport : public QObject
{
    Q_OBJECT

public:
    explicit TQRCompositeReport(QObject* parent = nullptr);
    QList<QPointer<TQuickRep>> Reports;
    TQROptions Options;
    TQRPage Page;
    TQRPrinterSettings PrinterSettings;
    QString ReportTitle;
    // Takes over page, options and printer settings of the report.
    void TakeSettingsFrom(const TQuickRep& Report);
    void Add(TQuickRep* Report) { Reports << Report; }
    void Prepare(TQRPreparedPages& Pages, int MaxPages = 0);
    int PageLimit = DefaultQRPageLimit;
    // As TQuickRep::Print: nothing printed when one of the reports was stopped.
    bool Print();
    void Preview();
    TQRPreparedPages* QRPrinter() const { return m_pages; }

private:
    TQRPreparedPages* m_pages = nullptr;
};

// The preview window of the program shows prepared pages; without one a preview only prepares.
// The handler is given the pages while they are produced (producing goes on behind it).
using TQRPreviewHandler = std::function<void(TQRPreparedPages* Pages, const QString& Title)>;
void SetQRPreviewHandler(TQRPreviewHandler Handler);
const TQRPreviewHandler& QRPreviewHandler();

// Report components by class name ("TQRLABEL", "TQRBAND", ...; any case): null for other names.
TQRComponent* CreateQRComponent(const QString& ClassName, QObject* Parent);
QStringList QRComponentClassNames();

// Print forms by class name (any case): the owner holds a TQuickRep among its children.
namespace QRFormClass {
using Factory = std::function<QObject*(QObject* Owner)>;
void Register(const QString& ClassName, Factory Create);
bool Contains(const QString& ClassName);
QObject* Create(const QString& ClassName, QObject* Owner = nullptr);
QStringList Names();
} // namespace QRFormClass

#endif // PLATFORM_REPORT_QUICKREP_H
