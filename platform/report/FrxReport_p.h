// Private to the FR3 report: the objects of a report page built into the band engine's printables,
// and the reading of their common properties in both spellings the templates use (ours: "FontName",
// "Frame"="LTRB", "FrameColor"; the report designer's: "Font.Name", "Frame.Typ"=bits, "Frame.Color").
//
// Objects (the class names of a template):
//   TfrxMemoView, TfrxSysMemoView   text with "[expression]" parts; DisplayFormat.Kind (fkNumeric,
//                                   fkDateTime, fkBoolean, fkText) and DisplayFormat.FormatStr
//                                   ("%2.2n", "dd.mm.yyyy", "Нет,Да") format each part's value
//   TfrxRichView                    RTF or HTML (RichText, else the text) with "[expression]" parts
//   TfrxCheckBoxView                Checked, or Expression / DataSet + DataField; CheckStyle csCross,
//                                   csCheck, csLineCross, csPlus; UncheckStyle usEmpty, usCross ...
//   TfrxBarCodeView                 BarType (bcCodeEAN13 ... or EAN_13 ...), Expression / DataSet +
//                                   DataField / Text, ShowText, CalcCheckSum, WideBarRatio, Zoom
//   TfrxPictureView                 Picture (base64 of a PNG, JPEG or BMP), FileLink (a picture
//                                   file), or DataSet + DataField (a blob); Stretched, Center
//   TfrxChartView                   ChartType Bar, Line or Pie of DataSet: LabelField (XSource),
//                                   ValueField (YSource); Title
//   TfrxCrossView                   DataSet summed by RowField and ColumnField over CellField, with
//                                   totals ("Итого"); it grows its band by its rows
//   TfrxLineView, TfrxShapeView     Shape skRectangle, skRoundRectangle, skEllipse, skDiagonal1 and 2
//   TfrxGradientView                BeginColor to EndColor, Style gsHorizontal or gsVertical
// Every object: Left, Top, Width, Height (pixels), Visible, Font, Color (the fill; clNone or none:
// transparent), Frame. Colours: "clRed" ..., "#RRGGBB", or a number in the designer's BGR order.
#ifndef PLATFORM_REPORT_FRXREPORT_P_H
#define PLATFORM_REPORT_FRXREPORT_P_H

#include "platform/report/FR3Template.h"
#include "platform/report/QuickRep.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class TDataSet;
class TfrxUserDataSet;

namespace frx {

struct TBuildContext
{
    // A link's user name and the object name of its dataset (what the evaluator knows).
    QList<QPair<QString, QString>> Links;
    QList<TDataSet*> DataSets;
    QList<TfrxUserDataSet*> UserDataSets;
    // The dataset of a link name; null when none.
    std::function<TDataSet*(const QString& Link)> DataSetOf;
};

// A colour of a template; Default for an empty or unknown text, an invalid colour for clNone.
QColor ParseColor(const QString& Text, const QColor& Default);
// The first property of the names that is present; empty when none.
QString PropOf(const TfrxObjectDef& Def, std::initializer_list<const char*> Names);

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

// A value as the display format says: Kind fkNumeric, fkDateTime, fkBoolean or fkText (empty: by
// the value); a FormatStr with "%" is a Format pattern, without it a FormatFloat / FormatDateTime one.
QString FormatValue(const TQREvResult& Value, const QString& Kind, const QString& FormatStr);

} // namespace frx

#endif // PLATFORM_REPORT_FRXREPORT_P_H
