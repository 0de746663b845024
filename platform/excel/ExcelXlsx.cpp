// The Office Open XML reader: the package's parts read straight from the zip, without unpacking
// them whole; the small parts through QXmlStreamReader, the sheets through a scanner of their bytes.
#include "core/Exception.h"
#include "platform/excel/ExcelNumberFormat.h"
#include "platform/excel/ExcelWorkbook_p.h"
#include "platform/excel/ExcelXmlScan.h"

#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>
#include <charconv>
#include <memory>
#include <zip.h>

namespace {

// One part of the package as a sequential device.
class TZipEntryDevice : public QIODevice
{
public:
    // Takes over the zip handle, which must not be null here: OpenPart makes a device only for an
    // entry it has opened. Opening in the constructor lets a reader start at once.
    explicit TZipEntryDevice(zip_file_t* file) : m_file(file) { open(QIODevice::ReadOnly); }
    ~TZipEntryDevice() override
    {
        // The device is closed before the entry under it goes. These devices are locals of the
        // reading methods, so they are gone before m_zip, which their entries belong to.
        close();
        if (m_file)
            zip_fclose(m_file);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
        // A failed read becomes -1, the error value of QIODevice, while 0 is the end of the entry.
        return n < 0 ? -1 : qint64(n);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file_t* m_file;
};

// "_x000D_" and the like of texts in the package.
QString DecodeEscapes(const QString& text)
{
    // Most texts have no escape, and they go back as they are, sharing the data of the argument.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape is seven characters, "_x", four hex digits and "_", so its last one stands at
        // i + 6. For "a_x0041_b" the match is at i = 1, the digits are "0041", an "A" is appended,
        // and i moves to 7 for the loop to step on to "b". Four characters that aren't hex leave
        // the underscore as plain text.
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const uint code = text.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// "BC12" to a 0-based column and row (row -1 when the reference has none); false for anything else.
bool ParseRef(std::string_view ref, int& col, int& row)
{
    // Letters count in base 26 without a zero, A being 1: in "BC12" B gives 2, C gives 2 * 26 + 3
    // = 55, so the column is 54, and the digits give row 11. The limits are tested after each
    // character, which keeps both products within an int however long the reference is.
    size_t i = 0;
    int c = 0;
    for (; i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z')); ++i) {
        // Clearing bit 0x20 turns a small letter into its capital, so "bc12" reads the same.
        c = c * 26 + ((ref[i] & ~0x20) - 'A' + 1);
        if (c > 1 << 20)
            return false;
    }
    if (i == 0)
        return false;
    int r = 0;
    const size_t digits = i;
    for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9'; ++i) {
        r = r * 10 + (ref[i] - '0');
        if (r > 1 << 24)
            return false;
    }
    col = c - 1;
    // A row written as 0 also comes out as -1, the same as no row. The results are already set
    // when trailing characters make the answer false, so a caller may use them only on true.
    row = i > digits ? r - 1 : -1;
    return i == ref.size();
}

// Needs a colon and ordered corners: "A1:C10" gives columns 0 to 2 and rows 0 to 9, while "A1"
// alone or "C10:A1" is refused. "A:C" passes with both rows -1, which a caller that needs rows has
// to test for.
bool ParseRange(std::string_view ref, int& c1, int& r1, int& c2, int& r2)
{
    const size_t colon = ref.find(':');
    return colon != std::string_view::npos && colon > 0 && ParseRef(ref.substr(0, colon), c1, r1)
        && ParseRef(ref.substr(colon + 1), c2, r2) && r2 >= r1 && c2 >= c1;
}

// Turns a relationship's target into a name within the zip, which has no leading slash. With base
// "xl", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml" and "../docs/a.xml" becomes
// "docs/a.xml"; a target starting with "/" ignores the base. A ".." above the root is dropped.
QString ResolveTarget(const QString& base, const QString& target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = base.split(u'/', Qt::SkipEmptyParts);
    for (const QString& p : target.split(u'/', Qt::SkipEmptyParts)) {
        if (p == QLatin1String(".."))
            !parts.isEmpty() ? parts.removeLast() : void();
        else if (p != QLatin1String("."))
            parts << p;
    }
    return parts.join(u'/');
}

// Closes the archive without writing anything back, which is what a package opened for reading
// needs.
struct TZipDiscard
{
    void operator()(zip_t* zip) const { zip_discard(zip); }
};

// The constructor reads what the sheets have in common: their names and parts, the shared texts,
// the formats and the date system. ReadSheet then scans one sheet's part on request, relying on
// those members being filled.
class TXlsxImpl : public TExcelWorkbook::TImpl
{
public:
    explicit TXlsxImpl(const QString& fileName) : m_fileName(fileName)
    {
        int err = 0;
        // Held by a member, so that a package refused below is closed too.
        m_zip.reset(zip_open(fileName.toLocal8Bit().constData(), ZIP_RDONLY, &err));
        if (!m_zip)
            Damaged(fileName, QStringLiteral("zip"));
        ReadPackage();
    }

    void ReadSheet(int index, TExcelSheet& sheet) override;

private:
    std::unique_ptr<TZipEntryDevice> OpenPart(const QString& name, bool required);
    QHash<QString, QString> ReadRels(const QString& part);
    void ReadPackage();
    void ReadSharedStrings(const QString& part);
    void ReadStyles(const QString& part);

    QString m_fileName;
    std::unique_ptr<zip_t, TZipDiscard> m_zip;
    // Runs parallel to SheetNames: the same index gives a sheet's name and its part. An entry is
    // empty when the sheet's relationship wasn't found.
    QStringList m_sheetParts;
    // One table for the whole workbook, handed to the builder of each sheet through the shared
    // pointer. Cells refer to it by position.
    std::shared_ptr<std::vector<QString>> m_shared = std::make_shared<std::vector<QString>>();
    std::vector<QString> m_xfFormats;   // number format code of each cell format
    bool m_date1904 = false;
};

std::unique_ptr<TZipEntryDevice> TXlsxImpl::OpenPart(const QString& name, bool required)
{
    const QByteArray n = name.toUtf8();
    // The exact name is tried first; part names of a package are equal regardless of case, so a
    // writer's different spelling is found by the second search.
    zip_int64_t index = zip_name_locate(m_zip.get(), n.constData(), 0);
    if (index < 0)
        index = zip_name_locate(m_zip.get(), n.constData(), ZIP_FL_NOCASE);
    zip_file_t* f = index < 0 ? nullptr : zip_fopen_index(m_zip.get(), zip_uint64_t(index), 0);
    if (!f) {
        // Callers that pass required use the result without testing it, so this call must not
        // return. With required false a null means the part is absent, and the caller goes on
        // without it.
        if (required)
            Damaged(m_fileName, name);
        return nullptr;
    }
    return std::make_unique<TZipEntryDevice>(f);
}

// Gives the targets of a part's relationships under two kinds of key: the Id, and "type:" with the
// last segment of the type, as in "type:styles". An Id names one target, but for a repeated type
// the last one read wins, so the type keys suit parts that occur once.
QHash<QString, QString> TXlsxImpl::ReadRels(const QString& part)
{
    QHash<QString, QString> rels;
    // The relationships of "xl/workbook.xml" are in "xl/_rels/workbook.xml.rels". An empty part
    // name stands for the package itself and gives "_rels/.rels".
    const qsizetype slash = part.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : part.left(slash);
    const QString relsName = (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/")
        + part.mid(slash + 1) + QStringLiteral(".rels");
    auto dev = OpenPart(relsName, false);
    if (!dev)
        return rels;
    QXmlStreamReader xml(dev.get());
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")) {
            const auto a = xml.attributes();
            const QString mode = a.value(QLatin1String("TargetMode")).toString();
            // An external target is an address outside the zip and can't be resolved to a part.
            if (mode.compare(QLatin1String("External"), Qt::CaseInsensitive) == 0)
                continue;
            rels.insert(a.value(QLatin1String("Id")).toString(),
                        ResolveTarget(folder, a.value(QLatin1String("Target")).toString()));
            rels.insert(QStringLiteral("type:") + a.value(QLatin1String("Type")).toString().section(u'/', -1),
                        ResolveTarget(folder, a.value(QLatin1String("Target")).toString()));
        }
    }
    return rels;
}

// The order matters: the package's relationships lead to the workbook, and the workbook's own
// relationships are needed before its sheets, since a sheet element holds just an id. The shared
// texts and the styles may be absent; the workbook part and at least one sheet may not.
void TXlsxImpl::ReadPackage()
{
    const auto root = ReadRels(QString());
    QString workbook = root.value(QStringLiteral("type:officeDocument"));
    if (workbook.isEmpty())
        workbook = QStringLiteral("xl/workbook.xml");
    const auto rels = ReadRels(workbook);
    {
        auto dev = OpenPart(workbook, true);
        QXmlStreamReader xml(dev.get());
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const auto name = xml.name();
            if (name == QLatin1String("sheet")) {
                QString id;
                // The relationship id is told from other attributes by having a namespace,
                // whatever prefix the document gave it, so the plain "sheetId" or an "id" without
                // a prefix isn't taken for it.
                for (const auto& a : xml.attributes())
                    if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
                        id = a.value().toString();
                SheetNames << xml.attributes().value(QLatin1String("name")).toString();
                // An unknown id adds an empty name instead of skipping the sheet, which keeps the
                // two lists in step; ReadSheet refuses such a sheet when it is asked for.
                m_sheetParts << rels.value(id);
            } else if (name == QLatin1String("workbookPr")) {
                const auto v = xml.attributes().value(QLatin1String("date1904"));
                m_date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (name == QLatin1String("workbookView")) {
                ActiveSheet = xml.attributes().value(QLatin1String("activeTab")).toInt();
            }
        }
        if (xml.hasError())
            Damaged(m_fileName, workbook + QStringLiteral(": ") + xml.errorString());
    }
    if (SheetNames.isEmpty())
        Damaged(m_fileName, QStringLiteral("нет ни одного листа"));
    const QString shared = rels.value(QStringLiteral("type:sharedStrings"));
    if (!shared.isEmpty())
        ReadSharedStrings(shared);
    const QString styles = rels.value(QStringLiteral("type:styles"));
    if (!styles.isEmpty())
        ReadStyles(styles);
}

// The shared texts are as large as a sheet: scanned as bytes too.
void TXlsxImpl::ReadSharedStrings(const QString& part)
{
    auto dev = OpenPart(part, false);
    if (!dev)
        return;
    TExcelXmlScan xml(dev.get());
    std::string current, attr;
    // inItem is true inside an "si", collecting inside a "t" of it. An item may hold several runs,
    // each with its own "t", and their texts are joined in current.
    bool inItem = false, collecting = false;
    int skipTo = -1;   // inside a phonetic run, down to this depth
    for (;;) {
        const TExcelXmlScan::TToken token = xml.Next();
        if (token == TExcelXmlScan::Eof)
            break;
        // While skipping, tokens are dropped until the end tag that brings the depth back to that
        // of the skipped element's parent. In sst, si, rPh the depth is 3 at the start of "rPh",
        // so skipTo is 2: the end of a "t" inside leaves 3 and doesn't match, the end of "rPh"
        // leaves 2 and does.
        if (skipTo >= 0) {
            if (token == TExcelXmlScan::End && xml.Depth() == skipTo)
                skipTo = -1;
            continue;
        }
        if (token == TExcelXmlScan::Text) {
            // One text can arrive in several pieces, split by a comment or a CDATA section, so the
            // pieces are appended.
            if (collecting && !xml.AppendText(current))
                Damaged(m_fileName, part + QStringLiteral(": неверная ссылка на символ"));
            continue;
        }
        const std::string_view name = xml.Name;
        if (token == TExcelXmlScan::End) {
            if (name == "t") {
                collecting = false;
            } else if (name == "si" && inItem) {
                // Escapes are decoded once the item is whole. Each item adds one entry, even an
                // empty one, since leaving it out would shift the indexes of the texts after it.
                m_shared->push_back(DecodeEscapes(QString::fromUtf8(current.data(), qsizetype(current.size()))));
                inItem = false;
            }
            continue;
        }
        if (name == "sst") {
            if (TExcelXmlScan::Attribute(xml.Attrs, "uniqueCount", attr)) {
                // The count is a hint for memory and nothing depends on its being right. The
                // bounds keep an absurd number from claiming memory, and a malformed one reads as
                // 0 and reserves nothing.
                const int count = QByteArrayView(attr.data(), qsizetype(attr.size())).toInt();
                if (count > 0 && count < 50000000)
                    m_shared->reserve(size_t(count));
            }
        } else if (name == "si") {
            current.clear();
            inItem = !xml.EmptyElement;
            // "<si/>" has no end tag to add its entry, so the entry is added here.
            if (xml.EmptyElement)
                m_shared->push_back(QString());
        } else if (name == "rPh") {
            if (!xml.EmptyElement)
                skipTo = xml.Depth() - 1;
        } else if (name == "t" && inItem) {
            collecting = !xml.EmptyElement;
        }
    }
    if (!xml.Error().isEmpty())
        Damaged(m_fileName, part + QStringLiteral(": ") + xml.Error());
}

// Fills m_xfFormats so that a cell's "s" attribute is an index into it. The custom codes are
// gathered on the way and looked up as soon as an "xf" is met, which works because the format has
// them ahead of "cellXfs".
void TXlsxImpl::ReadStyles(const QString& part)
{
    auto dev = OpenPart(part, false);
    if (!dev)
        return;
    QHash<int, QString> custom;
    QXmlStreamReader xml(dev.get());
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (name == QLatin1String("numFmt")) {
                const auto a = xml.attributes();
                custom.insert(a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
            } else if (name == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (name == QLatin1String("xf") && inCellXfs) {
                // "xf" elements also occur in "cellStyleXfs", ahead of these. Counting them would
                // shift the indexes that the cells use, hence the inCellXfs test.
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                // A code defined in the document wins over the built-in one of the same id. An
                // "xf" without numFmtId reads as id 0.
                m_xfFormats.push_back(custom.contains(id) ? custom.value(id) : ExcelBuiltInFormat(id));
                xml.skipCurrentElement();
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    if (xml.hasError())
        Damaged(m_fileName, part + QStringLiteral(": ") + xml.errorString());
}

// The sheet's XML is the bulk of a workbook: it is scanned as bytes, and a cell's value is decoded
// only into what the cell keeps (a number, a shared text's index, a text).
void TXlsxImpl::ReadSheet(int index, TExcelSheet& sheet)
{
    TExcelSheetBuilder b(sheet, SheetNames[index], m_date1904, m_shared);
    std::vector<QString> formats = m_xfFormats;
    // Without a styles part the cells still carry format 0, so there has to be an entry for it.
    if (formats.empty())
        formats.push_back(QStringLiteral("General"));
    b.SetFormats(formats);
    const QString part = m_sheetParts[index];
    if (part.isEmpty())
        Damaged(m_fileName, SheetNames[index]);
    auto dev = OpenPart(part, true);
    TExcelXmlScan xml(dev.get());
    const auto damaged = [&](const QString& why) { Damaged(m_fileName, part + QStringLiteral(": ") + why); };

    // The place of the last row and cell read, 0-based. Rows and cells may leave out their
    // references, and then follow on from these; -1 makes the first one land on 0.
    int row = -1;
    int col = -1;
    // The cell being read.
    int cRow = 0, cCol = 0, cFormat = 0;
    enum Type { tNumber, tShared, tInline, tStr, tBool, tError, tDate } cType = tNumber;
    // hasValue tells a cell with a "v" or "is" from one that has just a format. collecting lets
    // text through only inside "v" or an inline "t", so the line breaks between tags don't reach
    // the value.
    bool inCell = false, hasValue = false, collecting = false;
    std::string value, attr;
    int depthInline = 0;
    int skipTo = -1;   // inside an element skipped whole (a formula, a phonetic run) down to this depth
    const auto text = [&] { return QString::fromUtf8(value.data(), qsizetype(value.size())); };
    // A view into value, good until value changes. from_chars takes no leading blanks, and the
    // tests below that the whole text was used would fail on trailing ones.
    const auto trimmed = [&] {
        std::string_view v(value);
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\n' || v.front() == '\r'))
            v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\n' || v.back() == '\r'))
            v.remove_suffix(1);
        return v;
    };
    // Passes the finished cell to the builder. It runs at the end tag, when the type from the
    // attributes and the text from the children are both known, or at once for "<c/>".
    const auto endCell = [&] {
        inCell = false;
        // A cell without a value is still reported, since it may carry a format.
        if (!hasValue) {
            b.AddEmpty(cRow, cCol, cFormat);
            return;
        }
        switch (cType) {
        case tNumber: {
            std::string_view v = trimmed();
            // from_chars doesn't accept a plus sign, so "+1.5" is read as "1.5".
            if (v.starts_with('+'))
                v.remove_prefix(1);
            double d = 0;
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
            // The whole text has to be used up: "1.5x" stops at the "x", fails here and in the
            // second attempt, and is kept as text, so nothing in the cell is lost. An empty "v"
            // gives an empty cell.
            bool ok = ec == std::errc() && end == v.data() + v.size() && !v.empty();
            if (!ok && !v.empty())
                d = QString::fromUtf8(v.data(), qsizetype(v.size())).toDouble(&ok);
            if (ok)
                b.AddNumber(cRow, cCol, d, cFormat);
            else if (value.empty())
                b.AddEmpty(cRow, cCol, cFormat);
            else
                b.AddText(cRow, cCol, text(), cFormat);
            break;
        }
        case tShared: {
            const std::string_view v = trimmed();
            qint64 i = 0;
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), i);
            // An index that isn't a whole number can't name a text, and the cell becomes empty.
            // Showing the digits would pass an index off as the cell's content.
            if (ec == std::errc() && end == v.data() + v.size() && !v.empty())
                b.AddShared(cRow, cCol, i, cFormat);
            else
                b.AddEmpty(cRow, cCol, cFormat);
            break;
        }
        case tInline:
        // Escapes are decoded for the texts kept in the sheet itself; those of the shared table
        // were decoded when it was read.
        case tStr: b.AddText(cRow, cCol, DecodeEscapes(text()), cFormat); break;
        case tBool: b.AddBoolean(cRow, cCol, trimmed() == "1" || trimmed() == "true", cFormat); break;
        case tError: b.AddText(cRow, cCol, text(), cFormat, TExcelCellKind::Error); break;
        case tDate: {
            const QString t = text().trimmed();
            QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
            // A date without a time is taken as midnight.
            if (!dt.isValid())
                dt = QDateTime(QDate::fromString(t, Qt::ISODate), QTime(0, 0));
            if (dt.isValid())
                b.AddNumber(cRow, cCol, DateTimeNumberToExcelSerial(DateTimeToDouble(dt), m_date1904), cFormat);
            else
                b.AddText(cRow, cCol, text(), cFormat);
            break;
        }
        }
    };

    for (;;) {
        const TExcelXmlScan::TToken token = xml.Next();
        if (token == TExcelXmlScan::Eof)
            break;
        if (skipTo >= 0) {
            if (token == TExcelXmlScan::End && xml.Depth() == skipTo)
                skipTo = -1;
            continue;
        }
        if (token == TExcelXmlScan::Text) {
            if (collecting && !xml.AppendText(value))
                damaged(QStringLiteral("неверная ссылка на символ"));
            continue;
        }
        // The name is a view into the scanner's buffer and holds until the next call of Next;
        // attributes are copied to attr for the same reason.
        const std::string_view name = xml.Name;
        if (token == TExcelXmlScan::End) {
            if (name == "v" || name == "t")
                collecting = false;
            else if (name == "is")
                --depthInline;
            else if (name == "c" && inCell)
                endCell();
            continue;
        }
        // A start tag; one written "<a/>" ends at once.
        const bool empty = xml.EmptyElement;
        if (name == "c") {
            int r = -1, c = -1;
            // "C5" sets both coordinates, "C" takes the row from the current "row" element. With a
            // missing or malformed reference the cell stands right after the previous one: after
            // "C5" comes column 3. A cell ahead of any row goes to row 0.
            if (TExcelXmlScan::Attribute(xml.Attrs, "r", attr) && !attr.empty() && ParseRef(attr, c, r)) {
                cCol = c;
                cRow = r >= 0 ? r : std::max(row, 0);
            } else {
                cCol = col + 1;
                cRow = std::max(row, 0);
            }
            col = cCol;
            cFormat = 0;
            if (TExcelXmlScan::Attribute(xml.Attrs, "s", attr) && !attr.empty())
                cFormat = QByteArrayView(attr.data(), qsizetype(attr.size())).toInt();
            // A number is the default, both without a "t" attribute and for a type not listed
            // here.
            cType = tNumber;
            if (TExcelXmlScan::Attribute(xml.Attrs, "t", attr)) {
                if (attr == "s")
                    cType = tShared;
                else if (attr == "inlineStr")
                    cType = tInline;
                else if (attr == "str")
                    cType = tStr;
                else if (attr == "b")
                    cType = tBool;
                else if (attr == "e")
                    cType = tError;
                else if (attr == "d")
                    cType = tDate;
            }
            inCell = true;
            hasValue = false;
            collecting = false;
            value.clear();
            // "<c/>" brings no end tag, so without this call a formatted empty cell would be lost.
            if (empty)
                endCell();
        } else if (name == "v" && inCell) {
            value.clear();
            hasValue = true;
            collecting = !empty;
        } else if (name == "is" && inCell) {
            hasValue = true;
            // Counted just for an element that will have an end tag, which takes the count down
            // again. While it is above 0, a "t" belongs to the cell's inline text.
            if (!empty)
                ++depthInline;
        } else if (name == "rPh" || name == "f") {
            // Of a formula only the stored result in "v" is kept. An empty "<f/>" must not start a
            // skip: it isn't among the open elements, so the depth less one would be reached at
            // the end of the cell's parent or later cell tags would be swallowed with it.
            if (!empty)
                skipTo = xml.Depth() - 1;
        } else if (name == "t" && depthInline > 0) {
            collecting = !empty;
        } else if (name == "row") {
            int n = 0;
            bool ok = TExcelXmlScan::Attribute(xml.Attrs, "r", attr) && !attr.empty();
            if (ok) {
                const auto [end, ec] = std::from_chars(attr.data(), attr.data() + attr.size(), n);
                ok = ec == std::errc() && end == attr.data() + attr.size();
            }
            // Row "5" gives 4. Without a usable number, or with 0, the row follows the previous
            // one. Resetting col puts a first cell without a reference in column 0.
            row = ok && n > 0 ? n - 1 : row + 1;
            col = -1;
        } else if (name == "mergeCell") {
            int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
            // The test of r1 turns away ranges of whole columns, whose rows are -1; r2 isn't less
            // than r1, so it needs no test. The builder takes the row before the column, the
            // reverse of ParseRange.
            if (TExcelXmlScan::Attribute(xml.Attrs, "ref", attr) && ParseRange(attr, c1, r1, c2, r2) && r1 >= 0)
                b.AddMerged(r1, c1, r2, c2);
        } else if (name == "dimension") {
            int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
            if (TExcelXmlScan::Attribute(xml.Attrs, "ref", attr) && ParseRange(attr, c1, r1, c2, r2))
                b.Reserve(qint64(r2 - r1 + 1) * (c2 - c1 + 1));
        }
    }
    // The loop ends with Eof both at a proper end and at a failure, so the error has to be looked
    // at before the sheet is finished.
    if (!xml.Error().isEmpty())
        damaged(xml.Error());
    b.Finish();
}

} // namespace

// The package, shared texts and styles are read before this returns; the cells of a sheet are read
// when ReadSheet is called.
std::unique_ptr<TExcelWorkbook::TImpl> OpenXlsxWorkbook(const QString& fileName)
{
    return std::make_unique<TXlsxImpl>(fileName);
}
