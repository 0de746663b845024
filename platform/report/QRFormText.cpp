/*
 * Turns the text of a saved report form into live report objects. ReadQRFormText checks the bytes
 * and has TDfmParser build a tree of TDfmObject nodes with TDfmValue properties; FindReport picks
 * the report in it, ApplyReport sets up the page and Build makes the components below. References
 * between bands are resolved last, by name, since a band may name one that comes later in the
 * text. The tree must stay alive and unchanged until then, because pointers into it are kept.
 * Damaged text ends in an Exception, while a missing property or one of an unexpected kind falls
 * back to a default.
 */
#include "platform/report/QRFormText.h"

#include "core/Exception.h"
#include "core/kmMath.h"
#include "core/kmStringUtilsCodePage.h"
#include "platform/report/QRCodePrintable.h"
#include "platform/report/REBarCodeUnit.h"

#include <QHash>
#include <cctype>
#include <QList>
#include <QPair>

namespace {

// ValueKind tells which of the fields holds the value; the others keep their initial state, so
// readers must test the kind first, as Num, Str and Bool do. Items carries no contents.
struct TDfmValue
{
    enum Kind { Str, Num, Ident, Set, List, Items, Binary };
    Kind ValueKind = Str;
    QString Text;         // Str, Ident
    double Number = 0;    // Num
    QStringList Names;    // Set
    QList<TDfmValue> Values;  // List
    QByteArray Bytes;     // Binary
};

// Properties keep their order in the text, and a dotted name such as Font.Name is one flat key
// rather than a nested object.
struct TDfmObject
{
    QString Name;
    QString ClassName;
    QList<QPair<QString, TDfmValue>> Props;
    QList<TDfmObject> Children;

    // Ignores case, and the first of several equal names wins. The pointer leads into Props, so it
    // is good as long as this object is neither changed nor destroyed.
    const TDfmValue* Prop(const char* PropName) const
    {
        for (const auto& p : Props)
            if (p.first.compare(QLatin1String(PropName), Qt::CaseInsensitive) == 0)
                return &p.second;
        return nullptr;
    }
};

[[noreturn]] void DfmDamaged(int Line, const QString& What)
{
    throw Exception(QStringLiteral("Шаблон формы отчета поврежден (строка %1): %2").arg(Line).arg(What));
}

// A recursive descent parser over one position in the text. The methods move m_pos forward
// together with m_line, which serves the error messages; where a method looks ahead and steps
// back, it restores both.
class TDfmParser
{
public:
    explicit TDfmParser(const QString& Text) : m_text(Text) {}

    // Accepts exactly one outermost object; after its end nothing but blanks may follow.
    TDfmObject Root()
    {
        skipBlanks();
        TDfmObject root = object(0);
        skipBlanks();
        if (m_pos < m_text.size())
            DfmDamaged(m_line, QStringLiteral("текст после конца формы"));
        return root;
    }

private:
    const QString m_text;
    qsizetype m_pos = 0;
    int m_line = 1;

    // Past the end this gives a null character, which equals none of the expected signs, so
    // callers can compare without testing for the end first.
    QChar peek() const { return m_pos < m_text.size() ? m_text.at(m_pos) : QChar(); }
    bool atEnd() const { return m_pos >= m_text.size(); }

    void skipBlanks()
    {
        while (!atEnd()) {
            const QChar c = peek();
            if (c == u'\n')
                ++m_line;
            if (!c.isSpace())
                break;
            ++m_pos;
        }
    }

    // Dots belong to a word, so Font.Name is read in one piece. An empty word is an error, which
    // also ends the loops that call this at the end of the text: an unclosed set fails here
    // instead of running on.
    QString word()
    {
        skipBlanks();
        const qsizetype start = m_pos;
        while (!atEnd() && (peek().isLetterOrNumber() || peek() == u'_' || peek() == u'.'))
            ++m_pos;
        if (m_pos == start)
            DfmDamaged(m_line, QStringLiteral("ожидается имя"));
        return m_text.mid(start, m_pos - start);
    }

    void expect(QChar C)
    {
        skipBlanks();
        if (peek() != C)
            DfmDamaged(m_line, QStringLiteral("ожидается '%1'").arg(C));
        ++m_pos;
    }

    TDfmObject object(int Depth)
    {
        // Objects and values pass on the same growing depth, so a deeply nested text is refused
        // before it can exhaust the stack.
        if (Depth > QRFormTextMaxDepth)
            DfmDamaged(m_line, QStringLiteral("слишком глубокая вложенность"));
        const QString keyword = word().toLower();
        if (keyword != u"object" && keyword != u"inherited" && keyword != u"inline")
            DfmDamaged(m_line, QStringLiteral("ожидается object"));
        TDfmObject o;
        o.Name = word();
        skipBlanks();
        if (peek() == u':') {
            ++m_pos;
            o.ClassName = word();
        } else {
            // "object TClass" without a name.
            o.ClassName = o.Name;
            o.Name.clear();
        }
        skipBlanks();
        // A bracketed part after the class name is passed over and not kept.
        if (peek() == u'[') {
            while (!atEnd() && peek() != u']')
                ++m_pos;
            expect(u']');
        }
        for (;;) {
            skipBlanks();
            if (atEnd())
                DfmDamaged(m_line, QStringLiteral("нет end у объекта ") + o.Name);
            // The next word decides what follows, so the position is remembered: object() reads
            // its keyword itself and has to start in front of it, with the line number put back as
            // well.
            const qsizetype save = m_pos;
            const int saveLine = m_line;
            const QString next = word();
            const QString lower = next.toLower();
            if (lower == u"end")
                return o;
            if (lower == u"object" || lower == u"inherited" || lower == u"inline") {
                m_pos = save;
                m_line = saveLine;
                o.Children << object(Depth + 1);
                continue;
            }
            expect(u'=');
            o.Props.append({next, value(Depth + 1)});
        }
    }

    // A string: quoted pieces and #codes written together, and such runs joined by "+" across
    // lines; a blank without "+" ends it (strings of a list stand side by side).
    QString string()
    {
        QString s;
        skipBlanks();
        for (;;) {
            const QChar c = peek();
            if (c == u'\'') {
                ++m_pos;
                for (;;) {
                    // A quoted piece has to close on its own line; longer strings are continued
                    // with a plus sign.
                    if (atEnd() || peek() == u'\n')
                        DfmDamaged(m_line, QStringLiteral("строка не закрыта"));
                    const QChar ch = m_text.at(m_pos++);
                    if (ch == u'\'') {
                        // Two quotes in a row stand for one: 'it''s' is read as it's. A quote
                        // followed by anything else closes the piece, and the outer loop looks for
                        // more.
                        if (peek() == u'\'') {
                            s += u'\'';
                            ++m_pos;
                            continue;
                        }
                        break;
                    }
                    s += ch;
                }
                continue;
            }
            if (c == u'#') {
                ++m_pos;
                const qsizetype start = m_pos;
                while (!atEnd() && peek().isDigit())
                    ++m_pos;
                bool ok = false;
                // The code is decimal and fills one UTF-16 unit, hence the limit. 'a'#13#10'b'
                // becomes one string of four characters, while a # without digits fails the
                // conversion and is refused.
                const uint code = m_text.mid(start, m_pos - start).toUInt(&ok);
                if (!ok || code > 0xFFFF)
                    DfmDamaged(m_line, QStringLiteral("неверный код символа"));
                s += QChar(char16_t(code));
                continue;
            }
            // Blanks may stand before a plus sign, so they are skipped on trial. Without a plus
            // the string is over, and the position goes back to just behind it.
            const qsizetype save = m_pos;
            const int saveLine = m_line;
            skipBlanks();
            if (peek() == u'+') {
                ++m_pos;
                skipBlanks();
                if (peek() != u'\'' && peek() != u'#')
                    DfmDamaged(m_line, QStringLiteral("после '+' ожидается строка"));
                continue;
            }
            m_pos = save;
            m_line = saveLine;
            return s;
        }
    }

    // The first character decides the kind: a quote or # starts a string, brackets a set,
    // parentheses a list, angle brackets a collection, braces binary data, and a digit, minus or $
    // a number. Anything else has to be a word, such as True, a colour name or the name of another
    // component.
    TDfmValue value(int Depth)
    {
        if (Depth > QRFormTextMaxDepth)
            DfmDamaged(m_line, QStringLiteral("слишком глубокая вложенность"));
        skipBlanks();
        TDfmValue v;
        const QChar c = peek();
        if (c == u'\'' || c == u'#') {
            v.ValueKind = TDfmValue::Str;
            v.Text = string();
        } else if (c == u'[') {
            ++m_pos;
            v.ValueKind = TDfmValue::Set;
            for (;;) {
                skipBlanks();
                if (peek() == u']') {
                    ++m_pos;
                    break;
                }
                if (peek() == u',') {
                    ++m_pos;
                    continue;
                }
                v.Names << word();
            }
        } else if (c == u'(') {
            ++m_pos;
            v.ValueKind = TDfmValue::List;
            for (;;) {
                skipBlanks();
                if (peek() == u')') {
                    ++m_pos;
                    break;
                }
                if (atEnd())
                    DfmDamaged(m_line, QStringLiteral("список не закрыт"));
                // List values stand side by side without separators, each read by this same
                // method, so a list may hold values of different kinds.
                v.Values << value(Depth + 1);
            }
        } else if (c == u'<') {
            ++m_pos;
            v.ValueKind = TDfmValue::Items;
            // Collection items: their properties are not used here, only passed over.
            for (;;) {
                skipBlanks();
                if (peek() == u'>') {
                    ++m_pos;
                    break;
                }
                const QString w = word().toLower();
                if (w == u"item" || w == u"end")
                    continue;
                expect(u'=');
                // The value is parsed and thrown away rather than searched for the closing
                // bracket, because a string inside it may contain that very character.
                value(Depth + 1);
            }
        } else if (c == u'{') {
            ++m_pos;
            v.ValueKind = TDfmValue::Binary;
            QByteArray hex;
            while (!atEnd() && peek() != u'}') {
                const QChar h = m_text.at(m_pos++);
                // Hexadecimal data runs over many lines and is not read through skipBlanks, so
                // line breaks are counted here to keep later error messages on the right line.
                if (h == u'\n')
                    ++m_line;
                if (std::isxdigit(uchar(h.toLatin1())))
                    hex += h.toLatin1();
                else if (!h.isSpace())
                    DfmDamaged(m_line, QStringLiteral("неверные двоичные данные"));
            }
            expect(u'}');
            v.Bytes = QByteArray::fromHex(hex);
        } else if (c == u'-' || c == u'$' || c.isDigit()) {
            v.ValueKind = TDfmValue::Num;
            const qsizetype start = m_pos;
            ++m_pos;
            // Takes in letters and signs as well, so that 1.5E-3 is read whole and a malformed
            // number such as 12abc is refused in one piece instead of being split. A leading $
            // marks hexadecimal: $FF is 255.
            while (!atEnd() && (peek().isLetterOrNumber() || peek() == u'.' || peek() == u'-' || peek() == u'+'))
                ++m_pos;
            QString n = m_text.mid(start, m_pos - start);
            bool ok = false;
            if (n.startsWith(u'$'))
                v.Number = double(n.mid(1).toLongLong(&ok, 16));
            else if (n.startsWith(QStringLiteral("-$")))
                v.Number = -double(n.mid(2).toLongLong(&ok, 16));
            else
                v.Number = n.toDouble(&ok);
            if (!ok)
                DfmDamaged(m_line, QStringLiteral("неверное число ") + n);
        } else {
            v.ValueKind = TDfmValue::Ident;
            v.Text = word();
        }
        return v;
    }
};

// ---- the report from the objects ---------------------------------------------------------------

double Num(const TDfmValue* V, double Default)
{
    return V && V->ValueKind == TDfmValue::Num ? V->Number : Default;
}

// Accepts identifiers as well as strings, since enumeration values and references to other
// components are written without quotes. A missing property and an empty string give the same
// result.
QString Str(const TDfmValue* V)
{
    return V && (V->ValueKind == TDfmValue::Str || V->ValueKind == TDfmValue::Ident) ? V->Text : QString();
}

// Any identifier other than True counts as false; the default applies when the property is absent
// or not an identifier.
bool Bool(const TDfmValue* V, bool Default)
{
    if (!V || V->ValueKind != TDfmValue::Ident)
        return Default;
    return V->Text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
}

int Limited(double V, int Low, int High)
{
    return BoundedRound(V, Low, High, Low);
}

// Colours come as names or as numbers. Names are looked up in a table of red-green-blue values,
// while a number has red in its lowest byte: 16711680, or 0xFF0000, is blue here. Unknown names
// and numbers outside 0 to 0xFFFFFF give the default.
QColor ColorOf(const TDfmValue* V, const QColor& Default)
{
    if (!V)
        return Default;
    static const QHash<QString, QRgb> names = {
        {QStringLiteral("clblack"), 0x000000}, {QStringLiteral("clmaroon"), 0x800000}, {QStringLiteral("clgreen"), 0x008000},
        {QStringLiteral("clolive"), 0x808000}, {QStringLiteral("clnavy"), 0x000080},   {QStringLiteral("clpurple"), 0x800080},
        {QStringLiteral("clteal"), 0x008080},  {QStringLiteral("clgray"), 0x808080},   {QStringLiteral("clsilver"), 0xC0C0C0},
        {QStringLiteral("clred"), 0xFF0000},   {QStringLiteral("cllime"), 0x00FF00},   {QStringLiteral("clyellow"), 0xFFFF00},
        {QStringLiteral("clblue"), 0x0000FF},  {QStringLiteral("clfuchsia"), 0xFF00FF}, {QStringLiteral("claqua"), 0x00FFFF},
        {QStringLiteral("clwhite"), 0xFFFFFF}, {QStringLiteral("clwindow"), 0xFFFFFF}, {QStringLiteral("clwindowtext"), 0x000000},
    };
    if (V->ValueKind == TDfmValue::Ident) {
        const auto it = names.constFind(V->Text.toLower());
        return it == names.cend() ? Default : QColor::fromRgb(*it);
    }
    if (V->ValueKind == TDfmValue::Num && V->Number >= 0 && V->Number <= 0xFFFFFF) {
        const qint64 bgr = qint64(V->Number);
        return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
    }
    return Default;
}

// Out is left untouched when the property is missing or its name is not listed, so the component
// keeps the value it was created with.
template <typename E>
bool EnumOf(const TDfmValue* V, std::initializer_list<std::pair<const char*, E>> Names, E& Out)
{
    const QString text = Str(V);
    for (const auto& n : Names)
        if (text.compare(QLatin1String(n.first), Qt::CaseInsensitive) == 0) {
            Out = n.second;
            return true;
        }
    return false;
}

// Most properties take the component's current value as the default, so the form needs to hold
// just what differs from a fresh component. Positions and sizes are limited to keep absurd numbers
// out of the layout.
void ApplyCommon(TQRComponent& C, const TDfmObject& O)
{
    C.SetBounds(Limited(Num(O.Prop("Left"), C.Left), -100000, 100000), Limited(Num(O.Prop("Top"), C.Top), -100000, 100000),
                Limited(Num(O.Prop("Width"), C.Width), 0, 100000), Limited(Num(O.Prop("Height"), C.Height), 0, 100000));
    C.Enabled = Bool(O.Prop("Enabled"), true);
    if (const QString name = Str(O.Prop("Font.Name")); !name.isEmpty())
        C.Font.setFamily(name);
    // Font.Height is in pixels and wins over Font.Size; its sign is dropped and it is turned into
    // points, so -13 gives 9.75. Both are kept between 1 and 400 points.
    if (const TDfmValue* h = O.Prop("Font.Height"))
        C.Font.setPointSizeF(qBound(1.0, qAbs(Num(h, 13)) * 72.0 / 96.0, 400.0));
    else if (const TDfmValue* s = O.Prop("Font.Size"))
        C.Font.setPointSizeF(qBound(1.0, Num(s, 10), 400.0));
    // A style set that is present decides all four attributes, so an empty set clears them;
    // without the property the font stays as it was.
    if (const TDfmValue* style = O.Prop("Font.Style"); style && style->ValueKind == TDfmValue::Set) {
        auto has = [style](const char* N) { return style->Names.contains(QLatin1String(N), Qt::CaseInsensitive); };
        C.Font.setBold(has("fsBold"));
        C.Font.setItalic(has("fsItalic"));
        C.Font.setUnderline(has("fsUnderline"));
        C.Font.setStrikeOut(has("fsStrikeOut"));
    }
    C.FontColor = ColorOf(O.Prop("Font.Color"), C.FontColor);
    C.Color = ColorOf(O.Prop("Color"), C.Color);
    C.Transparent = Bool(O.Prop("Transparent"), C.Transparent);
    C.Frame.DrawTop = Bool(O.Prop("Frame.DrawTop"), C.Frame.DrawTop);
    C.Frame.DrawBottom = Bool(O.Prop("Frame.DrawBottom"), C.Frame.DrawBottom);
    C.Frame.DrawLeft = Bool(O.Prop("Frame.DrawLeft"), C.Frame.DrawLeft);
    C.Frame.DrawRight = Bool(O.Prop("Frame.DrawRight"), C.Frame.DrawRight);
    C.Frame.Width = Limited(Num(O.Prop("Frame.Width"), C.Frame.Width), 1, 20);
    C.Frame.Color = ColorOf(O.Prop("Frame.Color"), C.Frame.Color);
}

void ApplyLabel(TQRCustomLabel& L, const TDfmObject& O)
{
    EnumOf<int>(O.Prop("Alignment"), {{"taLeftJustify", 0}, {"taRightJustify", 1}, {"taCenter", 2}}, L.Alignment);
    L.AutoSize = Bool(O.Prop("AutoSize"), L.AutoSize);
    L.AutoStretch = Bool(O.Prop("AutoStretch"), L.AutoStretch);
    L.WordWrap = Bool(O.Prop("WordWrap"), L.WordWrap);
}

// A list entry that is neither a string nor an identifier becomes an empty line, so the number of
// lines is kept.
QStringList LinesOf(const TDfmValue* V)
{
    QStringList lines;
    if (V && V->ValueKind == TDfmValue::List)
        for (const TDfmValue& line : V->Values)
            lines << Str(&line);
    return lines;
}

// Picture.Data: the picture class's name (a length byte and the name), then the picture; a
// bitmap's bytes follow a 32-bit length.
QImage PictureOf(const TDfmValue* V)
{
    if (!V || V->ValueKind != TDfmValue::Binary || V->Bytes.isEmpty())
        return {};
    const QByteArray& b = V->Bytes;
    // The first byte is the length of the class name: for TBitmap it is 7, so 8 bytes are skipped.
    // It is read as unsigned so that a large value can't turn negative. The name itself is not
    // needed, as QImage recognizes the format from the data.
    const int nameLength = quint8(b.at(0));
    QByteArray rest = b.mid(1 + nameLength);
    QImage image = QImage::fromData(rest);
    // The data is first tried as it stands; when that gives no image, it is tried again without
    // the four bytes of a length.
    if (image.isNull() && rest.size() > 4)
        image = QImage::fromData(rest.mid(4));
    return image;
}

// The casts are not alternatives: a component passes through each block whose class it has, from
// the general to the special, so later blocks may override what earlier ones set. Objects that are
// not report components are left alone.
void ApplyProperties(QObject* C, const TDfmObject& O)
{
    auto* component = qobject_cast<TQRComponent*>(C);
    if (!component)
        return;
    ApplyCommon(*component, O);
    if (auto* l = qobject_cast<TQRCustomLabel*>(C))
        ApplyLabel(*l, O);
    if (auto* label = qobject_cast<TQRLabel*>(C))
        label->Caption = Str(O.Prop("Caption"));
    if (auto* text = qobject_cast<TQRDBText*>(C)) {
        text->DataField = Str(O.Prop("DataField"));
        text->Mask = Str(O.Prop("Mask"));
    }
    if (auto* expr = qobject_cast<TQRExpr*>(C)) {
        expr->Expression = Str(O.Prop("Expression"));
        expr->Mask = Str(O.Prop("Mask"));
        expr->ResetAfterPrint = Bool(O.Prop("ResetAfterPrint"), false);
    }
    if (auto* sys = qobject_cast<TQRSysData*>(C)) {
        EnumOf<TQRSysDataType>(O.Prop("Data"),
                               {{"qrsTime", qrsTime}, {"qrsDate", qrsDate}, {"qrsDateTime", qrsDateTime},
                                {"qrsPageNumber", qrsPageNumber}, {"qrsReportTitle", qrsReportTitle},
                                {"qrsDetailCount", qrsDetailCount}, {"qrsDetailNo", qrsDetailNo}},
                               sys->Data);
        sys->Text = Str(O.Prop("Text"));
    }
    if (auto* memo = qobject_cast<TQRMemo*>(C))
        memo->Lines = LinesOf(O.Prop("Lines.Strings"));
    if (auto* rich = qobject_cast<TQRRichText*>(C))
        rich->Lines = LinesOf(O.Prop("Lines.Strings")).join(u'\n');
    if (auto* image = qobject_cast<TQRImage*>(C)) {
        image->Picture = PictureOf(O.Prop("Picture.Data"));
        image->Stretch = Bool(O.Prop("Stretch"), false);
        image->Center = Bool(O.Prop("Center"), false);
    }
    if (auto* image = qobject_cast<TQRDBImage*>(C)) {
        image->DataField = Str(O.Prop("DataField"));
        image->Stretch = Bool(O.Prop("Stretch"), false);
        image->Center = Bool(O.Prop("Center"), false);
    }
    if (auto* shape = qobject_cast<TQRShape*>(C)) {
        EnumOf<TQRShapeType>(O.Prop("Shape"),
                             {{"qrsRectangle", qrsRectangle}, {"qrsCircle", qrsCircle}, {"qrsVertLine", qrsVertLine},
                              {"qrsHorLine", qrsHorLine}, {"qrsTopAndBottom", qrsTopAndBottom},
                              {"qrsRightAndLeft", qrsRightAndLeft}, {"qrsRoundRect", qrsRoundRect}},
                             shape->Shape);
        shape->Brush.setColor(ColorOf(O.Prop("Brush.Color"), shape->Brush.color()));
        // Comes after the colour because it replaces the whole brush.
        if (Str(O.Prop("Brush.Style")).compare(QStringLiteral("bsClear"), Qt::CaseInsensitive) == 0)
            shape->Brush = Qt::NoBrush;
        shape->Pen.setColor(ColorOf(O.Prop("Pen.Color"), shape->Pen.color()));
        shape->Pen.setWidth(Limited(Num(O.Prop("Pen.Width"), shape->Pen.width()), 0, 20));
    }
    if (auto* bar = qobject_cast<TREBarcode*>(C)) {
        bar->Value = Str(O.Prop("Value"));
        bar->SupplementalValue = Str(O.Prop("SupplementalValue"));
        // The name in the form has a two-letter prefix, which is cut off before the lookup. The
        // index found is used as the enumeration value, so the order of BarCodeTypeNames has to
        // match TBarCodeType. An unknown name leaves the type as it was.
        const int type = int(BarCodeTypeNames().indexOf(Str(O.Prop("BarCodeType")).mid(2)));
        if (type >= 0)
            bar->BarCodeType = TBarCodeType(type);
        bar->ShowCode = Bool(O.Prop("ShowCode"), bar->ShowCode);
        bar->BarWidth = qBound(1.0, Num(O.Prop("BarWidth"), bar->BarWidth), 600.0);
        bar->BarToSpaceRatio = qBound(0.1, Num(O.Prop("BarToSpaceRatio"), bar->BarToSpaceRatio), 10.0);
    }
    if (auto* qr = qobject_cast<TQRQRCode*>(C))
        qr->Value = Str(O.Prop("Value"));
    if (auto* band = qobject_cast<TQRCustomBand*>(C)) {
        EnumOf<TQRBandType>(O.Prop("BandType"),
                            {{"rbTitle", rbTitle}, {"rbPageHeader", rbPageHeader}, {"rbDetail", rbDetail},
                             {"rbPageFooter", rbPageFooter}, {"rbSummary", rbSummary}, {"rbGroupHeader", rbGroupHeader},
                             {"rbGroupFooter", rbGroupFooter}, {"rbSubDetail", rbSubDetail},
                             {"rbColumnHeader", rbColumnHeader}, {"rbOverlay", rbOverlay}, {"rbChild", rbChild}},
                            band->BandType);
        band->ForceNewPage = Bool(O.Prop("ForceNewPage"), false);
        band->ForceNewColumn = Bool(O.Prop("ForceNewColumn"), false);
        band->AlignToBottom = Bool(O.Prop("AlignToBottom"), false);
    }
    if (auto* group = qobject_cast<TQRGroup*>(C)) {
        // For groups, child bands and sub-details the class fixes the band type. This has to
        // follow the general band block, where a BandType property may have set another.
        group->BandType = rbGroupHeader;
        group->Expression = Str(O.Prop("Expression"));
    }
    if (auto* child = qobject_cast<TQRChildBand*>(C))
        child->BandType = rbChild;
    if (auto* sub = qobject_cast<TQRSubDetail*>(C)) {
        sub->BandType = rbSubDetail;
        sub->PrintIfEmpty = Bool(O.Prop("PrintIfEmpty"), false);
    }
}

void ApplyReport(TQuickRep& R, const TDfmObject& O)
{
    // Page.Values holds tenths of a millimetre in a fixed order: bottom margin, length, left
    // margin, width, right margin, top margin and, if there is a seventh, the space between
    // columns. A 2970 in second place makes a page 297 mm long. With fewer than six values the
    // list is ignored.
    if (const TDfmValue* values = O.Prop("Page.Values"); values && values->ValueKind == TDfmValue::List && values->Values.size() >= 6) {
        auto mm = [values](int I, double Low, double High, double Default) {
            const double v = Num(&values->Values[I], Default * 10) / 10;
            return qBound(Low, v, High);
        };
        R.Page.Width = mm(3, 10, MaxQRPageMM, R.Page.Width);
        R.Page.Length = mm(1, 10, MaxQRPageMM, R.Page.Length);
        // Needs the page size set just above. Each margin stays a millimetre short of half the
        // smaller side, so opposite margins can't meet: on a 210 by 297 mm page the limit is 104,
        // which leaves at least 2 mm between them.
        const double half = qMin(R.Page.Width, R.Page.Length) / 2 - 1;
        R.Page.BottomMargin = mm(0, 0, half, R.Page.BottomMargin);
        R.Page.LeftMargin = mm(2, 0, half, R.Page.LeftMargin);
        R.Page.RightMargin = mm(4, 0, half, R.Page.RightMargin);
        R.Page.TopMargin = mm(5, 0, half, R.Page.TopMargin);
        if (values->Values.size() >= 7)
            R.Page.ColumnSpace = mm(6, 0, half, R.Page.ColumnSpace);
    }
    R.Page.Orientation = Str(O.Prop("Page.Orientation")).compare(QStringLiteral("poLandscape"), Qt::CaseInsensitive) == 0;
    R.Page.Columns = Limited(Num(O.Prop("Page.Columns"), 1), 1, 20);
    R.ReportTitle = Str(O.Prop("ReportTitle"));
    R.PrintIfEmpty = Bool(O.Prop("PrintIfEmpty"), R.PrintIfEmpty);
    R.Zoom = Limited(Num(O.Prop("Zoom"), 100), 10, 400);
    // When the set is present, an option it does not name is switched off; without the property
    // the report keeps its own settings.
    if (const TDfmValue* options = O.Prop("Options"); options && options->ValueKind == TDfmValue::Set) {
        R.Options.FirstPageHeader = options->Names.contains(QStringLiteral("FirstPageHeader"), Qt::CaseInsensitive);
        R.Options.LastPageFooter = options->Names.contains(QStringLiteral("LastPageFooter"), Qt::CaseInsensitive);
    }
}

// The components of O's children, made under Parent; the objects kept for the references.
void Build(const TDfmObject& O, QObject* Parent, QList<QPair<QObject*, const TDfmObject*>>& Made)
{
    for (const TDfmObject& child : O.Children) {
        TQRComponent* c = CreateQRComponent(child.ClassName, Parent);
        // A class that can't be created is passed over together with everything inside it.
        if (!c)
            continue;
        c->setObjectName(child.Name);
        ApplyProperties(c, child);
        // The pointer leads into the parsed tree, whose lists must not change from here on. A
        // component is entered before its children.
        Made.append({c, &child});
        Build(child, c, Made);
    }
}

// Searches depth first, starting with the object itself, so the first report in the order of the
// text is taken when there are several.
const TDfmObject* FindReport(const TDfmObject& O)
{
    if (O.ClassName.compare(QStringLiteral("TQuickRep"), Qt::CaseInsensitive) == 0)
        return &O;
    for (const TDfmObject& child : O.Children)
        if (const TDfmObject* found = FindReport(child))
            return found;
    return nullptr;
}

} // namespace

// The caller owns the returned object. It is the report itself when the form's outermost object is
// one, otherwise a plain object with the report as its child. Oversized, binary or damaged data
// and a form without a report throw an Exception.
std::unique_ptr<QObject> ReadQRFormText(const QByteArray& Data)
{
    if (Data.size() > QRFormTextMaxSize)
        throw Exception(QStringLiteral("Шаблон формы отчета слишком велик"));
    QByteArray bytes = Data;
    // The byte order mark goes first, so the check for the binary signature sees the real
    // beginning of the data.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (bytes.startsWith("TPF0"))
        throw Exception(QStringLiteral("Шаблон формы отчета сохранен в двоичном виде: нужен текстовый"));
    const TDfmObject root = TDfmParser(Utf8OrAnsiToString(bytes)).Root();
    const TDfmObject* reportObject = FindReport(root);
    if (!reportObject)
        throw Exception(QStringLiteral("В шаблоне формы нет отчета (TQuickRep)"));

    std::unique_ptr<QObject> form;
    TQuickRep* report = nullptr;
    if (reportObject == &root) {
        auto rep = std::make_unique<TQuickRep>();
        report = rep.get();
        form = std::move(rep);
    } else {
        form = std::make_unique<QObject>();
        form->setObjectName(root.Name);
        // The form is the parent, so the report is destroyed with it, also when a later step
        // throws.
        report = new TQuickRep(form.get());
    }
    report->setObjectName(reportObject->Name.isEmpty() ? QStringLiteral("QuickRep") : reportObject->Name);
    ApplyReport(*report, *reportObject);
    QList<QPair<QObject*, const TDfmObject*>> made;
    Build(*reportObject, report, made);

    // Bands named by other bands.
    auto band = [report](const TDfmValue* V) -> TQRCustomBand* {
        // An absent reference has to stop here, because findChild given a null name would return
        // the first band it meets. A name that matches no band under the report gives null as
        // well.
        const QString name = Str(V);
        return name.isEmpty() ? nullptr : report->findChild<TQRCustomBand*>(name);
    };
    // Runs after Build has made all components, so it does not matter whether a band stands before
    // or after the one that names it.
    for (const auto& [object, def] : std::as_const(made)) {
        if (auto* group = qobject_cast<TQRGroup*>(object))
            group->FooterBand = band(def->Prop("FooterBand"));
        if (auto* child = qobject_cast<TQRChildBand*>(object))
            child->ParentBand = band(def->Prop("ParentBand"));
        if (auto* sub = qobject_cast<TQRSubDetail*>(object)) {
            sub->HeaderBand = band(def->Prop("HeaderBand"));
            sub->FooterBand = band(def->Prop("FooterBand"));
            // The master is accepted only if it is itself a sub-detail; a name that leads to
            // another kind of band, or to none, leaves it null.
            sub->MasterBand = qobject_cast<TQRSubDetail*>(band(def->Prop("Master")));
        }
    }
    return form;
}
