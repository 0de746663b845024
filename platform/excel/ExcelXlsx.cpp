// The Office Open XML reader: the package's parts read straight from the zip through
// QXmlStreamReader, without unpacking them whole.
#include "core/Exception.h"
#include "platform/excel/ExcelNumberFormat.h"
#include "platform/excel/ExcelWorkbook_p.h"

#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>
#include <memory>
#include <zip.h>

namespace {

// One part of the package as a sequential device.
class TZipEntryDevice : public QIODevice
{
public:
    explicit TZipEntryDevice(zip_file_t* file) : m_file(file) { open(QIODevice::ReadOnly); }
    ~TZipEntryDevice() override
    {
        close();
        if (m_file)
            zip_fclose(m_file);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
        return n < 0 ? -1 : qint64(n);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file_t* m_file;
};

// "_x000D_" and the like of texts in the package.
QString DecodeEscapes(const QString& text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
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

// "BC12" to a 0-based column and row; false for anything else.
bool ParseRef(QStringView ref, int& col, int& row)
{
    qsizetype i = 0;
    int c = 0;
    while (i < ref.size() && ref[i].isLetter()) {
        const char16_t ch = ref[i].toUpper().unicode();
        if (ch < u'A' || ch > u'Z')
            return false;
        c = c * 26 + (ch - u'A' + 1);
        if (c > 1 << 20)
            return false;
        ++i;
    }
    if (i == 0)
        return false;
    int r = 0;
    const qsizetype digits = i;
    while (i < ref.size() && ref[i].isDigit()) {
        r = r * 10 + (ref[i].unicode() - u'0');
        if (r > 1 << 24)
            return false;
        ++i;
    }
    col = c - 1;
    row = i > digits ? r - 1 : -1;
    return i == ref.size();
}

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

struct TZipDiscard
{
    void operator()(zip_t* zip) const { zip_discard(zip); }
};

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
    QStringList m_sheetParts;
    std::shared_ptr<std::vector<QString>> m_shared = std::make_shared<std::vector<QString>>();
    std::vector<QString> m_xfFormats;   // number format code of each cell format
    bool m_date1904 = false;
};

std::unique_ptr<TZipEntryDevice> TXlsxImpl::OpenPart(const QString& name, bool required)
{
    const QByteArray n = name.toUtf8();
    zip_int64_t index = zip_name_locate(m_zip.get(), n.constData(), 0);
    if (index < 0)
        index = zip_name_locate(m_zip.get(), n.constData(), ZIP_FL_NOCASE);
    zip_file_t* f = index < 0 ? nullptr : zip_fopen_index(m_zip.get(), zip_uint64_t(index), 0);
    if (!f) {
        if (required)
            Damaged(m_fileName, name);
        return nullptr;
    }
    return std::make_unique<TZipEntryDevice>(f);
}

QHash<QString, QString> TXlsxImpl::ReadRels(const QString& part)
{
    QHash<QString, QString> rels;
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
                for (const auto& a : xml.attributes())
                    if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
                        id = a.value().toString();
                SheetNames << xml.attributes().value(QLatin1String("name")).toString();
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

void TXlsxImpl::ReadSharedStrings(const QString& part)
{
    auto dev = OpenPart(part, false);
    if (!dev)
        return;
    QXmlStreamReader xml(dev.get());
    QString current;
    bool inItem = false;
    int phonetic = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const auto name = xml.name();
            if (name == QLatin1String("sst")) {
                const int count = xml.attributes().value(QLatin1String("uniqueCount")).toInt();
                if (count > 0 && count < 50000000)
                    m_shared->reserve(size_t(count));
            } else if (name == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (name == QLatin1String("rPh")) {
                ++phonetic;
            } else if (name == QLatin1String("t") && inItem && phonetic == 0) {
                current += xml.readElementText();
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            const auto name = xml.name();
            if (name == QLatin1String("si")) {
                m_shared->push_back(DecodeEscapes(current));
                inItem = false;
            } else if (name == QLatin1String("rPh")) {
                --phonetic;
            }
            break;
        }
        default: break;
        }
    }
    if (xml.hasError())
        Damaged(m_fileName, part + QStringLiteral(": ") + xml.errorString());
}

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
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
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

void TXlsxImpl::ReadSheet(int index, TExcelSheet& sheet)
{
    TExcelSheetBuilder b(sheet, SheetNames[index], m_date1904, m_shared);
    std::vector<QString> formats = m_xfFormats;
    if (formats.empty())
        formats.push_back(QStringLiteral("General"));
    b.SetFormats(formats);
    const QString part = m_sheetParts[index];
    if (part.isEmpty())
        Damaged(m_fileName, SheetNames[index]);
    auto dev = OpenPart(part, true);
    QXmlStreamReader xml(dev.get());

    int row = -1;
    int col = -1;
    // The cell being read.
    int cRow = 0, cCol = 0, cFormat = 0;
    enum Type { tNumber, tShared, tInline, tStr, tBool, tError, tDate } cType = tNumber;
    bool inCell = false, hasValue = false;
    QString value;
    int depthInline = 0;

    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == QLatin1String("c")) {
                const QXmlStreamAttributes a = xml.attributes();
                int r = -1, c = -1;
                const QStringView ref = a.value(QLatin1String("r"));
                if (!ref.isEmpty() && ParseRef(ref, c, r)) {
                    cCol = c;
                    cRow = r >= 0 ? r : std::max(row, 0);
                } else {
                    cCol = col + 1;
                    cRow = std::max(row, 0);
                }
                col = cCol;
                const QStringView s = a.value(QLatin1String("s"));
                cFormat = s.isEmpty() ? 0 : s.toInt();
                const QStringView t = a.value(QLatin1String("t"));
                if (t.isEmpty() || t == QLatin1String("n"))
                    cType = tNumber;
                else if (t == QLatin1String("s"))
                    cType = tShared;
                else if (t == QLatin1String("inlineStr"))
                    cType = tInline;
                else if (t == QLatin1String("str"))
                    cType = tStr;
                else if (t == QLatin1String("b"))
                    cType = tBool;
                else if (t == QLatin1String("e"))
                    cType = tError;
                else if (t == QLatin1String("d"))
                    cType = tDate;
                else
                    cType = tNumber;
                inCell = true;
                hasValue = false;
                value.clear();
            } else if (name == QLatin1String("v") && inCell) {
                value = xml.readElementText();
                hasValue = true;
            } else if (name == QLatin1String("is") && inCell) {
                ++depthInline;
                hasValue = true;
            } else if (name == QLatin1String("rPh")) {
                xml.skipCurrentElement();
            } else if (name == QLatin1String("t") && depthInline > 0) {
                value += xml.readElementText();
            } else if (name == QLatin1String("f")) {
                xml.skipCurrentElement();
            } else if (name == QLatin1String("row")) {
                const QStringView r = xml.attributes().value(QLatin1String("r"));
                bool ok = false;
                const int n = r.isEmpty() ? 0 : r.toInt(&ok);
                row = ok && n > 0 ? n - 1 : row + 1;
                col = -1;
            } else if (name == QLatin1String("mergeCell")) {
                const QStringView ref = xml.attributes().value(QLatin1String("ref"));
                const qsizetype colon = ref.indexOf(u':');
                int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
                if (colon > 0 && ParseRef(ref.left(colon), c1, r1) && ParseRef(ref.mid(colon + 1), c2, r2) && r1 >= 0 && r2 >= r1 && c2 >= c1)
                    b.AddMerged(r1, c1, r2, c2);
            } else if (name == QLatin1String("dimension")) {
                const QStringView ref = xml.attributes().value(QLatin1String("ref"));
                const qsizetype colon = ref.indexOf(u':');
                int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
                if (colon > 0 && ParseRef(ref.left(colon), c1, r1) && ParseRef(ref.mid(colon + 1), c2, r2) && r2 >= r1 && c2 >= c1)
                    b.Reserve(qint64(r2 - r1 + 1) * (c2 - c1 + 1));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = xml.name();
            if (name == QLatin1String("is")) {
                --depthInline;
            } else if (name == QLatin1String("c") && inCell) {
                inCell = false;
                if (!hasValue) {
                    b.AddEmpty(cRow, cCol, cFormat);
                    continue;
                }
                switch (cType) {
                case tNumber: {
                    bool ok = false;
                    const double d = QStringView(value).trimmed().toDouble(&ok);
                    if (ok)
                        b.AddNumber(cRow, cCol, d, cFormat);
                    else if (value.isEmpty())
                        b.AddEmpty(cRow, cCol, cFormat);
                    else
                        b.AddText(cRow, cCol, value, cFormat);
                    break;
                }
                case tShared: {
                    bool ok = false;
                    const qint64 i = QStringView(value).trimmed().toLongLong(&ok);
                    if (ok)
                        b.AddShared(cRow, cCol, i, cFormat);
                    else
                        b.AddEmpty(cRow, cCol, cFormat);
                    break;
                }
                case tInline:
                case tStr: b.AddText(cRow, cCol, DecodeEscapes(value), cFormat); break;
                case tBool: b.AddBoolean(cRow, cCol, value.trimmed() == QLatin1String("1") || value.trimmed() == QLatin1String("true"), cFormat); break;
                case tError: b.AddText(cRow, cCol, value, cFormat, TExcelCellKind::Error); break;
                case tDate: {
                    QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODateWithMs);
                    if (!dt.isValid())
                        dt = QDateTime(QDate::fromString(value.trimmed(), Qt::ISODate), QTime(0, 0));
                    if (dt.isValid())
                        b.AddNumber(cRow, cCol, DateTimeNumberToExcelSerial(DateTimeToDouble(dt), m_date1904), cFormat);
                    else
                        b.AddText(cRow, cCol, value, cFormat);
                    break;
                }
                }
            }
        }
    }
    if (xml.hasError())
        Damaged(m_fileName, part + QStringLiteral(": ") + xml.errorString());
    b.Finish();
}

} // namespace

std::unique_ptr<TExcelWorkbook::TImpl> OpenXlsxWorkbook(const QString& fileName)
{
    return std::make_unique<TXlsxImpl>(fileName);
}
