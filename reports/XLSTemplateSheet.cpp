// A worksheet's XML is read once: what lies outside <sheetData> is kept as text (its cell areas
// moved), the rows are parsed into cells and written again, the tagged ones filled.
#include "reports/XLSTemplateSheet_p.h"

#include "core/Currency.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "platform/dataset/DataSet.h"
#include "reports/XLSTemplateRefs_p.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <memory>
#include <optional>

namespace {

struct TXAttr
{
    QString Name;  // qualified
    QString Value; // unescaped
};

// None covers both literals and report values; a single Detail piece makes the whole row repeat.
enum class TXTable { None, Master, Detail };

// A piece of a tagged cell's text: a literal, a report value or a field.
struct TXSeg
{
    QString Text;           // the literal, or the tag as written
    bool IsTag = false;
    TXTable Table = TXTable::None;
    QVariant Value;         // a report value
    // Looked up once in prepareCell, then read anew for each record in segValue.
    TField* Field = nullptr;
};

// A cell as parsed from the template. One cell may be written many times, so writing leaves it
// unchanged. The Has flags tell an empty element from an absent one, and an empty Segs means that
// the cell goes out with its own content.
struct TXCell
{
    int Col = 0; // 0-based
    QList<TXAttr> Attrs; // without r and t
    QString Type;
    bool HasFormula = false;
    QList<TXAttr> FAttrs;
    QString FText;
    bool HasValue = false;
    QString Value;
    bool HasInline = false;
    QString Inline;
    QString Extra; // other children, as written
    std::vector<TXSeg> Segs; // tagged cells only
};

// R stays the template's row number; the output row is worked out from the map when the row is
// written.
struct TXRow
{
    int R = 0; // 1-based
    QList<TXAttr> Attrs; // without r
    std::vector<TXCell> Cells;
    QString Extra;
    bool Detail = false;
};

void appendEscaped(QString& Out, QStringView Text, bool Attribute)
{
    for (const QChar c : Text) {
        switch (c.unicode()) {
        case u'&': Out += QLatin1String("&amp;"); break;
        case u'<': Out += QLatin1String("&lt;"); break;
        case u'>': Out += QLatin1String("&gt;"); break;
        case u'"':
            Attribute ? Out += QLatin1String("&quot;") : Out += c;
            break;
        case u'\t':
        case u'\n':
        case u'\r':
            // An XML reader turns raw tabs and line breaks in an attribute into spaces, so they
            // have to go as character references there.
            if (Attribute)
                Out += QStringLiteral("&#%1;").arg(c.unicode());
            else
                Out += c;
            break;
        // For example, the character 0x1F becomes "_x001F_"; toUpper also raises the "x", which
        // the replace puts back.
        default:
            // Characters XML cannot hold go in the workbook's own escape.
            if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
                Out += QStringLiteral("_x%1_").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("_X"), QLatin1String("_x"));
            else
                Out += c;
        }
    }
}

// A cell text written by us: "_x0041_" written as such would be read as its escape.
void appendCellText(QString& Out, const QString& Text)
{
    // Only the leading underscore is escaped: "_x0041_" becomes "_x005F_x0041_", which reads back
    // as "_x0041_". This runs before appendEscaped, whose own escapes for control characters must
    // stay as they are.
    static const QRegularExpression escape(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    if (Text.contains(QLatin1String("_x")))
        appendEscaped(Out, QString(Text).replace(escape, QStringLiteral("_x005F_\\1")), false);
    else
        appendEscaped(Out, Text, false);
}

void appendAttrs(QString& Out, const QList<TXAttr>& Attrs)
{
    for (const TXAttr& a : Attrs) {
        Out += u' ';
        Out += a.Name;
        Out += QLatin1String("=\"");
        appendEscaped(Out, a.Value, true);
        Out += u'"';
    }
}

// The text of a value that stands among other text in a cell, or that has no cell type of its own.
// A null value gives an empty string, so the text around it closes up.
QString variantText(const QVariant& V)
{
    if (!V.isValid() || V.isNull())
        return QString();
    switch (V.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(V.toDouble());
    case QMetaType::QDate:
        return V.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime:
        return V.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    default:
        break;
    }
    if (V.typeId() == qMetaTypeId<Currency>())
        return FloatToStr(V.value<Currency>().toDouble());
    return V.toString();
}

// Fills one sheet, in one call of Run: parsing binds the tags and collects m_rows, the detail rows
// then become the bands of m_map, and writing goes through the rows again with that map. The order
// matters, because references may point to rows further down, so no row can be written before the
// bands are known. Neither m_rows nor m_map is cleared, so each sheet needs its own object. The
// context is held by reference and must outlive it.
class TXSheetFiller
{
public:
    TXSheetFiller(const QByteArray& Xml, const QString& SheetName, const TXlsFillContext& Context)
        : m_text(QString::fromUtf8(Xml)), m_sheetName(SheetName), m_context(Context)
    {
    }
    QByteArray Run();
    const TXRowMap& RowMap() const { return m_map; }

private:
    void parseRows(QXmlStreamReader& xml);
    TXRow parseRow(QXmlStreamReader& xml, int& lastRow);
    TXCell parseCell(QXmlStreamReader& xml, int& lastCol);
    QString raw(QXmlStreamReader& xml);
    void prepareCell(TXCell& cell, int row);
    // Elements written here take the prefix found on sheetData, so that they stay in the sheet's
    // namespace.
    QString element(const QString& Name) const { return m_prefix.isEmpty() ? Name : m_prefix + u':' + Name; }
    void writeRow(QString& out, const TXRow& row, int outRow, const TXBand* band, int copy);
    void writeCell(QString& out, const TXCell& cell, int outRow, const TXBand* band, int copy);
    QVariant segValue(const TXSeg& seg) const;
    [[noreturn]] void tagError(const QString& Text, int Row, int Col) const;

    // Kept as a QString because the reader's characterOffset is used as an index into it.
    QString m_text;
    QString m_sheetName;
    const TXlsFillContext& m_context;
    int m_sharedCount = 0; // shared formulas: one more than the highest group number
    QString m_prefix;
    std::vector<TXRow> m_rows;
    // Set by the first cell that contains "<#"; without one Run returns nothing.
    bool m_tagged = false;
    bool m_detailEmpty = false;
    TXRowMap m_map;
};

QString TXSheetFiller::raw(QXmlStreamReader& xml)
{
    // The reader stands just past the start tag, and XML allows no bare "<" inside a tag, so the
    // last one before that point opens this element. After the skip the offset lies past the end
    // tag, and the slice holds the element exactly as written.
    const qsizetype start = m_text.lastIndexOf(u'<', xml.characterOffset() - 1);
    xml.skipCurrentElement();
    return m_text.mid(start, xml.characterOffset() - start);
}

QList<TXAttr> attrsOf(const QXmlStreamReader& xml, const QStringList& Skip)
{
    QList<TXAttr> attrs;
    // The reader reports namespace declarations apart from the attributes. Left out, a prefix
    // declared on this element would be undefined in the output.
    for (const QXmlStreamNamespaceDeclaration& ns : xml.namespaceDeclarations())
        attrs.append({ns.prefix().isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + ns.prefix().toString(),
                      ns.namespaceUri().toString()});
    for (const QXmlStreamAttribute& a : xml.attributes()) {
        // Only names without a prefix are skipped; an attribute of another namespace that is also
        // called r or t stays.
        if (a.prefix().isEmpty() && Skip.contains(a.name()))
            continue;
        attrs.append({a.qualifiedName().toString(), a.value().toString()});
    }
    return attrs;
}

TXCell TXSheetFiller::parseCell(QXmlStreamReader& xml, int& lastCol)
{
    TXCell cell;
    const QXmlStreamAttributes attrs = xml.attributes();
    // A cell without r stands right after the one before it; lastCol starts at -1, so the first is
    // column A.
    int col = lastCol + 1;
    if (const QStringView r = attrs.value(QLatin1String("r")); !r.isEmpty()) {
        const QString ref = r.toString();
        auto parsed = ParseXlsRef(ref, 0);
        qsizetype letters = 0;
        while (letters < ref.size() && ref[letters].isLetter())
            ++letters;
        // ParseXlsRef lets a "$" pass, but a cell's own address has none: letters is then 0 and
        // the cell is refused.
        if (!parsed || letters == 0 || letters > 3)
            throw TXlsSheetError{QStringLiteral("неверная ссылка на ячейку ") + ref};
        col = 0;
        // Letters are digits from 1 to 26: "AB" gives 1 * 26 + 2 = 28, less one is column 27, the
        // reverse of XlsColumnName.
        for (qsizetype i = 0; i < letters; ++i)
            col = col * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        --col;
    }
    // Column 16383 is XFD, the last one of an .xlsx sheet.
    if (col < 0 || col > 16383)
        throw TXlsSheetError{QStringLiteral("столбец за пределами листа")};
    lastCol = col;
    cell.Col = col;
    cell.Type = attrs.value(QLatin1String("t")).toString();
    cell.Attrs = attrsOf(xml, {QStringLiteral("r"), QStringLiteral("t")});
    while (xml.readNextStartElement()) {
        const QStringView n = xml.name();
        if (n == u"f") {
            cell.HasFormula = true;
            cell.FAttrs = attrsOf(xml, {});
            // Keeps m_sharedCount above each group number seen, for writeCell to number the groups
            // of later copies. The bounds hold a negative or huge number from a damaged file
            // within range.
            if (const QStringView si = xml.attributes().value(QLatin1String("si")); !si.isEmpty())
                m_sharedCount = qMax(m_sharedCount, qBound(0, si.toInt(), 1 << 20) + 1);
            cell.FText = xml.readElementText();
        } else if (n == u"v") {
            cell.HasValue = true;
            cell.Value = xml.readElementText();
        } else if (n == u"is") {
            cell.HasInline = true;
            int phonetic = 0;
            // Joins the text of all runs, so a tag split between differently formatted runs is
            // found whole. Phonetic guides (rPh) are left out, as they are no part of the cell's
            // text. The loop ends on the closing "is", from where the outer loop goes on with the
            // next child.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"rPh")
                    ++phonetic;
                else if (xml.isEndElement() && xml.name() == u"rPh")
                    --phonetic;
                else if (xml.isStartElement() && xml.name() == u"t" && phonetic == 0)
                    cell.Inline += DecodeXlsText(xml.readElementText(QXmlStreamReader::IncludeChildElements));
                else if (xml.isEndElement() && xml.name() == u"is")
                    break;
            }
        } else {
            cell.Extra += raw(xml);
        }
    }
    return cell;
}

// Reads a row and binds its tags at once, so a wrong tag is reported before anything is written.
TXRow TXSheetFiller::parseRow(QXmlStreamReader& xml, int& lastRow)
{
    TXRow row;
    bool ok = true;
    const QStringView r = xml.attributes().value(QLatin1String("r"));
    row.R = r.isEmpty() ? lastRow + 1 : r.toInt(&ok);
    // Row numbers have to rise strictly: grouping the bands and finding a band's end in Run both
    // rely on that order. A row without r takes the number after the last one.
    if (!ok || row.R <= lastRow || row.R > 1048576)
        throw TXlsSheetError{QStringLiteral("неверный номер строки ") + r.toString()};
    lastRow = row.R;
    row.Attrs = attrsOf(xml, {QStringLiteral("r")});
    int lastCol = -1;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"c") {
            TXCell cell = parseCell(xml, lastCol);
            prepareCell(cell, row.R);
            if (!cell.Segs.empty()) {
                m_tagged = true;
                for (const TXSeg& s : cell.Segs)
                    row.Detail = row.Detail || s.Table == TXTable::Detail;
            }
            row.Cells.push_back(std::move(cell));
        } else {
            row.Extra += raw(xml);
        }
    }
    return row;
}

// Throws a plain Exception with the cell's address (row 5, column 2 gives "C5"), whereas damaged
// XML is reported as TXlsSheetError.
void TXSheetFiller::tagError(const QString& Text, int Row, int Col) const
{
    throw Exception(Text + QStringLiteral(" (ячейка ") + XlsColumnName(Col) + QString::number(Row) + u')');
}

// Splits a tagged text into its pieces and binds each tag.
void TXSheetFiller::prepareCell(TXCell& cell, int row)
{
    QString text;
    // Only shared and inline strings can hold tags; a cell of type "s" stores just an index into
    // the workbook's string table. An index outside the table is refused, tag or no tag.
    if (cell.Type == QLatin1String("s") && cell.HasValue) {
        bool ok = false;
        const qsizetype index = cell.Value.trimmed().toLongLong(&ok);
        if (!ok || index < 0 || size_t(index) >= m_context.Strings.size())
            throw TXlsSheetError{QStringLiteral("нет строки ") + cell.Value + QStringLiteral(" в таблице строк")};
        text = m_context.Strings[size_t(index)];
    } else if (cell.Type == QLatin1String("inlineStr")) {
        text = cell.Inline;
    }
    // Segs stays empty, which tells writeCell to write the cell's own content.
    if (!text.contains(QLatin1String("<#")))
        return;
    // A tag ends at its first ">" and cannot contain "<". A "<#" that is never closed matches
    // nothing and stays in the text as a literal.
    static const QRegularExpression tag(QStringLiteral("<#([^<>]*)>"));
    qsizetype at = 0;
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The text between two tags becomes a literal piece: "No. <#Num> of <#Day>" gives four
        // pieces, two literals and two tags.
        if (m.capturedStart() > at)
            cell.Segs.push_back({text.mid(at, m.capturedStart() - at)});
        at = m.capturedEnd();
        TXSeg seg{m.captured(0), true};
        const QString name = m.captured(1).trimmed();
        const qsizetype dot = name.indexOf(u'.');
        const QString table = dot < 0 ? QString() : name.left(dot).trimmed();
        // Only these two names before the dot mean a dataset. With another one the whole name, dot
        // included, is looked up among the report values.
        if (table.compare(QLatin1String("Dataset"), Qt::CaseInsensitive) == 0
            || table.compare(QLatin1String("SubDataSet"), Qt::CaseInsensitive) == 0) {
            const bool master = table.compare(QLatin1String("Dataset"), Qt::CaseInsensitive) == 0;
            seg.Table = master ? TXTable::Master : TXTable::Detail;
            TDataSet* ds = master ? m_context.Data.Master : m_context.Data.Detail;
            const QString tableName = master ? QStringLiteral("Dataset") : QStringLiteral("SubDataSet");
            if (!ds)
                tagError(QStringLiteral("В шаблоне Excel тег ") + seg.Text + QStringLiteral(", но набора данных ")
                             + tableName + QStringLiteral(" нет"), row, cell.Col);
            seg.Field = ds->FindField(name.mid(dot + 1).trimmed());
            if (!seg.Field)
                tagError(QStringLiteral("В шаблоне Excel тег ") + seg.Text + QStringLiteral(": в наборе данных ")
                             + tableName + QStringLiteral(" нет такого поля"), row, cell.Col);
        } else {
            // The keys were trimmed and put in upper case by TXlsFillContext, so the name must be
            // put in the same form here.
            const auto value = m_context.Values.constFind(name.toUpper());
            if (value == m_context.Values.cend())
                tagError(QStringLiteral("В шаблоне Excel тег ") + seg.Text + QStringLiteral(": нет такой переменной"),
                         row, cell.Col);
            seg.Value = *value;
        }
        // A report value is copied into its piece now, while a field is read only at writing, as
        // it changes with the record.
        cell.Segs.push_back(std::move(seg));
    }
    if (at < text.size())
        cell.Segs.push_back({text.mid(at)});
}

// Children of sheetData other than rows are skipped and do not reach the output.
void TXSheetFiller::parseRows(QXmlStreamReader& xml)
{
    int lastRow = 0;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"row")
            m_rows.push_back(parseRow(xml, lastRow));
        else
            xml.skipCurrentElement();
    }
}

// The value a piece has at this moment: fields are read from the dataset's current record, which
// Run sets for the detail before each copy. An invalid QVariant means empty.
QVariant TXSheetFiller::segValue(const TXSeg& seg) const
{
    if (!seg.IsTag)
        return seg.Text;
    if (seg.Table == TXTable::None)
        return seg.Value;
    if (seg.Table == TXTable::Detail && m_detailEmpty)
        return QVariant();
    // The dataset cannot be null here, since prepareCell refuses a tag without one. A closed or
    // empty dataset is asked before the field is, and gives an empty value.
    TDataSet* ds = seg.Table == TXTable::Master ? m_context.Data.Master : m_context.Data.Detail;
    if (!ds->Active() || ds->IsEmpty() || seg.Field->IsNull())
        return QVariant();
    return seg.Field->AsVariant();
}

// Writes one cell in the given output row. A tagged cell gets a value typed after its data; an
// untagged one keeps its content, with only the references of its formula moved. The attributes go
// out in both cases, so the style stays.
void TXSheetFiller::writeCell(QString& out, const TXCell& cell, int outRow, const TXBand* band, int copy)
{
    out += u'<' + element(QStringLiteral("c")) + QLatin1String(" r=\"") + XlsColumnName(cell.Col) + QString::number(outRow)
        + u'"';
    appendAttrs(out, cell.Attrs);
    const QString close = QLatin1String("</") + element(QStringLiteral("c")) + u'>';
    if (!cell.Segs.empty()) {
        QVariant value;
        QString text;
        // A tag alone in its cell keeps its type, so 12.5 goes out as a number that the cell's
        // format and formulas can use. With other text around it, everything is joined into one
        // string.
        if (cell.Segs.size() == 1) {
            value = segValue(cell.Segs.front());
        } else {
            for (const TXSeg& s : cell.Segs)
                text += variantText(segValue(s));
            value = text;
        }
        // Turned into a double before type is taken, so that money goes out as a number and not as
        // text.
        if (value.typeId() == qMetaTypeId<Currency>())
            value = value.value<Currency>().toDouble();
        const int type = value.typeId();
        const bool empty = !value.isValid() || value.isNull()
            || (type == QMetaType::QString && value.toString().isEmpty())
            || (type == QMetaType::QDate && !value.toDate().isValid())
            || (type == QMetaType::QDateTime && !value.toDateTime().isValid())
            || (type == QMetaType::QTime && !value.toTime().isValid());
        // An empty value leaves a styled cell without content, not a zero or an empty string.
        if (empty) {
            out += QLatin1String("/>");
            return;
        }
        if (type == QMetaType::Bool) {
            out += QLatin1String(" t=\"b\"><") + element(QStringLiteral("v")) + u'>' + (value.toBool() ? u'1' : u'0');
        } else if (type == QMetaType::QDate || type == QMetaType::QDateTime || type == QMetaType::QTime) {
            // Dates are stored as day numbers and a time as a fraction of a day: 12:00 is 43200000
            // / 86400000 = 0.5.
            double serial = type == QMetaType::QDate ? DateToDouble(value.toDate())
                : type == QMetaType::QTime ? value.toTime().msecsSinceStartOfDay() / 86400000.0
                                           : DateTimeToDouble(value.toDateTime());
            // Day numbers of the 1904 date system are 1462 lower than those of the 1900 one. A
            // bare time has no day to correct.
            if (m_context.Date1904 && type != QMetaType::QTime)
                serial -= 1462;
            out += QLatin1String("><") + element(QStringLiteral("v")) + u'>'
                + QString::number(serial, 'g', QLocale::FloatingPointShortest);
        } else if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
                   || type == QMetaType::ULongLong || type == QMetaType::Short || type == QMetaType::UShort) {
            out += QLatin1String("><") + element(QStringLiteral("v")) + u'>' + QString::number(value.toLongLong());
        } else if (type == QMetaType::Double || type == QMetaType::Float) {
            const double d = value.toDouble();
            // Infinity and NaN cannot be written as a cell's number, so the cell is left empty.
            if (!qIsFinite(d)) {
                out += QLatin1String("/>");
                return;
            }
            out += QLatin1String("><") + element(QStringLiteral("v")) + u'>'
                + QString::number(d, 'g', QLocale::FloatingPointShortest);
        } else {
            // The text is written into the cell itself, so the shared string table needs no new
            // entries. Without xml:space="preserve", leading and trailing blanks could be lost.
            out += QLatin1String(" t=\"inlineStr\"><") + element(QStringLiteral("is")) + QLatin1String("><") + element(QStringLiteral("t"))
                + QLatin1String(" xml:space=\"preserve\">");
            appendCellText(out, variantText(value));
            out += QLatin1String("</") + element(QStringLiteral("t")) + QLatin1String("></") + element(QStringLiteral("is"))
                + u'>' + cell.Extra + close;
            return;
        }
        out += QLatin1String("</") + element(QStringLiteral("v")) + u'>' + cell.Extra + close;
        return;
    }
    // A formula's cached result would be stale: the program recalculates it on opening.
    if (!cell.Type.isEmpty() && !cell.HasFormula)
        out += QLatin1String(" t=\"") + cell.Type + u'"';
    out += u'>';
    if (cell.HasFormula) {
        // Changed in a copy, because the same cell is written again for the next copy of the band.
        // If the highest group number is 1, m_sharedCount is 2, and group 1 becomes 1 + 2 * 2 = 5
        // in copy 2: no two copies share a number, and copy 0 keeps its own.
        QList<TXAttr> fattrs = cell.FAttrs;
        for (TXAttr& a : fattrs) {
            // A group of shared or array formulas inside a band is a group of each copy.
            if (a.Name == QLatin1String("ref"))
                a.Value = ShiftXlsAreas(a.Value, m_map, band, copy);
            else if (a.Name == QLatin1String("si") && band)
                a.Value = QString::number(a.Value.toInt() + copy * m_sharedCount);
        }
        out += u'<' + element(QStringLiteral("f"));
        appendAttrs(out, fattrs);
        out += u'>';
        // The reader unescaped the formula, so it is escaped again after its references are moved.
        appendEscaped(out, ShiftXlsFormula(cell.FText, m_map, m_sheetName, true, band, copy), false);
        out += QLatin1String("</") + element(QStringLiteral("f")) + u'>';
    } else if (cell.HasInline) {
        // Goes out as a single piece of text, without the formatting of its runs.
        out += u'<' + element(QStringLiteral("is")) + QLatin1String("><") + element(QStringLiteral("t")) + QLatin1String(" xml:space=\"preserve\">");
        appendCellText(out, cell.Inline);
        out += QLatin1String("</") + element(QStringLiteral("t")) + QLatin1String("></") + element(QStringLiteral("is")) + u'>';
    } else if (cell.HasValue) {
        // For type "s" this is the index into the string table, written back unchanged.
        out += u'<' + element(QStringLiteral("v")) + u'>';
        appendEscaped(out, cell.Value, false);
        out += QLatin1String("</") + element(QStringLiteral("v")) + u'>';
    }
    out += cell.Extra + close;
}

// Writes a template row under the number outRow, with its other attributes, such as the height,
// unchanged. Called once per copy for the rows of a band.
void TXSheetFiller::writeRow(QString& out, const TXRow& row, int outRow, const TXBand* band, int copy)
{
    out += u'<' + element(QStringLiteral("row")) + QLatin1String(" r=\"") + QString::number(outRow) + u'"';
    appendAttrs(out, row.Attrs);
    if (row.Cells.empty() && row.Extra.isEmpty()) {
        out += QLatin1String("/>");
        return;
    }
    out += u'>';
    for (const TXCell& cell : row.Cells)
        writeCell(out, cell, outRow, band, copy);
    out += row.Extra + QLatin1String("</") + element(QStringLiteral("row")) + u'>';
}

QByteArray TXSheetFiller::Run()
{
    QXmlStreamReader xml(m_text);
    qsizetype dataStart = -1, dataEnd = -1;
    // Reads on to the end of the document after sheetData, so that damage further down is found
    // too.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"sheetData" && dataStart < 0) {
            m_prefix = xml.prefix().toString();
            // dataStart is the "<" of the opening sheetData tag and dataEnd lies just past the
            // closing one. The text before and after is taken from m_text by these two offsets.
            dataStart = m_text.lastIndexOf(u'<', xml.characterOffset() - 1);
            parseRows(xml);
            dataEnd = xml.characterOffset();
        }
    }
    // The parsing loops simply stop at an XML error, so it is reported here for all of them,
    // before the rows read so far are used.
    if (xml.hasError())
        throw TXlsSheetError{xml.errorString()};
    // An empty result means that the sheet has no tags; no bands are made then, so its rows stay
    // where they are.
    if (!m_tagged || dataStart < 0)
        return QByteArray();

    // The detail's rows, and the bands of detail rows that they repeat.
    TDataSet* detail = m_context.Data.Detail;
    int records = 0;
    if (detail && detail->Active()) {
        // All records are fetched before counting, as the count decides how many copies are
        // written.
        detail->FetchAll();
        records = detail->RowCount();
    }
    // True also when the detail is absent or closed. Its rows are then still written once, with
    // their detail fields empty.
    m_detailEmpty = records == 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (!m_rows[i].Detail)
            continue;
        // Neighbouring detail rows form one band and repeat as a block: rows 5 and 6 come out as
        // 5, 6, 5, 6 and not 5, 5, 6, 6. A gap in the row numbers starts a new band.
        if (!m_map.Bands.empty() && m_map.Bands.back().Last == m_rows[i].R - 1 && m_rows[i - 1].Detail)
            m_map.Bands.back().Last = m_rows[i].R;
        else
            m_map.Bands.push_back({m_rows[i].R, m_rows[i].R, qMax(1, records)});
    }
    // The last template row, taken as a range end, gives the last output row: rows 5..6 in 3
    // copies end at 10. Checked before the output is built.
    const int lastRow = m_rows.empty() ? 0 : m_map.Map(m_rows.back().R, true);
    if (lastRow > 1048576)
        throw Exception(QStringLiteral("Отчет Excel не умещается на листе: нужно строк ") + QString::number(lastRow));

    QString out;
    out.reserve(m_text.size() + qsizetype(records) * 256);
    // The part before the rows holds areas too, such as the sheet's dimension, which have to grow
    // with them.
    out += ShiftXlsAreaAttributes(m_text.left(dataStart), m_map);
    out += u'<' + element(QStringLiteral("sheetData")) + u'>';
    for (size_t i = 0; i < m_rows.size();) {
        const TXBand* band = m_rows[i].Detail ? m_map.BandOf(m_rows[i].R) : nullptr;
        if (!band) {
            writeRow(out, m_rows[i], m_map.Map(m_rows[i].R), nullptr, 0);
            ++i;
            continue;
        }
        // Collects the band's rows, from i up to end, so that each copy writes all of them before
        // the next record's turn.
        size_t end = i;
        while (end < m_rows.size() && m_rows[end].R <= band->Last)
            ++end;
        for (int k = 0; k < band->Copies; ++k) {
            // Made anew in each turn for record k, so it has to exist before the rows are written
            // and ends with the turn. With no records there is none, and segValue does not touch
            // the detail.
            std::optional<TDataSet::TRowScope> scope;
            if (!m_detailEmpty)
                scope.emplace(detail, k);
            // The rows keep their order within a copy: in a band of rows 5..6, row 6 of copy 2
            // goes to 6 + 2 * 2 = 10.
            for (size_t j = i; j < end; ++j)
                writeRow(out, m_rows[j], m_map.Map(m_rows[j].R, false, true, band, k), band, k);
        }
        i = end;
    }
    out += QLatin1String("</") + element(QStringLiteral("sheetData")) + u'>';
    // Merged areas follow the rows in the sheet's XML, so they are repeated here, with the map
    // already complete.
    out += ShiftXlsTail(m_text.mid(dataEnd), m_map);
    return out.toUtf8();
}

} // namespace

// Undoes the workbook's escapes in a single pass: "_x000D_" becomes a carriage return, and
// "_x005F_x0041_" becomes "_x0041_" without being decoded further. Each code is one UTF-16 unit.
QString DecodeXlsText(const QString& Text)
{
    if (!Text.contains(QLatin1String("_x")))
        return Text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    return ReplaceXlsMatches(Text, escape, 0, [](const QRegularExpressionMatch& m) {
        return QString(QChar(char16_t(m.captured(1).toUShort(nullptr, 16))));
    });
}

TXlsFillContext::TXlsFillContext(const TXLSTemplateData& Data) : Data(Data)
{
    // insert replaces an earlier value, which makes the later of two equal names win. Blank names
    // are left out.
    for (const auto& [name, value] : Data.Values)
        if (!name.trimmed().isEmpty())
            Values.insert(name.trimmed().toUpper(), value);
}

TXlsFilledSheet FillXlsSheet(const QByteArray& Xml, const QString& SheetName, const TXlsFillContext& Context)
{
    TXSheetFiller filler(Xml, SheetName, Context);
    TXlsFilledSheet result;
    // Has to come before RowMap, because Run is what fills the map.
    result.Xml = filler.Run();
    result.Map = filler.RowMap();
    return result;
}
