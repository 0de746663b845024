// The rich-text printable and the reading of RTF into HTML for QTextDocument.
#include "core/kmStringUtilsCodePage.h"
#include "platform/report/QRRunState.h"
#include "platform/report/QuickRep.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

namespace {

// RTF: text, paragraphs, bold, italic, underline, font sizes, \'hh bytes of Windows-1251 and \uN
// characters; tables of fonts, colours and styles and the "\*" destinations are skipped.
QString RtfToHtml(const QString& Rtf)
{
    struct Style
    {
        bool Bold = false, Italic = false, Underline = false;
        int HalfPoints = 0;
        bool Skip = false;
        int UnicodeSkip = 1;
    };
    QList<Style> stack{Style()};
    // html holds finished markup, run the plain text collected since the last flush, and runStyle
    // the style that whole run shares. Text moves from bytes to run to html, and skipping a stage
    // would put characters out of order.
    QString html, run;
    Style runStyle;
    QByteArray bytes;  // \'hh pending
    // Neighbouring \'hh bytes are collected and converted together; they must reach run before
    // other text is added to it.
    auto flushBytes = [&] {
        if (!bytes.isEmpty()) {
            run += AnsiToString(bytes);
            bytes.clear();
        }
    };
    auto flushRun = [&] {
        flushBytes();
        if (run.isEmpty())
            return;
        QString css;
        if (runStyle.Bold)
            css += QStringLiteral("font-weight:bold;");
        if (runStyle.Italic)
            css += QStringLiteral("font-style:italic;");
        if (runStyle.Underline)
            css += QStringLiteral("text-decoration:underline;");
        // RTF counts sizes in half points, so \fs21 gives 10.5pt. Without a size the document's
        // default font applies.
        if (runStyle.HalfPoints > 0)
            css += QStringLiteral("font-size:%1pt;").arg(runStyle.HalfPoints / 2.0);
        // The two-argument arg() fills both places in one pass, so a "%1" inside the report's text
        // is left as it is.
        html += css.isEmpty() ? run.toHtmlEscaped()
                              : QStringLiteral("<span style=\"%1\">%2</span>").arg(css, run.toHtmlEscaped());
        run.clear();
    };
    // Called before text is added. Only the properties that reach the CSS are compared; a change
    // closes the old run first, so that its text keeps the old style.
    auto setStyle = [&](const Style& s) {
        if (s.Bold != runStyle.Bold || s.Italic != runStyle.Italic || s.Underline != runStyle.Underline
            || s.HalfPoints != runStyle.HalfPoints)
            flushRun();
        runStyle = s;
    };
    int skipChars = 0;
    html = QStringLiteral("<p style=\"margin:0\">");
    for (qsizetype i = 0; i < Rtf.size(); ++i) {
        const QChar c = Rtf.at(i);
        // Taken anew for each character, because appending or removing a group can invalidate a
        // reference into the list.
        Style& cur = stack.last();
        if (c == u'{') {
            flushBytes();
            // A nested group starts with a copy of the outer style, Skip included; its closing
            // brace drops the copy and so restores the outer one.
            stack.append(stack.last());
            continue;
        }
        if (c == u'}') {
            flushBytes();
            // The base entry stays even when closing braces outnumber opening ones, as
            // stack.last() needs an element.
            if (stack.size() > 1)
                stack.removeLast();
            continue;
        }
        // Raw line breaks in RTF are not text; breaks come from \par and \line.
        if (c == u'\r' || c == u'\n')
            continue;
        if (c != u'\\') {
            if (cur.Skip)
                continue;
            if (skipChars > 0) {
                --skipChars;
                continue;
            }
            flushBytes();
            setStyle(cur);
            run += c;
            continue;
        }
        if (i + 1 >= Rtf.size())
            break;
        const QChar n = Rtf.at(i + 1);
        if (n == u'\'' && i + 3 < Rtf.size()) {
            if (!cur.Skip) {
                if (skipChars > 0)
                    --skipChars;
                else {
                    setStyle(cur);
                    bytes += char(Rtf.mid(i + 2, 2).toInt(nullptr, 16));
                }
            }
            // Together with the loop's own increment this passes the four characters of \'hh.
            i += 3;
            continue;
        }
        if (n == u'\\' || n == u'{' || n == u'}') {
            if (!cur.Skip) {
                flushBytes();
                setStyle(cur);
                run += n;
            }
            ++i;
            continue;
        }
        if (n == u'*') {
            cur.Skip = true;
            ++i;
            continue;
        }
        if (!n.isLetter()) {
            ++i;
            continue;
        }
        // A control word is letters, an optional signed number and one optional space that belongs
        // to the word. For "\fs24 A" at i = 0, j is 3 and k goes from 5 to 6; i becomes 5, and the
        // loop goes on at the A.
        qsizetype j = i + 1;
        while (j < Rtf.size() && Rtf.at(j).isLetter())
            ++j;
        const QString word = Rtf.mid(i + 1, j - i - 1);
        qsizetype k = j;
        if (k < Rtf.size() && (Rtf.at(k) == u'-' || Rtf.at(k).isDigit()))
            ++k;
        while (k < Rtf.size() && Rtf.at(k).isDigit())
            ++k;
        const bool hasParam = k > j;
        // A word without a number counts as 1, so \b switches bold on and \b0 switches it off.
        const int param = hasParam ? Rtf.mid(j, k - j).toInt() : 1;
        if (k < Rtf.size() && Rtf.at(k) == u' ')
            ++k;
        i = k - 1;
        flushBytes();
        if (word == QLatin1String("fonttbl") || word == QLatin1String("colortbl") || word == QLatin1String("stylesheet")
            || word == QLatin1String("info") || word == QLatin1String("pict"))
            cur.Skip = true;
        else if (word == QLatin1String("b"))
            cur.Bold = param != 0;
        else if (word == QLatin1String("i"))
            cur.Italic = param != 0;
        else if (word == QLatin1String("ul"))
            cur.Underline = param != 0;
        else if (word == QLatin1String("ulnone"))
            cur.Underline = false;
        else if (word == QLatin1String("fs"))
            cur.HalfPoints = param;
        else if (word == QLatin1String("plain"))
            cur.Bold = cur.Italic = cur.Underline = false;
        else if (word == QLatin1String("uc"))
            cur.UnicodeSkip = param;
        else if (word == QLatin1String("u") && !cur.Skip) {
            setStyle(cur);
            // RTF writes the code as a signed 16-bit number: -3 becomes 65533.
            run += QChar(ushort(param < 0 ? param + 65536 : param));
            // The substitute characters that follow for older readers are dropped; a \'hh counts
            // as one of them.
            skipChars = cur.UnicodeSkip;
        } else if ((word == QLatin1String("par") || word == QLatin1String("line")) && !cur.Skip) {
            // The span must be closed before the paragraph tag. runStyle stays, so the following
            // text opens a span of its own.
            flushRun();
            html += word == QLatin1String("par") ? QStringLiteral("</p><p style=\"margin:0\">") : QStringLiteral("<br>");
        } else if (word == QLatin1String("tab") && !cur.Skip) {
            setStyle(cur);
            run += u'\t';
        }
    }
    flushRun();
    html += QStringLiteral("</p>");
    return html;
}

// Lays the text out at the given width and returns its height. The margin is set to 0 because
// QTextDocument's default margin would be counted in.
double DocumentHeight(const QString& Html, const QFont& Font, double Width)
{
    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(QRMeasureDevice());
    doc.setDefaultFont(Font);
    doc.setDocumentMargin(0);
    doc.setHtml(Html);
    doc.setTextWidth(Width);
    return doc.size().height();
}

} // namespace

TQRRichText::TQRRichText(QObject* parent) : TQRPrintable(parent)
{
    Width = 185;
    Height = 80;
    Transparent = true;
}

// RTF is recognised by its opening, HTML by Qt's heuristic; the rest is escaped as plain text.
// StretchLines and Print both go through here, so they measure and draw the same text.
QString TQRRichText::Html() const
{
    if (Lines.trimmed().startsWith(QLatin1String("{\\rtf")))
        return RtfToHtml(Lines);
    if (Qt::mightBeRichText(Lines))
        return Lines;
    return Qt::convertFromPlainText(Lines, Qt::WhiteSpaceNormal);
}

// The text's height counted in lines of the printable's font (pieces of a page split).
QStringList TQRRichText::StretchLines(TQRRunState&)
{
    // A height of 50 with lines of 16 gives 3.125, so 4 entries; empty text still gives one. The
    // strings stay empty because Print takes the whole text from Html() and selects a piece by
    // offset.
    const int count = qCeil(DocumentHeight(Html(), Font, Width) / LineHeight());
    return QStringList(qMax(1, count), QString());
}

void TQRRichText::Print(TQRRunState&, QPointF Origin, double, std::vector<TQRPageItem>& Items)
{
    TQRPageItem item;
    item.ItemKind = TQRPageItem::RichTextKind;
    item.Text = Html();
    item.Font = Font;
    double height = Height;
    double top = Origin.y() + Top;
    // A piece of a split text: with FirstLine 10, LineCount 5 and lines of 16, the item starts 160
    // into the text and is 80 high. The first piece keeps at least the designed height; later ones
    // start at the band's top, without Top.
    if (LineCount >= 0) {
        item.Offset = FirstLine * LineHeight();
        height = LineCount * LineHeight();
        if (FirstLine == 0)
            height = qMax<double>(height, Height);
        else
            top = Origin.y();
    }
    item.Rect = QRectF(Origin.x() + Left, top, Width, height);
    if (!Transparent)
        item.Brush = QBrush(Color);
    Items.push_back(item);
    // The frame follows the item's own rectangle, so each piece of a split text is framed
    // separately.
    AddQRFrameItems(Frame, item.Rect, Items);
}
