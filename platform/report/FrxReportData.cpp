// The objects of a report page that show a whole dataset: the chart and the cross-tab. Both read
// every record of their dataset when they print and put the cursor back where it was.
#include "core/SysUtils.h"
#include "platform/dataset/DataSet.h"
#include "platform/report/FrxReport_p.h"
#include "platform/report/QRRunState.h"

#include <QFontMetricsF>
#include <QPolygonF>
#include <QMap>
#include <QPainter>
#include <QtMath>
#include <iterator>

namespace frx {

namespace {

// "NAME", "frDS.NAME" or "frDS."NAME"": the field name.
QString FieldNameOf(const QString& Source)
{
    // Brackets come off first, and a quoted last part is then taken before dots are looked at:
    // <frDS."NAME"> becomes frDS."NAME", whose quotes stand at 5 and 10, so mid(6, 4) gives NAME.
    QString name = Source.trimmed();
    if (name.startsWith(u'<') && name.endsWith(u'>'))
        name = name.mid(1, name.size() - 2);
    if (name.size() >= 2 && name.endsWith(u'"')) {
        const qsizetype open = name.lastIndexOf(u'"', name.size() - 2);
        // A closing quote without a partner leaves the text as it is.
        return open >= 0 ? name.mid(open + 1, name.size() - open - 2) : name;
    }
    // Without a dot lastIndexOf gives -1, so mid(0) keeps the whole name.
    return name.mid(name.lastIndexOf(u'.') + 1);
}

// Calls Each on every record, then puts the cursor back.
template <typename F>
void ForEachRecord(TDataSet* DataSet, F Each)
{
    // With a null or closed dataset Each never runs, so callers must cope with having collected
    // nothing.
    if (!DataSet || !DataSet->Active())
        return;
    // Lives to the end of the function, so it covers the jump back to the old record as well as
    // the loop.
    const TControlsOff off(DataSet);
    // An empty dataset has no record to mark, so neither the bookmark nor the return to it is
    // attempted.
    const bool empty = DataSet->IsEmpty();
    const TBookmark mark = empty ? TBookmark() : DataSet->GetBookmark();
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next())
        Each(*DataSet);
    // A mark that no longer holds is skipped, which leaves the cursor where the loop ended.
    if (!empty && DataSet->BookmarkValid(mark))
        DataSet->GotoBookmark(mark);
}

// A missing field and a null one both give an empty string, so the cross-tab puts them under the
// same blank heading.
QString FieldText(TDataSet& DataSet, const QString& Field)
{
    const TField* f = DataSet.FindField(Field);
    return f && !f->IsNull() ? f->DisplayText() : QString();
}

// A missing or null field counts as 0: it adds nothing to a sum but still takes its place among
// the chart's points.
double FieldNumber(TDataSet& DataSet, const QString& Field)
{
    const TField* f = DataSet.FindField(Field);
    return f && !f->IsNull() ? f->AsFloat() : 0;
}

// The pie steps through these colours and starts again after the last; bars and lines use the
// first one.
const QColor ChartColors[] = {QColor(0x4F, 0x81, 0xBD), QColor(0xC0, 0x50, 0x4D), QColor(0x9B, 0xBB, 0x59),
                              QColor(0x80, 0x64, 0xA2), QColor(0x4B, 0xAC, 0xC6), QColor(0xF7, 0x96, 0x46)};

// Reads the dataset afresh on each Print, paints the chart into an image and adds that image and
// the frame to the page items. No points are kept between prints.
class TfrxChartPrintable : public TQRPrintable
{
public:
    using TQRPrintable::TQRPrintable;
    // Turns null by itself if the dataset is destroyed before printing; ForEachRecord then yields
    // no points.
    QPointer<TDataSet> DataSet;
    QString LabelField;
    QString ValueField;
    // Compared in lower case: "pie" and "line" have their own drawing, and any other value gives
    // bars.
    QString ChartType;
    QString Title;

    void Print(TQRRunState&, QPointF Origin, double, std::vector<TQRPageItem>& Items) override
    {
        const QRectF rect(Origin.x() + Left, Origin.y() + Top, Width, Height);
        QList<QPair<QString, double>> points;
        ForEachRecord(DataSet, [&](TDataSet& D) { points.append({FieldText(D, LabelField), FieldNumber(D, ValueField)}); });
        // Drawn at three times the page's resolution so that it stays sharp in print.
        const int scale = 3;
        // At least one pixel each way, because QPainter cannot paint on a null image.
        QImage picture(qMax(1, Width * scale), qMax(1, Height * scale), QImage::Format_RGB32);
        // RGB32 has no alpha channel, so a transparent chart gets a white ground.
        picture.fill(Transparent ? Qt::white : Color);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        // From here on coordinates are the object's own units: with Width 200 the image is 600
        // pixels wide and x = 200 falls on its right edge.
        p.scale(scale, scale);
        p.setFont(Font);
        QRectF area(0, 0, Width, Height);
        // Measured against the picture, the device the text is painted on, so the space reserved
        // fits the text drawn.
        const QFontMetricsF metrics(Font, &picture);
        if (!Title.isEmpty()) {
            p.setPen(FontColor);
            p.drawText(QRectF(0, 2, Width, metrics.height()), Qt::AlignHCenter, Title);
            // The title takes its height off the top of the area, so both kinds of drawing start
            // below it.
            area.setTop(metrics.height() + 4);
        }
        const QString type = ChartType.toLower();
        if (type == u"pie")
            drawPie(p, area, points, metrics);
        else
            drawAxes(p, area, points, metrics, type == u"line");
        // Painting must be finished before the image is handed on.
        p.end();
        AddQRPictureItem(picture, rect, true, false, Items);
        AddQRFrameItems(Frame, rect, Items);
    }

private:
    void drawAxes(QPainter& P, QRectF Area, const QList<QPair<QString, double>>& Points, const QFontMetricsF& M,
                  bool Line) const
    {
        // Starting both at 0 keeps the zero line in range: values 2 and 10 give 0 to 10, values 5
        // and -3 give -3 to 5.
        double top = 0, bottom = 0;
        for (const auto& pt : Points) {
            top = qMax(top, pt.second);
            bottom = qMin(bottom, pt.second);
        }
        // Equal limits mean no points or nothing but zeros; a range of 1 avoids the division by
        // zero in yOf.
        if (top == bottom)
            top = bottom + 1;
        // A rectangle without size that carries just the top left corner of the plot: room for the
        // upper label on the left and a text line above.
        const QRectF plot(Area.left() + M.horizontalAdvance(FormatFloat(QStringLiteral("0.##"), top)) + 6, Area.top() + M.height(),
                          0, 0);
        // The bottom margin holds the line of point labels.
        const QRectF box(plot.topLeft(), QPointF(Area.right() - 4, Area.bottom() - M.height() - 4));
        P.setPen(QPen(Qt::black, 0.5));
        P.drawLine(box.bottomLeft(), box.bottomRight());
        P.drawLine(box.bottomLeft(), box.topLeft());
        // Maps bottom to the lower edge and top to the upper one. With a range of -3 to 5 and a
        // height of 80, zero lies 30 above the lower edge.
        auto yOf = [&](double v) { return box.bottom() - (v - bottom) / (top - bottom) * box.height(); };
        P.setPen(FontColor);
        P.drawText(QRectF(Area.left(), box.top() - M.height() / 2, box.left() - Area.left() - 3, M.height()),
                   Qt::AlignRight, FormatFloat(QStringLiteral("0.##"), top));
        P.drawText(QRectF(Area.left(), box.bottom() - M.height() / 2, box.left() - Area.left() - 3, M.height()),
                   Qt::AlignRight, FormatFloat(QStringLiteral("0.##"), bottom));
        // Without points the axes and their two labels still appear, but the division by the
        // number of points below must not be reached.
        if (Points.isEmpty())
            return;
        const double step = box.width() / Points.size();
        QPolygonF line;
        for (int i = 0; i < Points.size(); ++i) {
            const double x = box.left() + i * step;
            const double y = yOf(Points[i].second);
            if (Line) {
                // The middle of the slot, where the label below is centred too.
                line << QPointF(x + step / 2, y);
            } else {
                // A bar runs between its value and the zero line, so a negative one hangs below
                // it. qMin and qMax keep the rectangle's top above its bottom in both cases; 15%
                // of the slot stays free on either side.
                const QRectF bar(QPointF(x + step * 0.15, qMin(y, yOf(0))), QPointF(x + step * 0.85, qMax(y, yOf(0))));
                P.fillRect(bar, ChartColors[0]);
            }
            P.setPen(FontColor);
            P.drawText(QRectF(x, box.bottom() + 2, step, M.height()), Qt::AlignHCenter | Qt::TextDontClip,
                       M.elidedText(Points[i].first, Qt::ElideRight, step));
        }
        // Drawn after the loop, since the polyline needs all its points and so lies over the
        // labels.
        if (Line) {
            P.setPen(QPen(ChartColors[0], 1.5));
            P.drawPolyline(line);
        }
    }

    void drawPie(QPainter& P, QRectF Area, const QList<QPair<QString, double>>& Points, const QFontMetricsF& M) const
    {
        // Negative values count as 0 here and in the spans, so the slices still add up to a full
        // circle.
        double total = 0;
        for (const auto& pt : Points)
            total += qMax(0.0, pt.second);
        // The pie gets at most half the width; the rest is left for the key.
        const double side = qMin(Area.height(), Area.width() / 2) - 4;
        const QRectF pie(Area.left() + 2, Area.top() + 2, side, side);
        // QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock. This
        // starts at twelve, and the negative spans go clockwise. Values 1 and 3 give spans of
        // -1440 and -4320.
        double angle = 90 * 16;
        for (int i = 0; i < Points.size(); ++i) {
            const QColor color = ChartColors[i % std::size(ChartColors)];
            const double span = total > 0 ? -qMax(0.0, Points[i].second) / total * 360 * 16 : 0;
            P.setPen(Qt::white);
            P.setBrush(color);
            P.drawPie(pie, qRound(angle), qRound(span));
            // The running angle stays unrounded, so rounding errors do not pile up from slice to
            // slice.
            angle += span;
            // One key line per point, even for a point whose slice is empty.
            const QRectF key(pie.right() + 8, Area.top() + 2 + i * (M.height() + 2), M.height() * 0.8, M.height() * 0.8);
            P.fillRect(key, color);
            P.setPen(FontColor);
            P.drawText(QPointF(key.right() + 4, key.bottom()), Points[i].first);
        }
    }
};

// The summed table: the header of column values, a row per row value, the totals.
class TfrxCrossPrintable : public TQRPrintable
{
public:
    using TQRPrintable::TQRPrintable;
    QPointer<TDataSet> DataSet;
    QString RowField, ColumnField, CellField;
    // RowTotals adds a last row with the sum of each column; ColumnTotals adds a last column with
    // the sum of each row.
    bool RowTotals = true, ColumnTotals = true;
    QString FormatKind, FormatStr;

    bool CanStretch() const override { return true; }
    // Print uses the same height for its rows, so a line from StretchLines and a printed row take
    // equal space.
    double LineHeight() const override { return QFontMetricsF(Font, QRMeasureDevice()).height() + 4; }
    // One line per table row, header and totals included, so line numbers are indexes into
    // m_table. Print relies on this when it is given FirstLine and LineCount.
    QStringList StretchLines(TQRRunState&) override
    {
        compute();
        QStringList lines;
        for (const QStringList& row : std::as_const(m_table))
            lines << row.join(u'\t');
        return lines;
    }
    void Print(TQRRunState&, QPointF Origin, double, std::vector<TQRPageItem>& Items) override
    {
        // A negative LineCount prints the whole table. A later part reuses m_table from the
        // earlier call, so its rows match those already counted.
        if (LineCount < 0 || FirstLine == 0)
            compute();
        const int from = LineCount < 0 ? 0 : FirstLine;
        const int count = LineCount < 0 ? int(m_table.size()) : qMin(LineCount, int(m_table.size()) - from);
        // A continued part starts at the origin itself; Top applies to the first part or the whole
        // table.
        const double top = FirstLine > 0 && LineCount >= 0 ? Origin.y() : Origin.y() + Top;
        const QFontMetricsF metrics(Font, QRMeasureDevice());
        QFont bold = Font;
        bold.setBold(true);
        const QFontMetricsF boldMetrics(bold, QRMeasureDevice());
        // Widths come from all rows, not just those of this part, and are measured in bold, the
        // wider case, so the columns of a divided table line up.
        QList<double> widths;
        for (const QStringList& row : std::as_const(m_table))
            for (int c = 0; c < row.size(); ++c) {
                if (widths.size() <= c)
                    widths << 0;
                widths[c] = qMax(widths[c], boldMetrics.horizontalAdvance(row[c]) + 8);
            }
        double total = 0;
        for (double w : widths)
            total += w;
        // A table wider than the object is narrowed to it.
        const double shrink = total > Width && total > 0 ? Width / total : 1;
        // Rows are numbered over the whole table, so the header, row 0, appears just in the part
        // that contains it.
        for (int r = from; r < from + count; ++r) {
            const QStringList& row = m_table[r];
            const bool heading = r == 0 || (RowTotals && r == m_table.size() - 1);
            double x = Origin.x() + Left;
            const double y = top + (r - from) * LineHeight();
            for (int c = 0; c < row.size(); ++c) {
                const QRectF cell(x, y, widths[c] * shrink, LineHeight());
                TQRPageItem item;
                item.ItemKind = TQRPageItem::TextKind;
                item.Rect = cell.adjusted(3, 2, -3, 0);
                item.Text = row[c];
                item.Font = heading || c == 0 ? bold : Font;
                item.Color = FontColor;
                item.Flags = (c == 0 || r == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop;
                Items.push_back(item);
                // The grid is drawn whatever sides Frame asks for; its colour and style are kept
                // unless they would leave the lines unseen.
                TQRFrame frame = Frame;
                frame.DrawLeft = frame.DrawRight = frame.DrawTop = frame.DrawBottom = true;
                if (!frame.Color.isValid() || frame.Style == Qt::NoPen) {
                    frame.Color = Qt::black;
                    frame.Style = Qt::SolidLine;
                }
                AddQRFrameItems(frame, cell, Items);
                x += cell.width();
            }
        }
        Q_UNUSED(metrics);
    }

private:
    // Row 0 holds the column values, column 0 the row values. Filled by compute() and kept between
    // calls, since Print may show it in several parts.
    QList<QStringList> m_table;

    QString number(double V) const
    {
        return FormatValue(TQREvResult::Dbl(V), FormatKind, FormatStr.isEmpty() ? QStringLiteral("0.##") : FormatStr);
    }

    // Records (A, X, 2), (A, Y, 3), (B, X, 5) give the rows A: 2, 3, 5 and B: 5, blank, 5, then
    // the totals 7, 3, 10. With no records the header and, if asked for, the totals row remain.
    void compute()
    {
        // Headings stand in the order their values first turn up, so the dataset's sorting decides
        // the layout.
        QStringList rows, columns;
        QMap<QPair<QString, QString>, double> cells;
        ForEachRecord(DataSet, [&](TDataSet& D) {
            const QString row = FieldText(D, RowField);
            const QString column = FieldText(D, ColumnField);
            if (!rows.contains(row))
                rows << row;
            if (!columns.contains(column))
                columns << column;
            // operator[] starts a new pair at 0, so repeated pairs are summed.
            cells[{row, column}] += FieldNumber(D, CellField);
        });
        m_table.clear();
        QStringList header{QString()};
        header << columns;
        if (ColumnTotals)
            header << QStringLiteral("Итого");
        m_table << header;
        QList<double> columnSums(columns.size(), 0);
        for (const QString& row : std::as_const(rows)) {
            QStringList line{row};
            double sum = 0;
            for (int c = 0; c < columns.size(); ++c) {
                const auto at = cells.constFind({row, columns[c]});
                // A pair without records stays blank, while one whose sum is 0 prints a number.
                // The blank must still be added to keep later cells in their columns.
                if (at == cells.cend()) {
                    line << QString();
                    continue;
                }
                line << number(*at);
                sum += *at;
                columnSums[c] += *at;
            }
            if (ColumnTotals)
                line << number(sum);
            m_table << line;
        }
        if (RowTotals) {
            QStringList line{QStringLiteral("Итого")};
            double sum = 0;
            for (double v : std::as_const(columnSums)) {
                line << number(v);
                sum += v;
            }
            if (ColumnTotals)
                line << number(sum);
            m_table << line;
        }
    }
};

// The setup shared by both views. T must be constructible from a band pointer and have a DataSet
// member; without a DataSet property the name frDS is looked up.
template <typename T>
T* NewDataView(const TfrxObjectDef& Def, TQRCustomBand& Band, const TBuildContext& Context)
{
    auto* view = new T(&Band);
    view->setObjectName(Def.Prop(QStringLiteral("Name")));
    ReadPlace(*view, Def);
    ReadFont(*view, Def);
    view->Frame = ReadFrame(Def);
    ReadFill(*view, Def);
    view->DataSet = Context.DataSetOf(Def.Prop(QStringLiteral("DataSet"), QStringLiteral("frDS")));
    return view;
}

} // namespace

TQRPrintable* NewChart(const TfrxObjectDef& Def, TQRCustomBand& Band, const TBuildContext& Context)
{
    // The series may stand on the chart or in its first child.
    const TfrxObjectDef* series = &Def;
    // The first child with a value source wins, even if the chart has one of its own.
    for (const TfrxObjectDef& c : Def.Children)
        if (c.HasProp(QStringLiteral("YSource")) || c.HasProp(QStringLiteral("ValueField"))) {
            series = &c;
            break;
        }
    // A copy, as Def is const: the series' dataset replaces the chart's, while name, place, font
    // and frame stay the chart's.
    TfrxObjectDef def = Def;
    if (series != &Def && series->HasProp(QStringLiteral("DataSet")))
        def.SetProp(QStringLiteral("DataSet"), series->Prop(QStringLiteral("DataSet")));
    auto* chart = NewDataView<TfrxChartPrintable>(def, Band, Context);
    chart->LabelField = FieldNameOf(PropOf(*series, {"LabelField", "XSource"}));
    chart->ValueField = FieldNameOf(PropOf(*series, {"ValueField", "YSource"}));
    chart->ChartType = PropOf(*series, {"ChartType", "SeriesType"});
    chart->Title = Def.Prop(QStringLiteral("Title"));
    return chart;
}

TQRPrintable* NewCross(const TfrxObjectDef& Def, TQRCustomBand& Band, const TBuildContext& Context)
{
    auto* cross = NewDataView<TfrxCrossPrintable>(Def, Band, Context);
    // Field lists have one name per line and the table handles one field per direction, so "A\nB"
    // gives A.
    auto first = [](const QString& List) { return FieldNameOf(List.split(u'\n').value(0)); };
    cross->RowField = first(PropOf(Def, {"RowField", "RowFields"}));
    cross->ColumnField = first(PropOf(Def, {"ColumnField", "ColumnFields"}));
    cross->CellField = first(PropOf(Def, {"CellField", "CellFields"}));
    // ShowRowTotal decides if present, then RowTotals; with neither the totals are shown. The
    // column totals work alike.
    cross->RowTotals = Def.BoolProp(QStringLiteral("ShowRowTotal"), Def.BoolProp(QStringLiteral("RowTotals"), true));
    cross->ColumnTotals = Def.BoolProp(QStringLiteral("ShowColumnTotal"), Def.BoolProp(QStringLiteral("ColumnTotals"), true));
    cross->FormatKind = PropOf(Def, {"DisplayFormat.Kind", "FormatKind"});
    cross->FormatStr = PropOf(Def, {"DisplayFormat.FormatStr", "DisplayFormat"});
    return cross;
}

} // namespace frx
