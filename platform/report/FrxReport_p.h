// Private to the FR3 report: the objects of a report page built into the band engine's printables,
// and the reading of their common properties in both spellings the templates use (ours: "FontName",
// "Frame"="LTRB", "FrameColor"; the report designer's: "Font.Name", "Frame.Typ"=bits, "Frame.Color").
//
// Objects (the class names of a template):
//   TfrxMemoView, TfrxSysMemoView,  text (Text, Memo.UTF8W, Memo.UTF8, Memo.Text) with "[expression]"
//   TfrxDMPMemoView                 parts (none with AllowExpressions False); DisplayFormat.Kind
//                                   (fkNumeric, fkDateTime, fkBoolean, fkText) and
//                                   DisplayFormat.FormatStr ("%2.2n", "dd.mm.yyyy", "Нет,Да") format
//                                   each part's value; HideZeros; HAlign, VAlign; GapX, GapY; a
//                                   memo of a dot-matrix page in a fixed-width font
//   TfrxRichView                    RTF or HTML (RichText, else the text) with "[expression]" parts
//   TfrxCheckBoxView                Checked, or Expression / DataSet + DataField; CheckStyle csCross,
//                                   csCheck, csLineCross, csPlus; UncheckStyle usEmpty, usCross ...
//   TfrxBarCodeView                 BarType (bcCodeEAN13 ... or EAN_13 ...), Expression / DataSet +
//                                   DataField / Text, ShowText, CalcCheckSum, Zoom (a module a
//                                   report pixel at 1); bars drawn as rectangles
//   TfrxPictureView                 Picture.PropData (the designer's picture data), Picture (base64),
//                                   FileLink (a picture file), or DataSet + DataField (a blob): PNG,
//                                   JPEG, BMP, GIF, WMF, EMF (QRPicture.h); Stretched, Center
//   TfrxChartView                   ChartType Bar, Line or Pie of DataSet: LabelField (XSource),
//                                   ValueField (YSource); Title
//   TfrxCrossView                   DataSet summed by RowField and ColumnField over CellField, with
//                                   totals ("Итого"); it grows its band by its rows
//   TfrxLineView, TfrxShapeView     Shape skRectangle, skRoundRectangle, skEllipse, skDiagonal1 and 2;
//   TfrxDMP...LineView              the lines of dot-matrix pages
//   TfrxGradientView                BeginColor to EndColor, Style gsHorizontal or gsVertical
//   TfrxTableObject                 TfrxTableColumn widths, TfrxTableRow heights, TfrxTableCell memos
//                                   (ColSpan, RowSpan)
//   TfrxListBoxView                 the lines of Items as a framed memo
//   TfrxGaugeView                   a bar of Expression / DataField / CurrentValue between Minimum and
//                                   Maximum, with the value
//   TfrxSubreport                   the page that Page names, printed where the object stands
// Queries, datasets, connections and printer commands draw nothing. Every object: Left, Top, Width,
// Height (pixels), Visible, Font, Color (the fill; clNone or none: transparent), Frame. Colours:
// "clRed" ..., "#RRGGBB", or a number in the designer's BGR order.
#ifndef PLATFORM_REPORT_FRXREPORT_P_H
#define PLATFORM_REPORT_FRXREPORT_P_H

#include "platform/report/FR3Template.h"
#include "platform/report/QRRunState.h"
#include "platform/report/QuickRep.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <functional>

class TDataSet;
class TfrxReport;
class TfrxUserDataSet;
class TfsFont;
class TfsScript;
class TfsStringList;

class TfrxScriptComponent;

// The frame of a template object as the script sees it: Typ (ftLeft 1, ftRight 2, ftTop 4,
// ftBottom 8), Color, Width.
class TfrxScriptFrame : public QObject
{
    Q_OBJECT
public:
    explicit TfrxScriptFrame(TfrxScriptComponent* Owner);
    int Typ() const;
    void SetTyp(int Bits);
    qint64 Color() const;
    void SetColor(qint64 V);
    double Width() const;
    void SetWidth(double V);

private:
    TfrxScriptComponent* m_owner;
};

// A template object as the report's script sees it, under the object's name: its place, visibility,
// colour, font, frame, alignment and text, forwarded to what the current build made of it. It lives
// as long as the compiled script; each build binds it to its printable or band anew.
class TfrxScriptComponent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name)
    Q_PROPERTY(double Left READ Left WRITE SetLeft)
    Q_PROPERTY(double Top READ Top WRITE SetTop)
    Q_PROPERTY(double Width READ Width WRITE SetWidth)
    Q_PROPERTY(double Height READ Height WRITE SetHeight)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(qint64 Color READ Color WRITE SetColor)
public:
    TfrxScriptComponent(const QString& Name, const QString& ClassName, QObject* Parent);
    QString ClassName;
    QPointer<TQRComponent> Target;
    // The text (of a memo: with its "[...]" parts) as lines, and the font, that the script may change.
    TfsStringList* Memo;
    TfsFont* Font;
    TfrxScriptFrame* Frame;
    // haLeft 0, haRight 1, haCenter 2, haBlock 3; vaTop 0, vaBottom 1, vaCenter 2.
    int HAlign() const;
    void SetHAlign(int V);
    int VAlign() const;
    void SetVAlign(int V);

    // Bound to what a build made; the text and the font start as the template's.
    void Bind(TQRComponent* Component, const QString& TemplateText);
    // The font as the script left it goes to the printable.
    void ApplyFont();

    QString Name() const { return objectName(); }
    double Left() const { return Target ? Target->Left : 0; }
    double Top() const { return Target ? Target->Top : 0; }
    double Width() const { return Target ? Target->Width : 0; }
    double Height() const { return Target ? Target->Height : 0; }
    bool Visible() const { return Target && Target->Enabled; }
    QString Text() const;
    qint64 Color() const;
    void SetLeft(double V);
    void SetTop(double V);
    void SetWidth(double V);
    void SetHeight(double V);
    void SetVisible(bool V);
    void SetText(const QString& V);
    void SetColor(qint64 V);

private:
    QFont m_boundFont;
    QColor m_boundColor;
};

// The producer as the report's script sees it ("Engine").
class TfrxEngineObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double CurY READ CurY WRITE SetCurY)
    Q_PROPERTY(double CurX READ CurX WRITE SetCurX)
    Q_PROPERTY(double FreeSpace READ FreeSpace)
    Q_PROPERTY(double PageHeight READ PageHeight)
    Q_PROPERTY(double PageWidth READ PageWidth)
    Q_PROPERTY(int PageNo READ PageNo)
    Q_PROPERTY(int TotalPages READ TotalPages)
    Q_PROPERTY(bool FinalPass READ FinalPass)
public:
    explicit TfrxEngineObject(TfrxReport* Report);
    double CurY() const;
    void SetCurY(double Y);
    double CurX() const { return 0; }
    void SetCurX(double) {}
    double FreeSpace() const;
    double PageHeight() const;
    double PageWidth() const;
    int PageNo() const;
    int TotalPages() const;
    bool FinalPass() const;
    void ShowBand(QObject* Band);
    void NewPage();

private:
    IQREngine* engine() const;
    TfrxReport* m_report;
    int m_idleShows = 0;
};

// The report whose script runs on this thread while it lives (Get and Set of the script reach it).
class FrxCurrentReport
{
public:
    explicit FrxCurrentReport(TfrxReport* Report);
    ~FrxCurrentReport();
    FrxCurrentReport(const FrxCurrentReport&) = delete;
    FrxCurrentReport& operator=(const FrxCurrentReport&) = delete;
    static TfrxReport* Current();

private:
    TfrxReport* m_saved;
};

// The classes of the template's objects, of the report and of the engine that the report's script
// knows (declared once on a script; the registered report module declares them on every script).
void DeclareFrxScriptClasses(TfsScript& Script);
// A "<...>" of the designer in a script's text (not in its strings and comments) read as Get('...'),
// and Set( as FrxSet(.
QString FrxScriptText(const QString& Text);

namespace frx {

struct TBuildContext
{
    // A link's user name and the object name of its dataset (what the evaluator knows).
    QList<QPair<QString, QString>> Links;
    QList<TDataSet*> DataSets;
    QList<TfrxUserDataSet*> UserDataSets;
    // The dataset of a link name; null when none.
    std::function<TDataSet*(const QString& Link)> DataSetOf;
    TfrxReport* Report = nullptr;
    // The reports of a page that a sub-report object prints; none when there is no such page.
    std::function<QList<TQuickRep*>(const QString& PageName)> SubReport;
};

// Objects that hold data, not drawing: queries, datasets, connections, printer commands.
bool NonVisual(const QString& ClassName);
// The script procedures that the band's and its objects' events name run when it prints.
void ConnectEvents(TfrxReport& Report, const TfrxObjectDef& BandDef, TQRCustomBand& Band);

// A colour of a template; Default for an empty or unknown text, an invalid colour for clNone.
QColor ParseColor(const QString& Text, const QColor& Default);
// The first property of the names that is present; empty when none.
QString PropOf(const TfrxObjectDef& Def, std::initializer_list<const char*> Names);
// The text of a memo: Text, the designer's Memo.UTF8W, Memo.UTF8 (UTF-8 bytes as characters) or
// Memo.Text, else the element's own text.
QString TextOf(const TfrxObjectDef& Def);
// The link an object or band reads: DataSetName, else DataSet.
QString LinkOf(const TfrxObjectDef& Def);

void ReadPlace(TQRComponent& C, const TfrxObjectDef& Def);
void ReadFont(TQRComponent& C, const TfrxObjectDef& Def);
TQRFrame ReadFrame(const TfrxObjectDef& Def);
// The fill: Color or Fill.BackColor; none (or clNone) leaves the component transparent.
void ReadFill(TQRComponent& C, const TfrxObjectDef& Def);

// Builds the object onto the band; false for a class that is no report object.
bool AddView(const TfrxObjectDef& Def, TQRCustomBand& Band, const TBuildContext& Context);

// The chart and the cross-tab (FrxReportData.cpp).
TQRPrintable* NewChart(const TfrxObjectDef& Def, TQRCustomBand& Band, const TBuildContext& Context);
TQRPrintable* NewCross(const TfrxObjectDef& Def, TQRCustomBand& Band, const TBuildContext& Context);
// The table, the gauge, the list and the sub-report (FrxReportObjects.cpp); null for another class.
TQRPrintable* NewOtherObject(const TfrxObjectDef& Def, TQRCustomBand& Band, const TBuildContext& Context);

// An expression's value for the script and back: a date becomes a QDateTime, a QDate or QTime a date.
QVariant ToVariant(const TQREvResult& R);
TQREvResult FromVariant(const QVariant& V);
// True, 1, a non-zero number, "да", "true" ...
bool IsTrue(const TQREvResult& R);

// A value as the display format says: Kind fkNumeric, fkDateTime, fkBoolean or fkText (empty: by
// the value); a FormatStr with "%" is a Format pattern, without it a FormatFloat / FormatDateTime
// one. A date without a format prints as a date.
QString FormatValue(const TQREvResult& Value, const QString& Kind, const QString& FormatStr);

} // namespace frx

#endif // PLATFORM_REPORT_FRXREPORT_P_H
