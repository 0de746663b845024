/*
 * Writes prepared report pages to a file by looking up an extension in one table of writers. The
 * list of formats, the support check and the export itself read that table, so an entry added
 * there reaches all three. Ext picks the writer, not the file's name, though workbooks also look
 * at the name's suffix. The qrexport helpers at the end are shared by the writers: error
 * reporting, saving a file whole, packing a zip in memory and escaping XML text.
 */
#include "platform/report/QRExport.h"

#include "platform/excel/ExcelWriter.h"
#include "platform/report/QRExport_p.h"

#include <QFileInfo>
#include <QSaveFile>
#include <functional>
#include <zip.h>

namespace {

QString NormalExt(QString Ext)
{
    // One leading dot goes: ".pdf" gives "PDF", but "..pdf" gives ".PDF", which matches no key.
    if (Ext.startsWith(QLatin1Char('.')))
        Ext.remove(0, 1);
    return Ext.toUpper();
}

using TQRWriter = std::function<bool(const TQRPreparedPages&, const QString&, QString*)>;

const QList<QPair<QString, TQRWriter>>& Writers()
{
    using namespace qrexport;
    // The inner lambda keeps the bare pointer, so format has to outlive the table; the string
    // literals passed below do.
    auto images = [](const char* format) {
        return [format](const TQRPreparedPages& p, const QString& f, QString* e) {
            return WritePageImages(p, f, format, e);
        };
    };
    auto pdf = [](const TQRPreparedPages& p, const QString& f, QString* e) { return p.ExportToPDF(f, e); };
    // Workbooks in the format that the file's name chooses (SpreadsheetFormatOfName), else the
    // export's key: "r.xlsx" reached by its first three letters is still an .xlsx.
    auto book = [](const char* format) {
        return [format](const TQRPreparedPages& p, const QString& f, QString* e) {
            const bool named = SpreadsheetFormatOfName(QFileInfo(f).suffix()) != TSpreadsheetFormat::Unknown;
            return WriteWorkbook(p, f, named ? QFileInfo(f).suffix() : QString::fromLatin1(format), e);
        };
    };
    // Built once, on the first call. Keys must be upper case without a dot, as NormalExt returns
    // them, or they never match. QRExportFormats lists them in this order.
    static const QList<QPair<QString, TQRWriter>> writers = {
        {QStringLiteral("PDF"), pdf},
        {QStringLiteral("PS"), WritePostScript},
        {QStringLiteral("PNG"), images("PNG")},
        {QStringLiteral("BMP"), images("BMP")},
        {QStringLiteral("JPG"), images("JPEG")},
        {QStringLiteral("JPEG"), images("JPEG")},
        {QStringLiteral("TIF"), WriteTiff},
        {QStringLiteral("TIFF"), WriteTiff},
        {QStringLiteral("GIF"), WriteGif},
        {QStringLiteral("SVG"), WriteSvg},
        {QStringLiteral("EMF"), WriteEmf},
        {QStringLiteral("TXT"), WriteTxt},
        {QStringLiteral("CSV"), WriteCsv},
        {QStringLiteral("HTM"), WriteHtml},
        {QStringLiteral("HTML"), WriteHtml},
        {QStringLiteral("XML"), WriteXmlSheet},
        {QStringLiteral("RTF"), WriteRtf},
        {QStringLiteral("ODT"), WriteOdt},
        {QStringLiteral("ODF"), WriteOdt},
        {QStringLiteral("ODS"), WriteOds},
        {QStringLiteral("DOC"), WriteDocx},
        {QStringLiteral("DOCX"), WriteDocx},
        {QStringLiteral("XLS"), book("XLS")},
        {QStringLiteral("XLSX"), book("XLSX")},
        {QStringLiteral("BIFF"), book("BIFF")},
        {QStringLiteral("DBF"), WriteDbf},
        {QStringLiteral("ZPL"), WriteZpl},
        {QStringLiteral("PPT"), WritePptx},
        {QStringLiteral("PPTX"), WritePptx},
    };
    return writers;
}

} // namespace

QStringList QRExportFormats()
{
    QStringList formats;
    for (const auto& w : Writers())
        formats << w.first;
    return formats;
}

bool QRExportSupported(const QString& Ext)
{
    return QRExportFormats().contains(NormalExt(Ext));
}

bool ExportPreparedPages(const TQRPreparedPages& Pages, const QString& FileName, const QString& Ext, QString* Error)
{
    const QString ext = NormalExt(Ext);
    for (const auto& w : Writers())
        if (w.first == ext)
            return w.second(Pages, FileName, Error);
    return qrexport::Fail(Error, QStringLiteral("Нет записи отчета в формате %1").arg(ext));
}

// The number is Index + 1 and goes before the last suffix: for "out.png", index 0 gives "out.png"
// and index 1 "out_2.png". Without a suffix, "out" becomes "out_2".
QString QRExportPageFileName(const QString& FileName, int Index)
{
    if (Index <= 0)
        return FileName;
    const QFileInfo info(FileName);
    const QString suffix = info.suffix();
    QString base = FileName;
    if (!suffix.isEmpty())
        base.chop(suffix.size() + 1);
    return base + QStringLiteral("_%1").arg(Index + 1) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

namespace qrexport {

// The result is false in every case, so a caller can set the message and return in one statement;
// Error may be null.
bool Fail(QString* Error, const QString& Message)
{
    if (Error)
        *Error = Message;
    return false;
}

bool WriteWholeFile(const QString& FileName, const QByteArray& Data, QString* Error)
{
    QSaveFile file(FileName);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // before that leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(Data) != Data.size() || !file.commit())
        return Fail(Error, QStringLiteral("Не могу записать файл %1: %2").arg(FileName, file.errorString()));
    return true;
}

bool WriteZip(const QString& FileName, const std::vector<std::pair<QString, QByteArray>>& Entries, QString* Error,
              bool FirstStored)
{
    // Built in memory, then written whole.
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &err) : nullptr;
    if (!archive) {
        if (buffer)
            zip_source_free(buffer);
        zip_error_fini(&err);
        return Fail(Error, QStringLiteral("Не могу создать архив %1").arg(FileName));
    }
    // The archive takes over one reference to the buffer and drops it in zip_close or zip_discard.
    // This extra one keeps the buffer readable after the close, and each path below frees it once.
    zip_source_keep(buffer);
    bool ok = true;
    for (size_t i = 0; i < Entries.size() && ok; ++i) {
        const QByteArray& data = Entries[i].second;
        // The final 0 leaves the bytes owned by Entries. libzip reads them in zip_close, so they
        // must stay in place until then.
        zip_source_t* src = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = src ? zip_file_add(archive, Entries[i].first.toUtf8().constData(), src,
                                                     ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
                                      : -1;
        if (index < 0) {
            // A source that was not added still belongs to this function; an added one belongs to
            // the archive.
            if (src)
                zip_source_free(src);
            ok = false;
        } else if (i == 0 && FirstStored) {
            // An OpenDocument package needs this for its mimetype entry, which must come first and
            // uncompressed.
            ok = zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) == 0;
        }
    }
    if (!ok || zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(buffer);
        zip_error_fini(&err);
        return Fail(Error, QStringLiteral("Не могу создать архив %1").arg(FileName));
    }
    QByteArray bytes;
    if (zip_source_open(buffer) == 0) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_stat(buffer, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
            bytes.resize(qsizetype(st.size));
            // A short read empties the bytes, so it ends in the same failure as a buffer that did
            // not open or has no known size.
            if (zip_source_read(buffer, bytes.data(), st.size) != zip_int64_t(st.size))
                bytes.clear();
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&err);
    if (bytes.isEmpty())
        return Fail(Error, QStringLiteral("Не могу создать архив %1").arg(FileName));
    return WriteWholeFile(FileName, bytes, Error);
}

QString XmlText(const QString& Text)
{
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text) {
        const ushort u = c.unicode();
        // XML 1.0 cannot hold these control characters even escaped, so they are dropped; tab, LF
        // and CR stay.
        if (u < 0x20 && u != 0x9 && u != 0xA && u != 0xD)
            continue;
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        switch (u) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace qrexport
