// The objects of a report page: texts, rich texts, check boxes, barcodes, pictures, lines, shapes
// and gradients, with the properties they share.
#include "core/SysUtils.h"
#include "core/kmMath.h"
#include "core/kmStringUtilsCodePage.h"
#include "platform/dataset/DataSet.h"
#include "platform/report/FrxReport.h"
#include "platform/report/FrxReport_p.h"
#include "platform/report/QREvaluator.h"
#include "platform/report/QRPicture.h"
#include "platform/report/QRRunState.h"
#include "platform/report/REBarCodeUnit.h"
#include "platform/script/fsStringList.h"
#include "platform/script/fsConvert.h"

#include <QFile>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QStringDecoder>
#include <QRegularExpression>
#include <vector>

namespace frx {

namespace {

bool IsClass(const TfrxObjectDef& Def, const char* Name)
{
    return Def.ClassName.compare(QLatin1String(Name), Qt::CaseInsensitive) == 0;
}

// The "]" that closes the "[" at Open (nested brackets and quoted texts skipped); -1 when none.
qsizetype ClosingBracket(const QString& Text, qsizetype Open)
{
    // Counts brackets from Open, which must be the place of a "[". In "[IF(A=']',1,2)]" the quoted
    // bracket is passed over and the last one is found. A quote that is never closed hides the
    // rest, and the result is -1.
    int depth = 0;
    QChar quote;
    for (qsizetype i = Open; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'') {
            quote = c;
        } else if (c == u'[') {
            ++depth;
        } else if (c == u']' && --depth == 0) {
            return i;
        }
    }
    return -1;
}

// A text with "[expression]" parts: literal runs, expressions of the evaluator, and values asked of
// the user datasets ("[<user link>.<name>]").
class TTextParts
{
public:
    // Kind and pattern handed to FormatValue for the evaluated expressions; values of user
    // datasets print as their own text.
    QString FormatKind;
    QString FormatStr;
    // A value of 0 prints nothing.
    bool HideZeros = false;
    // The first expression that failed in the last Text: "<error> в [<expression>]".
    QString Failure;

    // Cuts the text in its order: "Sum: [A+B] kg" becomes the literal "Sum: ", the expression A+B
    // and the literal " kg". The old parts go with their evaluators, so Prepare must follow before
    // the new ones are asked for values.
    void SetText(const QString& Text, const TBuildContext& Context, bool Expressions = true)
    {
        m_parts.clear();
        // With expressions off the whole text is one literal, and its brackets print as they
        // stand.
        if (!Expressions) {
            if (!Text.isEmpty())
                m_parts.push_back({Text, QString(), nullptr, nullptr});
            return;
        }
        QString literal;
        const qsizetype n = Text.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = Text.at(i);
            if (c != u'[') {
                literal += c;
                ++i;
                continue;
            }
            // A "[" that nothing closes is no expression: it prints with everything after it.
            const qsizetype close = ClosingBracket(Text, i);
            if (close < 0) {
                literal += Text.mid(i);
                break;
            }
            // The literal gathered so far goes in ahead of the expression, which keeps the parts
            // in the order of the text.
            if (!literal.isEmpty())
                m_parts.push_back({literal, QString(), nullptr, nullptr});
            literal.clear();
            const QString expression = Text.mid(i + 1, close - i - 1);
            // User datasets are tried first. A name that belongs to none of them is translated and
            // left to an evaluator, with its original writing kept for messages.
            if (Part user = userValue(expression, Context); user.User)
                m_parts.push_back(std::move(user));
            else
                m_parts.push_back({QString(), FrxTranslateExpression(expression, Context.Links),
                                   std::make_unique<TQREvaluator>(), nullptr, expression});
            i = close + 1;
        }
        if (!literal.isEmpty())
            m_parts.push_back({literal, QString(), nullptr, nullptr});
    }

    // The evaluators see the run's datasets first and then those of the template that the run
    // lacks; a dataset present in both is given once.
    void Prepare(TQRRunState& State, const QList<TDataSet*>& Extra)
    {
        QList<TDataSet*> sets = State.DataSets;
        for (TDataSet* d : Extra)
            if (!sets.contains(d))
                sets << d;
        for (Part& p : m_parts)
            if (p.Evaluator) {
                // Datasets and environment are set before Prepare is given the expression that
                // refers to them.
                p.Evaluator->SetDataSets(sets);
                p.Evaluator->SetEnvironment(State.Environment);
                p.Evaluator->Prepare(p.Expression);
            }
    }
    void Unprepare()
    {
        for (Part& p : m_parts)
            if (p.Evaluator)
                p.Evaluator->Unprepare();
    }
    // Passes the current record to the aggregates only; other expressions need no collecting and
    // are worked out when the text is asked for.
    void Notify()
    {
        for (Part& p : m_parts)
            if (p.Evaluator && p.Evaluator->IsAggreg())
                p.Evaluator->UpdateAggregates();
    }
    // Sets the evaluators back so that totals begin anew, for instance for the next group.
    void Reset()
    {
        for (Part& p : m_parts)
            if (p.Evaluator)
                p.Evaluator->Reset();
    }
    // The text; each expression's value as the display format says, escaped by Escape.
    QString Text(const std::function<QString(const QString&)>& Escape = {})
    {
        // Cleared for each text, so a failure on one record is not reported again for the next.
        Failure.clear();
        QString text;
        for (Part& p : m_parts) {
            QString piece;
            if (p.User) {
                QVariant value;
                // The dataset's handler supplies the value by name; without a handler the value
                // stays invalid and gives an empty text.
                if (p.User->OnGetValue)
                    p.User->OnGetValue(p.Text, value);
                piece = value.toString();
            } else if (p.Evaluator) {
                const TQREvResult value = p.Evaluator->Value();
                // Only the first failure is kept, and the loop goes on, so the remaining parts
                // still print.
                if (value.Kind == resError && Failure.isEmpty())
                    Failure = QStringLiteral("%1 в [%2]").arg(value.StrResult, p.Source);
                // The test is on the number and not on its printed form: 0.001 shown as "0.00"
                // still prints, and so does a text "0".
                const bool zero = (value.Kind == resInt || value.Kind == resDouble) && value.AsNumber() == 0;
                piece = HideZeros && zero ? QString() : FormatValue(value, FormatKind, FormatStr);
            } else {
                text += p.Text;
                continue;
            }
            // Only values are escaped. The literals were added above as they are, since in a rich
            // text they hold the markup itself.
            text += Escape ? Escape(piece) : piece;
        }
        return text;
    }

private:
    // One of three kinds: with User set it is a dataset's value, with Evaluator set an expression,
    // and with neither a literal. Text checks them in that order.
    struct Part
    {
        QString Text;  // literal text; a user dataset's value name
        QString Expression;
        std::unique_ptr<TQREvaluator> Evaluator;
        QPointer<TfrxUserDataSet> User;
        QString Source;  // the expression as the template writes it
    };
    std::vector<Part> m_parts;

    // Gives a part with a null User when the text is not a lone reference or names no known user
    // dataset; SetText takes that as an expression.
    static Part userValue(const QString& Expression, const TBuildContext& Context)
    {
        // Accepts both "Orders.Total" and "<Orders."Total">": a quoted name lands in group 2 and a
        // bare one in group 3.
        static const QRegularExpression ref(QStringLiteral(R"re(^\s*<?(\w+)\.(?:"([^"]*)"|(\w+))>?\s*$)re"));
        const QRegularExpressionMatch m = ref.match(Expression);
        if (m.hasMatch())
            for (TfrxUserDataSet* u : Context.UserDataSets)
                if (u && u->UserName.compare(m.captured(1), Qt::CaseInsensitive) == 0)
                    return {m.captured(2).isEmpty() ? m.captured(3) : m.captured(2), QString(), nullptr, u};
        return {};
    }
};

// A memo whose text is cut into parts and read anew when the script changes it. Prepare comes
// first, Notify feeds the totals, PrintText gives the text, AfterPrint may clear the totals, and
// Unprepare ends the run.
class TfrxMemoPrintable : public TQRCustomLabel
{
public:
    using TQRCustomLabel::TQRCustomLabel;
    TTextParts Parts;
    QList<TDataSet*> LinkDataSets;
    // Set for memos of group footers, where a total must not run on into the next group.
    bool ResetAfterPrint = false;
    bool Expressions = true;
    // The text as the report's script leaves it, and its text when the parts were made of it.
    QPointer<TfrxScriptComponent> Script;
    // The text the present parts were made from; while the script's text equals it, the parts are
    // kept.
    QString Seen;
    // The links and user datasets the parts are made with, the report that hears of failures.
    TBuildContext Context;
    QString ClassName;

    void SetSource(const QString& Text) { Parts.SetText(Text, Context, Expressions); }
    // The state is kept until Unprepare so that refresh can also prepare parts it makes in the
    // middle of a run.
    void Prepare(TQRRunState& State) override
    {
        m_state = &State;
        refresh();
        Parts.Prepare(State, LinkDataSets);
    }
    void Unprepare() override
    {
        Parts.Unprepare();
        m_state = nullptr;
    }
    void Notify(TQRRunState&) override { Parts.Notify(); }
    // Looks at the script's text first, because the band's BeforePrint handler may have changed it
    // for this very band.
    QString PrintText(TQRRunState&) override
    {
        refresh();
        QString text = Parts.Text();
        // An expression that cannot be worked out is named with its memo.
        if (!Parts.Failure.isEmpty() && Context.Report)
            Context.Report->AddNotPrinted(QStringLiteral("%1 (%2): %3").arg(objectName(), ClassName, Parts.Failure));
        return text;
    }
    // The reset waits until the footer has printed, since an earlier one would print empty totals.
    void AfterPrint() override
    {
        if (ResetAfterPrint)
            Parts.Reset();
    }

private:
    // A text the script changed is read again.
    void refresh()
    {
        if (!Script)
            return;
        const QString now = Script->Text();
        // Without this test the parts would be rebuilt for each print, and the new evaluators
        // would have lost the totals collected so far.
        if (now == Seen)
            return;
        Seen = now;
        SetSource(now);
        // New parts need preparing only during a run; before it, Prepare does this itself.
        if (m_state)
            Parts.Prepare(*m_state, LinkDataSets);
    }
    TQRRunState* m_state = nullptr;
};

// A rich text with values put into its markup. Lines is made from the parts when the height is
// measured, or at printing when that has not been done.
class TfrxRichPrintable : public TQRRichText
{
public:
    using TQRRichText::TQRRichText;
    TTextParts Parts;
    QList<TDataSet*> LinkDataSets;
    bool Rtf = false;

    void Prepare(TQRRunState& State) override { Parts.Prepare(State, LinkDataSets); }
    void Unprepare() override { Parts.Unprepare(); }
    void Notify(TQRRunState&) override { Parts.Notify(); }
    QStringList StretchLines(TQRRunState& State) override
    {
        fill();
        return TQRRichText::StretchLines(State);
    }
    void Print(TQRRunState& State, QPointF Origin, double Extra, std::vector<TQRPageItem>& Items) override
    {
        // With a line count of 0 or more the lines are taken as already filled, and the values are
        // not worked out a second time.
        if (LineCount < 0)
            fill();
        TQRRichText::Print(State, Origin, Extra, Items);
    }

private:
    // The values go into the text escaped for its kind.
    void fill()
    {
        // In HTML a value "a<b" goes in as "a&lt;b", so it cannot be read as a tag.
        Lines = Parts.Text([this](const QString& V) {
            if (!Rtf)
                return V.toHtmlEscaped();
            QString out;
            for (const QChar c : V) {
                // Backslash and braces are RTF's own signs, so a backslash is put before them to
                // make them plain characters.
                if (c == u'\\' || c == u'{' || c == u'}')
                    out += u'\\' + QString(c);
                else if (c.unicode() > 127)
                    out += QStringLiteral("\\u%1?").arg(qint16(c.unicode()));
                else
                    out += c;
            }
            return out;
        });
    }
};

// A value of an expression, or of a dataset field, or fixed.
class TValueSource
{
public:
    QString Expression;
    // True when the template gave neither an expression nor a field; the evaluator is then not
    // used at all.
    bool Fixed = false;
    TQREvResult FixedValue;
    QList<TDataSet*> LinkDataSets;

    // Looks for an expression first, then a field, then the property named by FixedProp. DataField
    // "PAID" with the link "Ord" becomes the expression Ord."PAID".
    void Read(const TfrxObjectDef& Def, const TBuildContext& Context, const QString& FixedProp)
    {
        QString expression = Def.Prop(QStringLiteral("Expression")).trimmed();
        // The designer's "<frDS."NAME">" form.
        if (expression.startsWith(u'<') && expression.endsWith(u'>'))
            expression = expression.mid(1, expression.size() - 2);
        const QString link = LinkOf(Def);
        const QString field = Def.Prop(QStringLiteral("DataField"));
        // The field is used only when Expression is empty; without a link it is taken from the
        // dataset named frDS.
        if (expression.isEmpty() && !field.isEmpty())
            expression = (link.isEmpty() ? QStringLiteral("frDS") : link) + QStringLiteral(".\"") + field + u'"';
        LinkDataSets = Context.DataSets;
        if (!expression.isEmpty()) {
            Expression = FrxTranslateExpression(expression, Context.Links);
            return;
        }
        Fixed = true;
        const QString fixed = Def.Prop(FixedProp);
        FixedValue = TQREvResult::Str(fixed);
    }
    // Joins the run's datasets with the template's, each given once, as TTextParts::Prepare does.
    void Prepare(TQRRunState& State)
    {
        if (Fixed)
            return;
        QList<TDataSet*> sets = State.DataSets;
        for (TDataSet* d : LinkDataSets)
            if (!sets.contains(d))
                sets << d;
        m_ev.SetDataSets(sets);
        m_ev.SetEnvironment(State.Environment);
        m_ev.Prepare(Expression);
    }
    void Unprepare()
    {
        if (!Fixed)
            m_ev.Unprepare();
    }
    // Needs Prepare first unless the value is fixed.
    TQREvResult Value() { return Fixed ? FixedValue : m_ev.Value(); }

private:
    TQREvaluator m_ev;
};

// Prints a box as up to three layers, added in this order: the background, the frame, and a mark
// chosen by the value of its source.
class TfrxCheckBoxPrintable : public TQRPrintable
{
public:
    using TQRPrintable::TQRPrintable;
    TValueSource Source;
    QString CheckStyle = QStringLiteral("csCross");
    QString UncheckStyle = QStringLiteral("usEmpty");
    QColor CheckColor = Qt::black;

    void Prepare(TQRRunState& State) override { Source.Prepare(State); }
    void Unprepare() override { Source.Unprepare(); }
    void Print(TQRRunState&, QPointF Origin, double, std::vector<TQRPageItem>& Items) override
    {
        const QRectF rect(Origin.x() + Left, Origin.y() + Top, Width, Height);
        if (!Transparent) {
            TQRPageItem back;
            back.ItemKind = TQRPageItem::RectKind;
            back.Rect = rect;
            back.Brush = QBrush(Color);
            Items.push_back(back);
        }
        AddQRFrameItems(Frame, rect, Items);
        // A failed expression counts as false, so it prints as an unchecked box.
        const bool checked = IsTrue(Source.Value());
        const QString mark = checked ? checkMark(CheckStyle) : uncheckMark(UncheckStyle);
        // Background and frame are already added, so an unchecked box with the style usEmpty still
        // shows its outline.
        if (mark.isEmpty())
            return;
        // The marks are characters of a font that has them, so that they read back as text.
        TQRPageItem item;
        item.ItemKind = TQRPageItem::TextKind;
        item.Rect = rect;
        item.Text = mark;
        item.Font = QFont(QStringLiteral("DejaVu Sans"));
        // The mark takes 0.7 of the shorter side, turned from pixels into points: a box of 20 by
        // 20 at 96 pixels per inch gives 20 * 0.7 * 72 / 96 = 10.5 points. The lower limit of 1
        // keeps a size valid for a box with no area.
        item.Font.setPointSizeF(qMax(1.0, qMin(rect.width(), rect.height()) * 0.7 * 72.0 / QRPixelsPerInch));
        // CheckColor is for the checked mark alone; the unchecked one takes the font's colour.
        item.Color = checked ? CheckColor : FontColor;
        item.Flags = Qt::AlignCenter;
        Items.push_back(item);
    }

private:
    // The default csCross and any unknown style give the heavy cross.
    static QString checkMark(const QString& Style)
    {
        const QString s = Style.toLower();
        if (s == u"cscheck")
            return QStringLiteral("✔");
        if (s == u"csplus")
            return QStringLiteral("+");
        if (s == u"cslinecross")
            return QStringLiteral("✕");
        return QStringLiteral("✘");
    }
    // The default usEmpty and any unknown style give no mark.
    static QString uncheckMark(const QString& Style)
    {
        const QString s = Style.toLower();
        if (s == u"uscross")
            return QStringLiteral("✘");
        if (s == u"uscheck")
            return QStringLiteral("✔");
        if (s == u"usminus")
            return QStringLiteral("−");
        return {};
    }
};

// A note in an object's box where it cannot draw what it should.
void AddNote(const QRectF& Rect, const QString& Text, const QFont& Font, std::vector<TQRPageItem>& Items)
{
    TQRPageItem note;
    note.ItemKind = TQRPageItem::TextKind;
    note.Rect = Rect;
    note.Text = Text;
    note.Font = Font;
    note.Color = Qt::darkRed;
    note.Flags = Qt::AlignCenter | Qt::TextWordWrap;
    Items.push_back(note);
}

// The barcode view: the value of its source as bars drawn as rectangles (sharp at any resolution),
// a module Zoom report pixels wide, the text below them. A value the type cannot hold is named in
// the report's list of what was not printed and noted in the box.
class TfrxBarCodePrintable : public TREBarcode
{
public:
    using TREBarcode::TREBarcode;
    TValueSource Source;
    // The width of one module in report pixels; the bar image has one pixel a module, so this is
    // also its scale.
    double Module = 1;
    QPointer<TfrxReport> Report;
    QString ClassName;

    void Prepare(TQRRunState& State) override { Source.Prepare(State); }
    void Unprepare() override { Source.Unprepare(); }
    // Nothing is collected between prints: the value is read when the barcode is drawn.
    void Notify(TQRRunState&) override {}
    void Print(TQRRunState&, QPointF Origin, double, std::vector<TQRPageItem>& Items) override
    {
        const QRectF rect(Origin.x() + Left, Origin.y() + Top, Width, Height);
        if (!Transparent) {
            TQRPageItem back;
            back.ItemKind = TQRPageItem::RectKind;
            back.Rect = rect;
            back.Brush = QBrush(Color);
            Items.push_back(back);
        }
        AddQRFrameItems(Frame, rect, Items);
        const TQREvResult value = Source.Value();
        // An empty or failed value prints no barcode.
        Code = CodeText(value);
        SupplementalCode.clear();
        // The background and the frame remain, so an empty value leaves an empty box.
        if (Code.isEmpty())
            return;
        TBarCodeOptions options;
        options.Type = BarCodeType;
        options.Code = Code;
        options.AddCheckChar = AddCheckChar;
        options.Code128A = Code128Subset == csCodeA;
        options.BarWidth = 6;  // a module a pixel
        // The image is to hold bars alone; the text is added below as a text item of its own.
        options.ShowCode = false;
        QString error;
        const QImage bars = DrawBarCode(options, &error);
        // A null image means the type cannot hold the code. The message quotes the value as the
        // data has it, since Code is the text already prepared for the barcode.
        if (bars.isNull()) {
            const QString raw = value.AsText().trimmed();
            if (Report)
                Report->AddNotPrinted(QStringLiteral("%1 (%2): штрихкод %3 не строится из «%4»: %5")
                                          .arg(objectName(), ClassName, BarCodeTypeNames().value(int(BarCodeType)), raw, error));
            AddNote(rect, QStringLiteral("Штрихкод «%1» не строится").arg(raw), Font, Items);
            Code.clear();
            return;
        }
        const QFontMetricsF metrics(Font, QRMeasureDevice());
        // The text's height is taken out of the box: with a box of 60 and a line of 14, the bars
        // get 46. They keep at least 1 when the text needs the whole box.
        const double textHeight = ShowCode ? metrics.height() : 0;
        const double barHeight = qMax(1.0, rect.height() - textHeight);
        // Each run of dark modules is one rectangle.
        const int y = bars.height() / 2;
        // Reads one row through the middle, which is enough because linear bars are the same over
        // their whole height.
        for (int x = 0; x < bars.width();) {
            if (qGray(bars.pixel(x, y)) >= 128) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < bars.width() && qGray(bars.pixel(x, y)) < 128)
                ++x;
            TQRPageItem bar;
            bar.ItemKind = TQRPageItem::RectKind;
            // With Module 2, dark pixels 3 to 5 give a bar 6 wide that starts 6 from the left. The
            // bars are not fitted to the box, so a long code runs past its right edge.
            bar.Rect = QRectF(rect.left() + from * Module, rect.top(), (x - from) * Module, barHeight);
            bar.Brush = QBrush(BarColor);
            Items.push_back(bar);
        }
        if (ShowCode) {
            TQRPageItem text;
            text.ItemKind = TQRPageItem::TextKind;
            // Takes the wider of the box and the bars, so the text of a code that runs past the
            // box is centred under the bars.
            text.Rect = QRectF(rect.left(), rect.top() + barHeight, qMax(rect.width(), bars.width() * Module), textHeight);
            text.Text = Code;
            text.Font = Font;
            text.Color = FontColor;
            text.Flags = Qt::AlignHCenter | Qt::AlignTop;
            Items.push_back(text);
        }
    }
};

// Tries the designer's names first, then the names of the barcode unit, and falls back to Code
// 128. Several designer names share one type; NewViewOf tells the Code 128 subset apart by the
// name itself.
TBarCodeType BarTypeOf(const QString& Name)
{
    static const struct
    {
        const char* Name;
        TBarCodeType Type;
    } names[] = {
        {"bcCodeEAN13", TBarCodeType::bcEAN_13},  {"bcCodeEAN8", TBarCodeType::bcEAN_8},
        {"bcCodeUPC_A", TBarCodeType::bcUPC_A},   {"bcCodeUPC_E0", TBarCodeType::bcUPC_E},
        {"bcCodeUPC_E1", TBarCodeType::bcUPC_E},  {"bcCode2_5interleaved", TBarCodeType::bcInterleaved2of5},
        {"bcCodeCodabar", TBarCodeType::bcCodabar}, {"bcCode39", TBarCodeType::bcCode39},
        {"bcCode39Extended", TBarCodeType::bcCode39}, {"bcCode93", TBarCodeType::bcCode93},
        {"bcCode93Extended", TBarCodeType::bcCode93}, {"bcCode128", TBarCodeType::bcCode128},
        {"bcCode128A", TBarCodeType::bcCode128},  {"bcCode128B", TBarCodeType::bcCode128},
        {"bcCode128C", TBarCodeType::bcCode128},  {"bcCode11", TBarCodeType::bcCode11},
    };
    for (const auto& n : names)
        if (Name.compare(QLatin1String(n.Name), Qt::CaseInsensitive) == 0)
            return n.Type;
    // The place in the list is used as the enum's value, so BarCodeTypeNames must keep the order
    // of TBarCodeType. This search minds the case of letters, unlike the one above.
    const int index = int(BarCodeTypeNames().indexOf(Name));
    return index >= 0 ? TBarCodeType(index) : TBarCodeType::bcCode128;
}

class TfrxPicturePrintable : public TQRImage
{
public:
    using TQRImage::TQRImage;
    // A blob field: the picture of the current record.
    QPointer<TDataSet> DataSet;
    // Empty for a picture fixed in the template, which NewViewOf loads once; otherwise the picture
    // is read from the dataset at each print.
    QString DataField;
    QString Unreadable;  // why the picture is not drawn
    QPointer<TfrxReport> Report;
    QString ClassName;

    void Print(TQRRunState& State, QPointF Origin, double Extra, std::vector<TQRPageItem>& Items) override
    {
        if (!DataField.isEmpty()) {
            // Clears the previous record's reason. A fixed picture does not come here, so its
            // reason from loading stays and is noted at each print.
            Unreadable.clear();
            // A closed dataset, an unknown field or a null value gives an empty picture without a
            // note; only data that cannot be read is reported.
            const TField* f = DataSet && DataSet->Active() ? DataSet->FindField(DataField) : nullptr;
            Picture = f && !f->IsNull() ? ReadQRPicture(f->AsBytes(), QSize(Width, Height), &Unreadable) : QImage();
            if (!Unreadable.isEmpty() && Report)
                Report->AddNotPrinted(QStringLiteral("%1 (%2): %3").arg(objectName(), ClassName, Unreadable));
        }
        TQRImage::Print(State, Origin, Extra, Items);
        // The note is added after the picture's own items and fills the same box.
        if (!Unreadable.isEmpty())
            AddNote(QRectF(Origin.x() + Left, Origin.y() + Top, Width, Height),
                    QStringLiteral("Рисунок не выводится: %1").arg(Unreadable), Font, Items);
    }
};

class TfrxGradientPrintable : public TQRPrintable
{
public:
    using TQRPrintable::TQRPrintable;
    QColor BeginColor = Qt::white;
    QColor EndColor = Qt::gray;
    bool Vertical = false;
    void Print(TQRRunState&, QPointF Origin, double, std::vector<TQRPageItem>& Items) override
    {
        const QRectF rect(Origin.x() + Left, Origin.y() + Top, Width, Height);
        // In object mode the coordinates run from 0 to 1 over the box, so one gradient suits any
        // size. Vertical runs from top to bottom, otherwise from left to right.
        QLinearGradient gradient(0, 0, Vertical ? 0 : 1, Vertical ? 1 : 0);
        gradient.setCoordinateMode(QGradient::ObjectMode);
        gradient.setColorAt(0, BeginColor);
        gradient.setColorAt(1, EndColor);
        TQRPageItem item;
        item.ItemKind = TQRPageItem::RectKind;
        item.Rect = rect;
        item.Brush = QBrush(gradient);
        Items.push_back(item);
        // Added after the fill, which covers the whole box.
        AddQRFrameItems(Frame, rect, Items);
    }
};

Qt::PenStyle PenStyleOf(const QString& Style)
{
    const QString s = Style.toLower();
    if (s == u"fsdash")
        return Qt::DashLine;
    if (s == u"fsdot")
        return Qt::DotLine;
    if (s == u"fsdashdot")
        return Qt::DashDotLine;
    if (s == u"fsdashdotdot")
        return Qt::DashDotDotLine;
    return Qt::SolidLine;
}

template <typename T>
T* NewView(const TfrxObjectDef& Def, TQRCustomBand& Band)
{
    // The common start of most views. The name is set here because AddView and the memo branch
    // look up the script's object by it.
    auto* view = new T(&Band);
    view->setObjectName(Def.Prop(QStringLiteral("Name")));
    ReadPlace(*view, Def);
    ReadFont(*view, Def);
    view->Frame = ReadFrame(Def);
    ReadFill(*view, Def);
    return view;
}

} // namespace

// Numbers are true when not 0, but a text only when it is one of these words: the number 2 is true
// and the text "2" is not. A failed value is false.
bool IsTrue(const TQREvResult& R)
{
    switch (R.Kind) {
    case resBool: return R.BooResult;
    case resInt: return R.IntResult != 0;
    case resDouble: return R.DblResult != 0;
    case resString: {
        const QString s = R.StrResult.trimmed().toLower();
        return s == u"1" || s == u"true" || s == u"да" || s == u"t" || s == u"y";
    }
    case resError: break;
    }
    return false;
}

// The first form present wins, even when it is empty; the element's own text comes last.
QString TextOf(const TfrxObjectDef& Def)
{
    if (Def.HasProp(QStringLiteral("Text")))
        return Def.Prop(QStringLiteral("Text"));
    if (Def.HasProp(QStringLiteral("Memo.UTF8W")))
        return Def.Prop(QStringLiteral("Memo.UTF8W"));
    if (Def.HasProp(QStringLiteral("Memo.UTF8"))) {
        // The UTF-8 bytes as characters: as bytes of Latin-1 when the template was read as UTF-8, of
        // the ANSI code page when it was read in that.
        const QString text = Def.Prop(QStringLiteral("Memo.UTF8"));
        // One character above 255 shows that the bytes were read in the ANSI code page. For
        // U+0416, bytes D0 96, a Latin-1 reading gives two characters below 256, while code page
        // 1251 turns 96 into a dash, U+2013.
        bool latin = true;
        for (const QChar c : text)
            latin = latin && c.unicode() < 256;
        const QByteArray bytes = latin ? text.toLatin1() : StringToAnsi(text);
        // Stateless makes a sequence cut off at the end count as an error instead of being held
        // for a next call that never comes.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString decoded = utf8.decode(bytes);
        // Bytes that are not UTF-8 mean that the text was plain already, so it is returned as it
        // was read.
        return utf8.hasError() ? text : decoded;
    }
    if (Def.HasProp(QStringLiteral("Memo.Text")))
        return Def.Prop(QStringLiteral("Memo.Text"));
    return Def.Text;
}

// DataSetName wins over DataSet; an empty result means no link, and the callers put frDS in its
// place where they build an expression.
QString LinkOf(const TfrxObjectDef& Def)
{
    const QString name = Def.Prop(QStringLiteral("DataSetName"));
    return name.isEmpty() ? Def.Prop(QStringLiteral("DataSet")) : name;
}

// Being present decides, not having a value: an empty first name hides a filled second one.
QString PropOf(const TfrxObjectDef& Def, std::initializer_list<const char*> Names)
{
    for (const char* n : Names)
        if (Def.HasProp(QLatin1String(n)))
            return Def.Prop(QLatin1String(n));
    return {};
}

// Has two ways to say no: clNone gives an invalid colour, meaning none at all, while a text that
// cannot be read gives Default. Callers that need a real colour must still test isValid.
QColor ParseColor(const QString& Text, const QColor& Default)
{
    const QString t = Text.trimmed();
    if (t.isEmpty())
        return Default;
    // The values here are red, green, blue, the opposite order to the numbers of a template
    // handled at the end.
    static const struct
    {
        const char* Name;
        QRgb Rgb;
    } names[] = {
        {"clBlack", 0x000000},   {"clMaroon", 0x800000}, {"clGreen", 0x008000},     {"clOlive", 0x808000},
        {"clNavy", 0x000080},    {"clPurple", 0x800080}, {"clTeal", 0x008080},      {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0},  {"clRed", 0xFF0000},    {"clLime", 0x00FF00},      {"clYellow", 0xFFFF00},
        {"clBlue", 0x0000FF},    {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF},     {"clWhite", 0xFFFFFF},
        {"clLtGray", 0xC0C0C0},  {"clDkGray", 0x808080}, {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xA6CAF0},
        {"clCream", 0xFFFBF0},   {"clMedGray", 0xA0A0A4}, {"clWindow", 0xFFFFFF},   {"clWindowText", 0x000000},
        {"clBtnFace", 0xF0F0F0},
    };
    if (t.compare(QStringLiteral("clNone"), Qt::CaseInsensitive) == 0 || t == u"536870911")
        return QColor();
    for (const auto& n : names)
        if (t.compare(QLatin1String(n.Name), Qt::CaseInsensitive) == 0)
            return QColor::fromRgb(n.Rgb);
    if (t.startsWith(u'#')) {
        const QColor c = QColor::fromString(t);
        return c.isValid() ? c : Default;
    }
    bool ok = false;
    // Read as hexadecimal after "$", otherwise as decimal; ok stays false for other text, which
    // leads to the default.
    const qint64 bgr = t.startsWith(u'$') ? t.mid(1).toLongLong(&ok, 16) : t.toLongLong(&ok);
    // System colours (high byte set) and what is no colour keep the default.
    if (!ok || bgr < 0 || bgr > 0xFFFFFF)
        return Default;
    // Delphi keeps red in the lowest byte: 255 is red and $FF0000 is blue.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// Values are limited before rounding so that they fit an int. A missing width or height keeps what
// the component has, and a missing Visible means visible.
void ReadPlace(TQRComponent& C, const TfrxObjectDef& Def)
{
    const double limit = 100000;
    C.SetBounds(qRound(qBound(-limit, Def.FloatProp(QStringLiteral("Left")), limit)),
                qRound(qBound(-limit, Def.FloatProp(QStringLiteral("Top")), limit)),
                qRound(qBound(0.0, Def.FloatProp(QStringLiteral("Width"), C.Width), limit)),
                qRound(qBound(0.0, Def.FloatProp(QStringLiteral("Height"), C.Height), limit)));
    C.Enabled = Def.BoolProp(QStringLiteral("Visible"), true);
}

// Takes the short property names before the designer's "Font." ones. What the template leaves out
// of the family and size stays as the component has it, but the styles and the colour are always
// set.
void ReadFont(TQRComponent& C, const TfrxObjectDef& Def)
{
    const QString name = PropOf(Def, {"FontName", "Font.Name"});
    if (!name.isEmpty())
        C.Font.setFamily(name);
    const QString size = PropOf(Def, {"FontSize", "Font.Size"});
    if (!size.isEmpty()) {
        // A size that is not a number reads as 0 and becomes 1 point.
        C.Font.setPointSizeF(qBound(1.0, size.toDouble(), 400.0));
    } else if (Def.HasProp(QStringLiteral("Font.Height"))) {
        // Pixels at 96 per inch; negative: the character height without the leading.
        const double height = qAbs(Def.FloatProp(QStringLiteral("Font.Height"), 13));
        // The sign is dropped first: a height of -16 gives 16 * 72 / 96 = 12 points.
        C.Font.setPointSizeF(qBound(1.0, height * 72.0 / QRPixelsPerInch, 400.0));
    }
    int style = 0;
    const QString styleText = Def.Prop(QStringLiteral("Font.Style")).toLower();
    bool numeric = false;
    // The style comes as a number or as a list of names: 3 and "[fsBold, fsItalic]" both mean bold
    // and italic. An empty text is no number and has no names, so it gives 0.
    const int bits = styleText.toInt(&numeric);
    if (numeric)
        style = bits;
    else
        style = (styleText.contains(QStringLiteral("fsbold")) ? 1 : 0) | (styleText.contains(QStringLiteral("fsitalic")) ? 2 : 0)
            | (styleText.contains(QStringLiteral("fsunderline")) ? 4 : 0)
            | (styleText.contains(QStringLiteral("fsstrikeout")) ? 8 : 0);
    // The style bits serve only as defaults, so a separate FontBold of false wins over fsBold.
    C.Font.setBold(Def.BoolProp(QStringLiteral("FontBold"), style & 1));
    C.Font.setItalic(Def.BoolProp(QStringLiteral("FontItalic"), style & 2));
    C.Font.setUnderline(Def.BoolProp(QStringLiteral("FontUnderline"), style & 4));
    C.Font.setStrikeOut(Def.BoolProp(QStringLiteral("FontStrikeOut"), style & 8));
    C.FontColor = ParseColor(PropOf(Def, {"FontColor", "Font.Color"}), Qt::black);
    // A font colour of clNone comes back invalid, and a text without a colour cannot be drawn, so
    // it is black.
    if (!C.FontColor.isValid())
        C.FontColor = Qt::black;
}

// Frame.Typ decides when present, even when it is empty and so gives no sides; otherwise the
// letters of Frame do.
TQRFrame ReadFrame(const TfrxObjectDef& Def)
{
    TQRFrame f;
    if (Def.HasProp(QStringLiteral("Frame.Typ"))) {
        const QString typ = Def.Prop(QStringLiteral("Frame.Typ")).toLower();
        bool numeric = false;
        // As a number, left is 1, right 2, top 4 and bottom 8, so 15 is a full frame.
        const int bits = typ.toInt(&numeric);
        f.DrawLeft = numeric ? bits & 1 : typ.contains(QStringLiteral("ftleft"));
        f.DrawRight = numeric ? bits & 2 : typ.contains(QStringLiteral("ftright"));
        f.DrawTop = numeric ? bits & 4 : typ.contains(QStringLiteral("fttop"));
        f.DrawBottom = numeric ? bits & 8 : typ.contains(QStringLiteral("ftbottom"));
    } else {
        const QString sides = Def.Prop(QStringLiteral("Frame")).toUpper();
        // Needs a test of its own: by letters "ALL" holds an L and none of the others, and would
        // draw the left side only.
        const bool all = sides == u"ALL";
        f.DrawLeft = all || sides.contains(u'L');
        f.DrawTop = all || sides.contains(u'T');
        f.DrawRight = all || sides.contains(u'R');
        f.DrawBottom = all || sides.contains(u'B');
    }
    const QString width = PropOf(Def, {"FrameWidth", "Frame.Width"});
    f.Width = BoundedRound(width.isEmpty() ? 1.0 : width.toDouble(), 1, 20, 1);
    f.Color = ParseColor(PropOf(Def, {"FrameColor", "Frame.Color"}), Qt::black);
    // A frame without a colour keeps its sides but gets no pen.
    if (!f.Color.isValid())
        f.Style = Qt::NoPen;
    else
        f.Style = PenStyleOf(PropOf(Def, {"FrameStyle", "Frame.Style"}));
    return f;
}

// With no colour, clNone or an unreadable one, the component is transparent and its stored colour
// is left alone.
void ReadFill(TQRComponent& C, const TfrxObjectDef& Def)
{
    const QColor fill = ParseColor(PropOf(Def, {"Color", "Fill.BackColor"}), QColor());
    C.Transparent = !fill.isValid();
    if (fill.isValid())
        C.Color = fill;
}

// Dates without a format come first, then the kinds of format in turn. Whatever does not fit its
// format falls back to the plain text of the value, so a wrong pattern does not stop the printing.
QString FormatValue(const TQREvResult& Value, const QString& Kind, const QString& FormatStr)
{
    // A date or time without a format of its own, as the workstation writes them; no date, nothing.
    if (Value.Kind == resDouble && Value.DateKind != dkNone && (FormatStr.isEmpty() || Kind.isEmpty())) {
        // A date of 0 stands for no date and prints nothing.
        if (Value.DblResult == 0)
            return {};
        const QDateTime at = DoubleToDateTime(Value.DblResult);
        if (!at.isValid())
            return Value.AsText();
        if (Value.DateKind == dkTime)
            return TimeToStr(at.time());
        // A moment at exactly midnight prints as a date alone, even when the value is a date with
        // a time.
        if (Value.DateKind == dkDate || at.time() == QTime(0, 0))
            return DateToStr(at.date());
        return DateTimeToStr(at);
    }
    if (Value.Kind == resError || FormatStr.isEmpty())
        return Value.AsText();
    const QString kind = Kind.toLower();
    const bool number = Value.Kind == resInt || Value.Kind == resDouble;
    if (kind == u"fktext")
        return Value.AsText();
    // "No,Yes" prints "Yes" for true. A pattern with a ";" is split there instead, so its texts
    // may hold commas. An empty kind is enough when the value itself is a boolean.
    if (kind == u"fkboolean" || (kind.isEmpty() && Value.Kind == resBool)) {
        // "<false text>,<true text>".
        const QStringList texts = FormatStr.split(FormatStr.contains(u';') ? u';' : u',');
        if (texts.size() < 2)
            return Value.AsText();
        return IsTrue(Value) ? texts.at(1) : texts.at(0);
    }
    // A text is read as a date first and printed unchanged when it is not one; a boolean prints as
    // plain text.
    if (kind == u"fkdatetime") {
        double at = Value.AsNumber();
        if (Value.Kind == resString) {
            QDateTime dt;
            if (!TryStrToDateTime(Value.StrResult, dt))
                return Value.StrResult;
            at = DateTimeToDouble(dt);
        } else if (!number) {
            return Value.AsText();
        }
        return FormatDateTime(FormatStr, at);
    }
    double v = Value.AsNumber();
    // A text that reads as a number is formatted like one; other texts and booleans print as they
    // are.
    if (!number) {
        if (Value.Kind != resString || !fs::tryStrToFloat(Value.StrResult.trimmed(), v))
            return Value.AsText();
    }
    try {
        if (FormatStr.contains(u'%')) {
            // %d and %x take integers.
            static const QRegularExpression integer(QStringLiteral("%[-0-9.:]*[dDuUxX]"));
            fs::Value arg = fs::Value::fromDouble(v);
            // An integer pattern gets the rounded value: "%d" prints 3.7 as 4, while "%.2f" keeps
            // the fraction. A value too large for 64 bits prints without the pattern.
            if (integer.match(FormatStr).hasMatch()) {
                const std::optional<qint64> whole = CheckedRound<qint64>(v);
                if (!whole)
                    return Value.AsText();
                arg = fs::Value::fromInt64(*whole);
            }
            return fs::formatText(FormatStr, {arg});
        }
        return FormatFloat(FormatStr, v);
    } catch (const std::exception&) {
        // A pattern that does not fit the value prints the value as it is.
        return Value.AsText();
    }
}

namespace {

// Picks the printable by the class name and fills in the properties of its kind. Charts, cross
// tables and classes not known here go to functions of their own; a null result tells AddView that
// there is no view.
TQRComponent* NewViewOf(const TfrxObjectDef& Def, TQRCustomBand& Band, const TBuildContext& Context)
{
    if (IsClass(Def, "TfrxMemoView") || IsClass(Def, "TfrxSysMemoView") || IsClass(Def, "TfrxDMPMemoView")) {
        auto* memo = NewView<TfrxMemoPrintable>(Def, Band);
        // Dot-matrix texts are laid out in equal columns, so without a font of their own they get
        // a fixed-width one.
        if (IsClass(Def, "TfrxDMPMemoView") && !Def.HasProp(QStringLiteral("Font.Name")))
            memo->Font.setFamily(QStringLiteral("Liberation Mono"));
        const QString align = Def.Prop(QStringLiteral("HAlign")).toLower();
        // The label's codes, which TfrxScriptComponent::HAlign relies on: 1 is right and 2 is
        // centre.
        memo->Alignment = align == u"haright" ? 1 : align == u"hacenter" ? 2 : 0;
        const QString valign = Def.Prop(QStringLiteral("VAlign")).toLower();
        // Here 1 is centre and 2 is bottom, the reverse of the script's list; VAlign and SetVAlign
        // translate between them.
        memo->VerticalAlignment = valign == u"vacenter" ? 1 : valign == u"vabottom" ? 2 : 0;
        memo->WordWrap = Def.BoolProp(QStringLiteral("WordWrap"), true);
        const QString stretch = Def.Prop(QStringLiteral("StretchMode")).toLower();
        memo->AutoStretch = stretch == u"1" || stretch == u"true" || stretch == u"smactualheight" || stretch == u"smmaxheight";
        memo->LinkDataSets = Context.DataSets;
        // Only a group footer starts its totals again after printing; memos of other bands carry
        // theirs on.
        memo->ResetAfterPrint = Band.BandType == rbGroupFooter;
        memo->Parts.FormatKind = PropOf(Def, {"DisplayFormat.Kind", "FormatKind"});
        memo->Parts.FormatStr = PropOf(Def, {"DisplayFormat.FormatStr", "DisplayFormat"});
        // This and the context must be set before SetSource below, which cuts the text by them.
        memo->Expressions = Def.BoolProp(QStringLiteral("AllowExpressions"), true);
        memo->Context.Links = Context.Links;
        memo->Context.UserDataSets = Context.UserDataSets;
        memo->Context.Report = Context.Report;
        memo->ClassName = Def.ClassName;
        memo->Parts.HideZeros = Def.BoolProp(QStringLiteral("HideZeros"));
        // The text stands off the frame as in the designer.
        memo->PaddingX = qBound(0.0, Def.FloatProp(QStringLiteral("GapX"), 2), 50.0);
        memo->PaddingY = qBound(0.0, Def.FloatProp(QStringLiteral("GapY"), 1), 50.0);
        QString text = TextOf(Def);
        // A memo that only names a field shows it.
        if (text.isEmpty() && Def.HasProp(QStringLiteral("DataField")))
            text = QStringLiteral("[<%1.\"%2\">]").arg(LinkOf(Def).isEmpty() ? QStringLiteral("frDS") : LinkOf(Def),
                                                     Def.Prop(QStringLiteral("DataField")));
        memo->SetSource(text);
        // A memo is bound here and not in AddView because its script object needs the template's
        // text, which is at hand only here.
        if (Context.Report)
            if (auto* script = qobject_cast<TfrxScriptComponent*>(Context.Report->ScriptObject(memo->objectName()))) {
                memo->Script = script;
                script->Bind(memo, text);
                // Taken back from the script's object, since passing through its list of lines may
                // change the line breaks. Comparing with the template's text could then look like
                // a change and rebuild the parts for nothing.
                memo->Seen = script->Text();
            }
        return memo;
    }
    if (IsClass(Def, "TfrxRichView")) {
        auto* rich = NewView<TfrxRichPrintable>(Def, Band);
        const QString text = Def.HasProp(QStringLiteral("RichText")) ? Def.Prop(QStringLiteral("RichText")) : TextOf(Def);
        // Decides how fill escapes the values; a text that does not begin as RTF is treated as
        // HTML.
        rich->Rtf = text.trimmed().startsWith(QLatin1String("{\\rtf"));
        const QString stretch = Def.Prop(QStringLiteral("StretchMode")).toLower();
        rich->AutoStretch = stretch == u"1" || stretch == u"true" || stretch == u"smactualheight";
        rich->LinkDataSets = Context.DataSets;
        rich->Parts.SetText(text, Context);
        return rich;
    }
    if (IsClass(Def, "TfrxCheckBoxView")) {
        auto* box = NewView<TfrxCheckBoxPrintable>(Def, Band);
        // Checked is read only when the template has neither Expression nor DataField, so a bound
        // box does not take its state from it.
        if (Def.HasProp(QStringLiteral("Expression")) || Def.HasProp(QStringLiteral("DataField")))
            box->Source.Read(Def, Context, QString());
        else
            box->Source.Read(Def, Context, QStringLiteral("Checked"));
        box->CheckStyle = Def.Prop(QStringLiteral("CheckStyle"), box->CheckStyle);
        box->UncheckStyle = Def.Prop(QStringLiteral("UncheckStyle"), box->UncheckStyle);
        box->CheckColor = ParseColor(Def.Prop(QStringLiteral("CheckColor")), Qt::black);
        // A clNone colour would leave the mark without one, so it becomes black.
        if (!box->CheckColor.isValid())
            box->CheckColor = Qt::black;
        return box;
    }
    if (IsClass(Def, "TfrxBarCodeView")) {
        auto* bar = NewView<TfrxBarCodePrintable>(Def, Band);
        bar->Source.Read(Def, Context, QStringLiteral("Text"));
        const QString type = PropOf(Def, {"BarType", "BarCodeType"});
        // A template without a type means EAN-13, whereas a type with an unknown name becomes Code
        // 128 in BarTypeOf.
        bar->BarCodeType = type.isEmpty() ? TBarCodeType::bcEAN_13 : BarTypeOf(type);
        bar->Code128Subset = type.compare(QStringLiteral("bcCode128A"), Qt::CaseInsensitive) == 0 ? csCodeA : csCodeB;
        bar->ShowCode = Def.BoolProp(QStringLiteral("ShowText"), true);
        // One property with two defaults: when CalcCheckSum is absent no check character is added,
        // but the format is still checked.
        bar->AddCheckChar = Def.BoolProp(QStringLiteral("CalcCheckSum"), false);
        bar->CheckFormat = Def.BoolProp(QStringLiteral("CalcCheckSum"), true);
        bar->BarToSpaceRatio = qBound(0.1, Def.FloatProp(QStringLiteral("WideBarRatio"), 1), 10.0);
        bar->BarWidth = qBound(1.0, 12 * Def.FloatProp(QStringLiteral("Zoom"), 1), 600.0);
        // A module a report pixel (a quarter of a millimetre) at zoom 1, never narrower: narrower bars
        // do not read back.
        bar->Module = qBound(1.0, Def.FloatProp(QStringLiteral("Zoom"), 1), 50.0);
        // The bars take the font's colour, which NewView has read by now.
        bar->BarColor = bar->FontColor;
        bar->Report = Context.Report;
        bar->ClassName = Def.ClassName;
        return bar;
    }
    if (IsClass(Def, "TfrxPictureView")) {
        auto* picture = NewView<TfrxPicturePrintable>(Def, Band);
        picture->Stretch = Def.BoolProp(QStringLiteral("Stretched"), true);
        picture->Center = Def.BoolProp(QStringLiteral("Center"), false);
        picture->Report = Context.Report;
        picture->ClassName = Def.ClassName;
        // A picture bound to a field gets no data here: its Print reads the field of the current
        // record.
        if (Def.HasProp(QStringLiteral("DataField"))) {
            picture->DataField = Def.Prop(QStringLiteral("DataField"));
            picture->DataSet = Context.DataSetOf(LinkOf(Def));
            return picture;
        }
        // The picture: the designer's picture data, base64 of the file, or a file it links to.
        QByteArray data;
        const TfrxObjectDef* child = Def.Child(QStringLiteral("Picture"));
        const QString inline_ = Def.HasProp(QStringLiteral("Picture")) ? Def.Prop(QStringLiteral("Picture"))
                                                                       : (child ? child->Text : QString());
        // The sources are tried in order: the designer's own data, then base64, then a linked
        // file. Blank data counts as absent, so an empty Picture still lets the link be used.
        if (const QString prop = Def.Prop(QStringLiteral("Picture.PropData")); !prop.trimmed().isEmpty()) {
            data = QRPictureFromPropData(prop);
        } else if (!inline_.trimmed().isEmpty()) {
            data = QByteArray::fromBase64(inline_.trimmed().toLatin1());
        } else if (const QString link = PropOf(Def, {"FileLink", "FileName"}); !link.isEmpty()) {
            // At most one byte over 64 MB is read, so a huge linked file cannot fill the memory.
            QFile f(link);
            if (f.open(QIODevice::ReadOnly))
                data = f.read(64 * 1024 * 1024 + 1);
            else
                picture->Unreadable = QStringLiteral("нет файла %1").arg(link);
        } else {
            // An empty picture prints nothing, as in the designer.
            return picture;
        }
        // Skipped when the file did not open, so that its reason is not replaced by one about
        // empty data.
        if (picture->Unreadable.isEmpty())
            picture->Picture = ReadQRPicture(data, QSize(picture->Width, picture->Height), &picture->Unreadable);
        // Reported once while the report is built; Print adds the note to the box but does not
        // report a fixed picture again.
        if (!picture->Unreadable.isEmpty() && Context.Report)
            Context.Report->AddNotPrinted(
                QStringLiteral("%1 (%2): %3").arg(picture->objectName(), Def.ClassName, picture->Unreadable));
        return picture;
    }
    // Matches the dot-matrix line by both ends of its class name, whatever stands between them.
    const bool dmpLine = Def.ClassName.startsWith(QStringLiteral("TfrxDMP"), Qt::CaseInsensitive)
        && Def.ClassName.endsWith(QStringLiteral("LineView"), Qt::CaseInsensitive);
    if (IsClass(Def, "TfrxLineView") || IsClass(Def, "TfrxShapeView") || dmpLine) {
        // Made without NewView, because a shape takes its outline and fill from a pen and a brush
        // and not from the frame and the background.
        auto* shape = new TQRShape(&Band);
        shape->setObjectName(Def.Prop(QStringLiteral("Name")));
        ReadPlace(*shape, Def);
        const TQRFrame frame = ReadFrame(Def);
        // A frame without a colour has the style NoPen, which would hide the line entirely; here
        // it becomes a solid black one. The sides of the frame play no part.
        shape->Pen = QPen(frame.Color.isValid() ? frame.Color : QColor(Qt::black), frame.Width,
                          frame.Style == Qt::NoPen ? Qt::SolidLine : frame.Style);
        const QColor fill = ParseColor(PropOf(Def, {"Color", "Fill.BackColor"}), QColor());
        shape->Brush = fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush);
        if (!IsClass(Def, "TfrxShapeView")) {
            if (Def.BoolProp(QStringLiteral("Diagonal")))
                shape->Shape = qrsRightDiagonal;
            else
                shape->Shape = shape->Height > shape->Width ? qrsVertLine : qrsHorLine;
        } else {
            const QString kind = Def.Prop(QStringLiteral("Shape")).toLower();
            // An absent or unknown kind draws a rectangle.
            shape->Shape = kind == u"skroundrectangle" ? qrsRoundRect
                : kind == u"skellipse"                 ? qrsCircle
                : kind == u"skdiagonal1"               ? qrsLeftDiagonal
                : kind == u"skdiagonal2"               ? qrsRightDiagonal
                                                       : qrsRectangle;
        }
        return shape;
    }
    if (IsClass(Def, "TfrxGradientView")) {
        auto* gradient = NewView<TfrxGradientPrintable>(Def, Band);
        gradient->BeginColor = ParseColor(Def.Prop(QStringLiteral("BeginColor")), Qt::white);
        gradient->EndColor = ParseColor(Def.Prop(QStringLiteral("EndColor")), Qt::gray);
        gradient->Vertical = Def.Prop(QStringLiteral("Style")).compare(QStringLiteral("gsVertical"), Qt::CaseInsensitive) == 0;
        return gradient;
    }
    if (IsClass(Def, "TfrxChartView"))
        return NewChart(Def, Band, Context);
    if (IsClass(Def, "TfrxCrossView") || IsClass(Def, "TfrxDBCrossView"))
        return NewCross(Def, Band, Context);
    return NewOtherObject(Def, Band, Context);
}

} // namespace

// Builds the view and ties it to the script's object of the same name, if there is one. False
// means that no view was made for the definition.
bool AddView(const TfrxObjectDef& Def, TQRCustomBand& Band, const TBuildContext& Context)
{
    TQRComponent* view = NewViewOf(Def, Band, Context);
    if (!view)
        return false;
    // Memos are left out because they are bound already: binding one again with an empty text
    // would make refresh see a change and blank it.
    if (Context.Report && !dynamic_cast<TfrxMemoPrintable*>(view))
        if (auto* script = qobject_cast<TfrxScriptComponent*>(Context.Report->ScriptObject(view->objectName())))
            script->Bind(view, QString());
    return true;
}

} // namespace frx
