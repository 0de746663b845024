/*
 * Turns expression results into a barcode picture on a report page, and draws a shape that spans
 * the height of its band. For the barcode, Prepare gives both evaluators the run's datasets and
 * environment, Notify updates their aggregates, and Print stores the evaluated texts in Code and
 * SupplementalCode. Picture draws from those two fields, so they must be set before it is called.
 * The shape takes its height from the parent band at construction and again at Prepare, then adds
 * the band's growth when it prints in the final pass.
 */
#include "platform/report/REBarCodeUnit.h"

#include "core/kmMath.h"
#include "platform/report/QRRunState.h"

#include <cmath>

namespace {

// Blanks and control characters removed at both ends.
QString TrimControls(const QString& Text)
{
    // Every code up to U+0020 is cut, so tabs and line breaks go too, while a no-break space
    // (U+00A0) stays. The second loop stops at from, so a text of blanks alone gives an empty
    // string.
    qsizetype from = 0, to = Text.size();
    while (from < to && Text.at(from).unicode() <= ' ')
        ++from;
    while (to > from && Text.at(to - 1).unicode() <= ' ')
        --to;
    return Text.mid(from, to - from);
}

// A number's decimal text: doubles rounded, a half to the even neighbour.
QString NumberText(const TQREvResult& R)
{
    if (R.Kind == resInt)
        return QString::number(R.IntResult);
    // Beyond 64 bits the whole number's digits all the same ("inf" and "nan" as they are).
    const double v = std::nearbyint(R.DblResult);
    const std::optional<qint64> whole = CheckedRound<qint64>(v);
    return whole ? QString::number(*whole) : QString::number(v, 'f', 0);
}

// CodeText fits only these types to a length; for other types the trimmed text goes on as it is.
bool IsFixedLength(TBarCodeType Type)
{
    return Type == TBarCodeType::bcUPC_A || Type == TBarCodeType::bcUPC_E || Type == TBarCodeType::bcEAN_8
           || Type == TBarCodeType::bcEAN_13;
}

} // namespace

TREBarcode::TREBarcode(QObject* parent) : TQRPrintable(parent)
{
    Width = 150;
    Height = 50;
    Color = Qt::white;
}

void TREBarcode::SetNullsBefore(bool On)
{
    m_nullsBefore = On;
    // CodeText passes m_nullsBefore on only under CheckFormat, so without this line the setting
    // could have no effect. Turning it off again leaves CheckFormat as it is.
    if (On)
        CheckFormat = true;
}

QString TREBarcode::CodeText(const TQREvResult& Result) const
{
    QString text;
    switch (Result.Kind) {
    case resInt:
    case resDouble: text = NumberText(Result); break;
    case resString: text = Result.StrResult; break;
    case resError: return {};
    // The value itself is not looked at here: a boolean gives "1" whether it is true or false.
    default: text = QStringLiteral("1"); break;
    }
    // Trimmed before the test for empty, so a value of blanks prints no barcode instead of being
    // fitted to a code's length.
    text = TrimControls(text);
    if (text.isEmpty())
        return {};
    if (CheckFormat && IsFixedLength(BarCodeType))
        text = FormatBarCodeText(text, BarCodeType, m_nullsBefore, true);
    return text;
}

QImage TREBarcode::Picture(QString* Error) const
{
    TBarCodeOptions options;
    options.Type = BarCodeType;
    options.Code = Code;
    options.Supplement = SupplementalCode;
    options.AddCheckChar = AddCheckChar;
    options.BearerBars = BearerBars;
    options.ShowCode = ShowCode;
    options.GuardChars = ShowGuardChars;
    options.TallGuardBars = TallGuardBars;
    // Only csCodeA is told apart; csCodeB and csCodeC both give false.
    options.Code128A = Code128Subset == csCodeA;
    options.BarWidth = BarWidth;
    options.BarToSpaceRatio = BarToSpaceRatio;
    options.Font = Font;
    QImage image = DrawBarCode(options, Error);
    // A null image has no lines to recolour, and black on white is taken as drawn.
    if (image.isNull() || (BarColor == Qt::black && Color == Qt::white))
        return image;
    // Each pixel ends in one of two colours: grey 127 becomes BarColor, grey 128 becomes Color.
    // The cast relies on 32 bits a pixel, and rgb() drops any transparency of the two colours.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qGray(line[x]) < 128 ? BarColor.rgb() : Color.rgb();
    }
    return image;
}

void TREBarcode::Prepare(TQRRunState& State)
{
    for (TQREvaluator* ev : {&m_evaluator, &m_evaluatorSup}) {
        ev->SetDataSets(State.DataSets);
        ev->SetEnvironment(State.Environment);
    }
    m_evaluator.Prepare(Value);
    m_evaluatorSup.Prepare(SupplementalValue);
    m_evaluator.Reset();
    m_evaluatorSup.Reset();
}

void TREBarcode::Unprepare()
{
    m_evaluator.Unprepare();
    m_evaluatorSup.Unprepare();
}

void TREBarcode::Notify(TQRRunState&)
{
    m_evaluator.UpdateAggregates();
    m_evaluatorSup.UpdateAggregates();
}

void TREBarcode::Print(TQRRunState&, QPointF Origin, double, std::vector<TQRPageItem>& Items)
{
    const QRectF rect(Origin.x() + Left, Origin.y() + Top, Width, Height);
    // Added before the value is known, so the frame prints even when no barcode follows.
    AddQRFrameItems(Frame, rect, Items);
    // An empty or failed value prints no barcode.
    Code = CodeText(m_evaluator.Value());
    if (Code.isEmpty())
        return;
    // Cleared first, or a barcode without a supplement would show the one printed before it.
    SupplementalCode.clear();
    if (!TrimControls(SupplementalValue).isEmpty()) {
        const TQREvResult sup = m_evaluatorSup.Value();
        // A failed supplement drops the whole barcode, not the supplement alone.
        if (sup.Kind == resError)
            return;
        SupplementalCode = sup.Kind == resString ? sup.StrResult
                           : sup.Kind == resBool ? QStringLiteral("1") : NumberText(sup);
    }
    const QImage picture = Picture();
    if (picture.isNull())
        return;
    AddQRPictureItem(picture, rect, true, false, Items);
}

TQRShapeAH::TQRShapeAH(QObject* parent) : TQRShape(parent)
{
    Width = 10;
    Shape = qrsVertLine;
    CheckAH(0);
}

// A band 40 high with pHeight 5 gives Height 45. Under a parent that is no band only Top is reset
// and Height stays as set.
void TQRShapeAH::CheckAH(int pHeight)
{
    if (Top != 0)
        Top = 0;
    if (const TQRCustomBand* band = qobject_cast<TQRCustomBand*>(parent()))
        if (band->Height + pHeight != Height)
            Height = band->Height + pHeight;
}

void TQRShapeAH::Prepare(TQRRunState&)
{
    // The band's height may have changed since the constructor ran. Its growth is left out here,
    // because Print adds it as Extra.
    CheckAH(0);
}

void TQRShapeAH::Print(TQRRunState& State, QPointF Origin, double Extra, std::vector<TQRPageItem>& Items)
{
    if (!State.FinalPass)
        return;
    const double E = qobject_cast<TQRCustomBand*>(parent()) ? Extra : 0;
    // The pen's width is the number of one-pixel strokes, each shifted by i; a width of 0 prints
    // nothing.
    const int W = Pen.width();
    const double L = Origin.x() + Left, T = Origin.y() + Top, Wd = Width, H = Height;
    QPen stroke = Pen;
    stroke.setWidth(0);  // one device pixel for each stroke
    auto add = [&](TQRPageItem::Kind kind, QPointF a, QPointF b) {
        TQRPageItem item;
        item.ItemKind = kind;
        item.Rect = QRectF(a, b);
        item.Pen = stroke;
        item.Brush = kind == TQRPageItem::LineKind ? QBrush(Qt::NoBrush) : Brush;
        Items.push_back(item);
    };
    for (int i = 0; i < W; ++i) {
        switch (Shape) {
        // Drawn from the outside in: with a filling brush the reverse order would let each larger
        // shape cover the strokes inside it. At Wd = 100 the stroke i = 2 runs from L + 2 to L +
        // 98.
        case qrsRectangle: add(TQRPageItem::RectKind, {L + i, T + i}, {L + Wd - i, T + H + E - i}); break;
        case qrsCircle: add(TQRPageItem::EllipseKind, {L + i, T + i}, {L + Wd - i, T + H + E - i}); break;
        // Thickens to the right of the middle only: Wd = 10 and a pen of 3 give lines at 5, 6 and
        // 7 from L. The horizontal line grows downwards in the same way.
        case qrsVertLine: add(TQRPageItem::LineKind, {L + Wd / 2 + i, T}, {L + Wd / 2 + i, T + H + E}); break;
        case qrsHorLine: add(TQRPageItem::LineKind, {L, T + (H + E) / 2 + i}, {L + Wd, T + (H + E) / 2 + i}); break;
        case qrsTopAndBottom:
            // Both lines thicken inwards, so the strokes stay within the shape's own bounds.
            add(TQRPageItem::LineKind, {L, T + i}, {L + Wd, T + i});
            add(TQRPageItem::LineKind, {L, T + H + E - i}, {L + Wd, T + H + E - i});
            break;
        case qrsRightAndLeft:
            add(TQRPageItem::LineKind, {L + i, T}, {L + i, T + H + E});
            add(TQRPageItem::LineKind, {L + Wd - i, T}, {L + Wd - i, T + H + E});
            break;
        default: return;  // rounded rectangles and the diagonals print nothing
        }
    }
}

QStringList QRShapeTypeNames()
{
    return {QStringLiteral("Прямоугольник"), QStringLiteral("Круг"), QStringLiteral("Верт.Линия"),
            QStringLiteral("Гориз.Линия"), QStringLiteral("Линии Сверху и снизу"),
            QStringLiteral("Линии Справа и Слева"), QStringLiteral("Прямоуг. со скругл. концами")};
}
