// The report objects made of others or drawn simply: the table (its cells are memos), the list box
// (a memo of its items), the gauge (a bar of its value between its minimum and maximum) and the
// sub-report (the reports of the page it names).
#include "platform/report/FrxReport.h"
#include "platform/report/FrxReport_p.h"
#include "platform/report/QREvaluator.h"
#include "platform/report/QRRunState.h"

#include <QtMath>

namespace frx {
namespace {

// Prepare must run before Print when there is an Expression, since Print asks the evaluator for
// its value; Unprepare releases it afterwards. Without an Expression the fixed Value is drawn.
class TfrxGaugePrintable : public TQRPrintable
{
public:
    using TQRPrintable::TQRPrintable;
    QString Expression;   // translated; empty: Value
    double Value = 0;
    double Minimum = 0;
    double Maximum = 100;
    QColor BarColor = QColor(0x4F, 0x81, 0xBD);
    QList<TDataSet*> LinkDataSets;

    void Prepare(TQRRunState& State) override
    {
        if (Expression.isEmpty())
            return;
        // The run's datasets come first and the linked ones are added without duplicates, so an
        // expression can also use a dataset the run does not list.
        QList<TDataSet*> sets = State.DataSets;
        for (TDataSet* d : LinkDataSets)
            if (!sets.contains(d))
                sets << d;
        m_ev.SetDataSets(sets);
        m_ev.SetEnvironment(State.Environment);
        m_ev.Prepare(Expression);
    }
    void Unprepare() override { m_ev.Unprepare(); }
    void Print(TQRRunState&, QPointF Origin, double, std::vector<TQRPageItem>& Items) override
    {
        const QRectF rect(Origin.x() + Left, Origin.y() + Top, Width, Height);
        double v = Value;
        if (!Expression.isEmpty()) {
            const TQREvResult r = m_ev.Value();
            // A result that is not a number falls back to Minimum, which gives an empty bar and
            // prints the minimum as its text.
            v = r.Kind == resInt || r.Kind == resDouble ? r.AsNumber() : Minimum;
        }
        const double span = Maximum - Minimum;
        // With limits 0 and 200 a value of 50 fills 0.25 of the width, and 250 is held at 1. An
        // empty or reversed range, or a value that is not finite, gives 0, so no division by zero
        // occurs.
        const double share = span > 0 && qIsFinite(v) ? qBound(0.0, (v - Minimum) / span, 1.0) : 0;
        // Items are added from back to front: ground, bar, text, frame. Changing the order would
        // let the bar cover the text.
        TQRPageItem back;
        back.ItemKind = TQRPageItem::RectKind;
        back.Rect = rect;
        back.Brush = QBrush(Transparent ? QColor(0xF0, 0xF0, 0xF0) : Color);
        back.Pen = QPen(Qt::gray, 1);
        Items.push_back(back);
        TQRPageItem bar;
        bar.ItemKind = TQRPageItem::RectKind;
        bar.Rect = QRectF(rect.left(), rect.top(), rect.width() * share, rect.height());
        bar.Brush = QBrush(BarColor);
        Items.push_back(bar);
        TQRPageItem text;
        text.ItemKind = TQRPageItem::TextKind;
        text.Rect = rect;
        // The text shows the value before it is limited, so 250 on a scale to 200 reads 250 beside
        // a full bar.
        text.Text = TQREvResult::Dbl(v).AsText();
        text.Font = Font;
        text.Color = FontColor;
        text.Flags = Qt::AlignCenter;
        Items.push_back(text);
        AddQRFrameItems(Frame, rect, Items);
    }

private:
    TQREvaluator m_ev;
};

bool IsClassName(const TfrxObjectDef& Def, const char* Name)
{
    return Def.ClassName.compare(QLatin1String(Name), Qt::CaseInsensitive) == 0;
}

// The table's cells as memos where they stand: columns left to right, rows top to bottom, a cell
// as wide and as high as the columns and rows it spans.
TQRPrintable* NewTable(const TfrxObjectDef& Def, TQRCustomBand& Band, const TBuildContext& Context)
{
    // Columns and rows are gathered first, because a cell's size depends on columns to its right
    // and rows below it that are reached later.
    QList<double> widths;
    QList<const TfrxObjectDef*> rows;
    for (const TfrxObjectDef& c : Def.Children) {
        if (IsClassName(c, "TfrxTableColumn"))
            widths << qBound(0.0, c.FloatProp(QStringLiteral("Width"), 60), 10000.0);
        else if (IsClassName(c, "TfrxTableRow"))
            rows << &c;
    }
    QList<double> heights;
    // Filled in step with rows, so heights[r] belongs to rows[r]. Negative sizes become 0.
    for (const TfrxObjectDef* r : std::as_const(rows))
        heights << qBound(0.0, r->FloatProp(QStringLiteral("Height"), 20), 10000.0);
    const double left = Def.FloatProp(QStringLiteral("Left")), top = Def.FloatProp(QStringLiteral("Top"));
    TQRPrintable* first = nullptr;
    double y = top;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        double x = left;
        qsizetype column = 0;
        for (const TfrxObjectDef& cell : rows[r]->Children) {
            // Cells beyond the last column are dropped. This also keeps at least one column free
            // below, so the upper limit of qBound is never under 1.
            if (!IsClassName(cell, "TfrxTableCell") || column >= widths.size())
                continue;
            // Spans are cut at the table's edge: with widths 60, 40, 80, a cell in the second
            // column with ColSpan 5 gets 2 columns and a width of 120.
            const int colSpan = qBound(1, cell.IntProp(QStringLiteral("ColSpan"), 1), int(widths.size() - column));
            const int rowSpan = qBound(1, cell.IntProp(QStringLiteral("RowSpan"), 1), int(rows.size() - r));
            double width = 0, height = 0;
            for (int k = 0; k < colSpan; ++k)
                width += widths[column + k];
            for (int k = 0; k < rowSpan; ++k)
                height += heights[r + k];
            // The copy keeps the cell's text and look; the class is changed and the place is
            // worked out from the table, replacing whatever the cell had.
            TfrxObjectDef memo = cell;
            memo.ClassName = QStringLiteral("TfrxMemoView");
            memo.Children.clear();
            memo.SetProp(QStringLiteral("Left"), QString::number(x));
            memo.SetProp(QStringLiteral("Top"), QString::number(y));
            memo.SetProp(QStringLiteral("Width"), QString::number(width));
            memo.SetProp(QStringLiteral("Height"), QString::number(height));
            // AddView puts the memo on the band, so the last printable is the one just made. The
            // first such memo stands for the whole table in the result.
            if (AddView(memo, Band, Context) && !first)
                first = Band.Printables().isEmpty() ? nullptr : Band.Printables().last();
            // Moves on even if no view was made, so a failed cell leaves a gap instead of shifting
            // its neighbours.
            x += width;
            column += colSpan;
        }
        y += heights[r];
    }
    return first;
}

} // namespace

// Picks the object by its class name, exactly for tables and sub-reports, by part of the name for
// list boxes and gauges. Null means that the class is not handled here or that a list box got no
// view.
TQRPrintable* NewOtherObject(const TfrxObjectDef& Def, TQRCustomBand& Band, const TBuildContext& Context)
{
    const QString name = Def.Prop(QStringLiteral("Name"));
    if (IsClassName(Def, "TfrxTableObject") || IsClassName(Def, "TfrxReportTableObject")) {
        TQRPrintable* table = NewTable(Def, Band, Context);
        if (!table && Context.Report)
            Context.Report->AddNotPrinted(QStringLiteral("%1 (%2): таблица без ячеек").arg(name, Def.ClassName));
        // An empty sub-report stands in for a table without cells, so the caller does not mistake
        // it for an unhandled class.
        return table ? table : new TQRSubReport(&Band);
    }
    if (Def.ClassName.contains(QStringLiteral("ListBox"), Qt::CaseInsensitive)) {
        TfrxObjectDef memo = Def;
        memo.ClassName = QStringLiteral("TfrxMemoView");
        memo.Children.clear();
        QString items = PropOf(Def, {"Items.Text", "Items", "Lines.Text"});
        // The items may also be the text of a child named Items instead of a property.
        if (items.isEmpty())
            if (const TfrxObjectDef* list = Def.Child(QStringLiteral("Items")))
                items = list->Text;
        memo.SetProp(QStringLiteral("Text"), items);
        // Items are plain text, so anything in them that looks like an expression must not be
        // evaluated.
        memo.SetProp(QStringLiteral("AllowExpressions"), QStringLiteral("False"));
        // A default frame, set just when the definition does not give its own.
        if (!memo.HasProp(QStringLiteral("Frame.Typ")))
            memo.SetProp(QStringLiteral("Frame.Typ"), QStringLiteral("15"));
        return AddView(memo, Band, Context) ? Band.Printables().last() : nullptr;
    }
    if (Def.ClassName.contains(QStringLiteral("Gauge"), Qt::CaseInsensitive)) {
        auto* gauge = new TfrxGaugePrintable(&Band);
        gauge->setObjectName(name);
        ReadPlace(*gauge, Def);
        ReadFont(*gauge, Def);
        gauge->Frame = ReadFrame(Def);
        ReadFill(*gauge, Def);
        // The plain property name is used if it has a value, otherwise the one with the Gauge
        // prefix.
        gauge->Minimum = Def.FloatProp(PropOf(Def, {"Minimum"}).isEmpty() ? QStringLiteral("Gauge.Minimum")
                                                                          : QStringLiteral("Minimum"),
                                       0);
        gauge->Maximum = Def.FloatProp(PropOf(Def, {"Maximum"}).isEmpty() ? QStringLiteral("Gauge.Maximum")
                                                                          : QStringLiteral("Maximum"),
                                       100);
        // CurrentValue goes before Value; with neither the gauge stands at its minimum, so Minimum
        // must be read first.
        gauge->Value = Def.FloatProp(QStringLiteral("CurrentValue"), Def.FloatProp(QStringLiteral("Value"), gauge->Minimum));
        QString expression = Def.Prop(QStringLiteral("Expression")).trimmed();
        // A bound field is turned into an expression: DataField Qty without a link gives
        // <frDS."Qty">. An explicit Expression takes precedence.
        if (expression.isEmpty() && Def.HasProp(QStringLiteral("DataField")))
            expression = QStringLiteral("<%1.\"%2\">").arg(LinkOf(Def).isEmpty() ? QStringLiteral("frDS") : LinkOf(Def),
                                                          Def.Prop(QStringLiteral("DataField")));
        // Left empty if there is neither, which makes Print use the fixed Value.
        if (!expression.isEmpty())
            gauge->Expression = FrxTranslateExpression(expression, Context.Links);
        gauge->LinkDataSets = Context.DataSets;
        const QColor bar = ParseColor(PropOf(Def, {"Gauge.Pointer.Color", "PointerColor", "BarColor"}), gauge->BarColor);
        if (bar.isValid())
            gauge->BarColor = bar;
        return gauge;
    }
    if (IsClassName(Def, "TfrxSubreport")) {
        auto* sub = new TQRSubReport(&Band);
        sub->setObjectName(name);
        ReadPlace(*sub, Def);
        const QString page = Def.Prop(QStringLiteral("Page"));
        // The callback may be unset; the page then counts as having no reports.
        const QList<TQuickRep*> reps = Context.SubReport ? Context.SubReport(page) : QList<TQuickRep*>();
        for (TQuickRep* r : reps)
            sub->Reports << r;
        // The missing page is reported, but the sub-report is still returned, with an empty list
        // of reports.
        if (reps.isEmpty() && Context.Report)
            Context.Report->AddNotPrinted(QStringLiteral("%1 (%2): нет страницы «%3»").arg(name, Def.ClassName, page));
        return sub;
    }
    return nullptr;
}

} // namespace frx
