/*
 * Fills an Excel template with report data and writes the result in the format the output name
 * calls for. The zip package is read first: FillXlsSheet works on each sheet part, and the changed
 * parts are kept in memory with the workbook parts that must follow moved rows. Only then is the
 * template copied beside the output, the parts replaced, and the copy renamed into place. Excel
 * 97-2003 files pass through an outside converter before or after the filling, using a temporary
 * folder.
 */
#include "reports/XLSTemplate.h"

#include "platform/excel/ExcelWorkbook.h"
#include "platform/excel/ExcelWriter.h"
#include "platform/excel/OfficeConvert.h"

#include "core/Exception.h"
#include "reports/XLSTemplateSheet_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cstdio>
#include <memory>
#include <zip.h>

namespace {

// A part of the package larger than this is refused (a zip bomb or no template).
constexpr zip_uint64_t MaxPartSize = 64u << 20;

// zip_discard closes an archive without writing, so an exception on the way leaves the file on
// disk as it was. After a successful zip_close the pointer must be released, or it would be freed
// twice.
struct TXlsZipDiscard
{
    void operator()(zip_t* zip) const { zip_discard(zip); }
};
using TXlsZip = std::unique_ptr<zip_t, TXlsZipDiscard>;

[[noreturn]] void damaged(const QString& FileName, const QString& Why)
{
    throw Exception(QStringLiteral("Шаблон Excel ") + FileName + QStringLiteral(" поврежден: ") + Why);
}

// The part's bytes; an empty array with Found false when the package has no such part.
QByteArray readPart(zip_t* zip, const QString& FileName, const QString& Name, bool* Found = nullptr)
{
    const QByteArray name = Name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    // A missing part is no error in itself; the caller decides through Found whether it can do
    // without.
    if (zip_stat(zip, name.constData(), ZIP_FL_ENC_GUESS, &st) != 0) {
        if (Found)
            *Found = false;
        return QByteArray();
    }
    if (Found)
        *Found = true;
    // The size must be known and within the limit before the buffer is allocated from it. The
    // limit is 64 shifted by 20 bits, 67108864 bytes.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > MaxPartSize)
        damaged(FileName, QStringLiteral("часть ") + Name + QStringLiteral(" слишком велика"));
    zip_file_t* f = zip_fopen(zip, name.constData(), 0);
    if (!f)
        damaged(FileName, QStringLiteral("часть ") + Name + QStringLiteral(" не читается"));
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t n = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    // A short read counts as damage too, since the rest of the buffer would be uninitialised.
    if (n < 0 || zip_uint64_t(n) != st.size)
        damaged(FileName, QStringLiteral("часть ") + Name + QStringLiteral(" не читается"));
    return data;
}

// The texts of the shared-string table (runs joined, phonetic runs left out).
std::vector<QString> readSharedStrings(const QByteArray& Xml, const QString& FileName)
{
    // Cells refer to shared strings by their position in this table, so each item is pushed, even
    // one with no text; skipping it would shift the strings after it.
    std::vector<QString> strings;
    QXmlStreamReader xml(Xml);
    QString current;
    int depthRph = 0;
    bool inItem = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView n = xml.name();
            if (n == u"si") {
                inItem = true;
                current.clear();
            } else if (n == u"rPh") {
                ++depthRph;
            } else if (n == u"t" && inItem && depthRph == 0) {
                // The text is appended, not assigned, because a formatted string comes in several
                // runs: "Ab" and "c" give "Abc". readElementText also consumes the element's end,
                // so the loop goes on behind it.
                current += DecodeXlsText(xml.readElementText(QXmlStreamReader::IncludeChildElements));
            }
        } else if (xml.isEndElement()) {
            const QStringView n = xml.name();
            if (n == u"si") {
                strings.push_back(current);
                inItem = false;
            } else if (n == u"rPh" && depthRph > 0) {
                --depthRph;
            }
        }
    }
    if (xml.hasError())
        damaged(FileName, QStringLiteral("таблица строк: ") + xml.errorString());
    return strings;
}

// The names of the sheets by their parts ("xl/worksheets/sheet1.xml").
QHash<QString, QString> sheetNames(const QByteArray& Workbook, const QByteArray& Rels)
{
    // Names are found in two steps: the relationships give the part for an id, then the workbook
    // gives the sheet's name for that id.
    QHash<QString, QString> targets; // relationship id -> part
    QXmlStreamReader rels(Rels);
    while (!rels.atEnd()) {
        rels.readNext();
        if (rels.isStartElement() && rels.name() == u"Relationship") {
            // Targets are relative to "xl/" unless they start with a slash:
            // "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" both give
            // "xl/worksheets/sheet1.xml".
            const QString target = rels.attributes().value(QLatin1String("Target")).toString();
            targets.insert(rels.attributes().value(QLatin1String("Id")).toString(),
                           target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target);
        }
    }
    QHash<QString, QString> names;
    QXmlStreamReader book(Workbook);
    while (!book.atEnd()) {
        book.readNext();
        if (!book.isStartElement() || book.name() != u"sheet")
            continue;
        for (const QXmlStreamAttribute& a : book.attributes()) {
            // The relationship id is told by its local name and by having a namespace, so the
            // prefix the file uses for it does not matter.
            if (a.name() == u"id" && !a.namespaceUri().isEmpty())
                names.insert(QDir::cleanPath(targets.value(a.value().toString())),
                             book.attributes().value(QLatin1String("name")).toString());
        }
    }
    return names;
}

QString xmlUnescape(QString Text)
{
    // The ampersand is decoded last. Done first, "&amp;lt;" would become "&lt;" and then "<",
    // though it stands for the text "&lt;".
    return Text.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&apos;"), QLatin1String("'"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

QString xmlEscape(QString Text)
{
    // The ampersand is escaped first, or those of the newly made entities would be escaped again.
    // Quotes can stay, as the result is used as element text and not in an attribute.
    return Text.replace(u'&', QLatin1String("&amp;")).replace(u'<', QLatin1String("&lt;")).replace(u'>', QLatin1String("&gt;"));
}

// The workbook's defined names (print areas, titles ...) follow the rows of the filled sheets.
QByteArray withNamesMoved(const QByteArray& Xml, const std::vector<std::pair<QString, TXRowMap>>& Sheets)
{
    // The groups are the opening tag, the formula and the start of the closing tag; only the
    // second is replaced. The namespace prefix is optional.
    static const QRegularExpression definedName(QStringLiteral("(<(?:\\w+:)?definedName\\b[^>]*>)([^<]*)(</)"));
    return ReplaceXlsMatches(QString::fromUtf8(Xml), definedName, 2, [&](const QRegularExpressionMatch& m) {
               // The formula is shifted as plain text and escaped again afterwards. One name may
               // refer to several sheets, so the map of each moved sheet is applied in turn to the
               // result so far.
               QString formula = xmlUnescape(m.captured(2));
               for (const auto& [name, map] : Sheets)
                   formula = ShiftXlsFormula(formula, map, name, false);
               return xmlEscape(formula);
           })
        .toUtf8();
}

// workbook.xml with the formulas recalculated when the file is opened.
QByteArray withFullCalcOnLoad(const QByteArray& Xml)
{
    QString text = QString::fromUtf8(Xml);
    static const QRegularExpression calc(QStringLiteral("<(?:\\w+:)?calcPr\\b([^>]*)>"));
    if (const QRegularExpressionMatch m = calc.match(text); m.hasMatch()) {
        // The attribute is put before the existing ones. If it is already there, with whatever
        // value, the text is left unchanged.
        if (!m.captured(1).contains(QLatin1String("fullCalcOnLoad")))
            text.insert(m.capturedStart(1), QLatin1String(" fullCalcOnLoad=\"1\""));
        return text.toUtf8();
    }
    // calcPr stands before these in the workbook's element order.
    static const QRegularExpression next(QStringLiteral(
        "<((?:\\w+:)?)(?:oleSize|customWorkbookViews|pivotCaches|smartTagPr|smartTagTypes|webPublishing|"
        "fileRecoveryPr|webPublishObjects|extLst)\\b|</((?:\\w+:)?)workbook>"));
    // Only one of the two groups can have matched, so joining them gives the prefix of the element
    // found, and the new element gets the same one. With none of the followers present, it goes
    // just before the workbook's closing tag.
    if (const QRegularExpressionMatch m = next.match(text); m.hasMatch())
        text.insert(m.capturedStart(), u'<' + m.captured(1) + m.captured(2) + QLatin1String("calcPr fullCalcOnLoad=\"1\"/>"));
    return text.toUtf8();
}

// The calculation chain names cells by place; once rows move it would be wrong, so it goes.
QByteArray withoutCalcChain(const QByteArray& Xml, const char* Pattern)
{
    // The pattern takes out the entry that names the part; the part itself is deleted from the
    // archive separately.
    QString text = QString::fromUtf8(Xml);
    text.remove(QRegularExpression(QString::fromLatin1(Pattern)));
    return text.toUtf8();
}

} // namespace

void CheckXLSTemplateFile(const QString& FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Файл ") + FileName + QStringLiteral(" не найден."));
    // The format is judged by the first bytes, not by the extension, so an .xlsx workbook under an
    // .xls name is accepted.
    const QByteArray head = f.read(8);
    if (head == QByteArray::fromHex("d0cf11e0a1b11ae1")) {
        // The old format is accepted only when an office program is found, because it has to be
        // converted before it can be filled.
        if (OfficeProgram().isEmpty())
            throw Exception(QStringLiteral("Шаблон ") + FileName
                            + QStringLiteral(" сохранен в формате Excel 97-2003 (BIFF8): для него нужен LibreOffice "
                                             "(пакет libreoffice-calc), или сохраните шаблон как книгу Excel (.xlsx) "
                                             "под тем же именем"));
        return;
    }
    // An .xlsx workbook is a zip archive and begins with this entry header. An empty or very short
    // file fails here too.
    if (!head.startsWith("PK\x03\x04"))
        throw Exception(QStringLiteral("Файл ") + FileName + QStringLiteral(" не является книгой Excel (.xlsx)"));
}

namespace {

void fillXlsxTemplate(const QString& TemplateFile, const QString& OutputFile, const TXLSTemplateData& Data)
{
    // The file may be a fresh result of the converter and not the template checked by the caller,
    // so it is checked here as well.
    CheckXLSTemplateFile(TemplateFile);
    TXlsFillContext context(Data);
    // These byte arrays are declared outside both archive blocks because the second one writes
    // straight from their memory when it closes.
    std::vector<std::pair<QString, QByteArray>> replaced;
    std::vector<std::pair<QString, TXRowMap>> moved; // sheets whose rows moved, by name
    bool chain = false;
    {
        int err = 0;
        TXlsZip zip(zip_open(QFile::encodeName(TemplateFile).constData(), ZIP_RDONLY, &err));
        if (!zip)
            damaged(TemplateFile, QStringLiteral("не открывается как архив zip"));
        bool found = false;
        const QByteArray workbook = readPart(zip.get(), TemplateFile, QStringLiteral("xl/workbook.xml"), &found);
        if (!found)
            damaged(TemplateFile, QStringLiteral("нет части xl/workbook.xml"));
        // The workbook's date system and shared strings must be in the context before the first
        // sheet is filled.
        context.Date1904 = QRegularExpression(QStringLiteral("date1904=\"(1|true)\"")).match(QString::fromUtf8(workbook)).hasMatch();
        const QHash<QString, QString> names =
            sheetNames(workbook, readPart(zip.get(), TemplateFile, QStringLiteral("xl/_rels/workbook.xml.rels")));
        context.Strings = readSharedStrings(readPart(zip.get(), TemplateFile, QStringLiteral("xl/sharedStrings.xml")),
                                            TemplateFile);
        static const QRegularExpression sheetPart(QStringLiteral("^xl/worksheets/[^/]+\\.xml$"));
        const zip_int64_t entries = zip_get_num_entries(zip.get(), 0);
        for (zip_int64_t i = 0; i < entries; ++i) {
            const char* raw = zip_get_name(zip.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
            if (!raw)
                continue;
            const QString name = QString::fromUtf8(raw);
            // The chain is only noted here. It is dropped later, and only if some sheet was
            // changed.
            if (name == QLatin1String("xl/calcChain.xml"))
                chain = true;
            if (!sheetPart.match(name).hasMatch())
                continue;
            const QByteArray sheet = readPart(zip.get(), TemplateFile, name);
            TXlsFilledSheet filled;
            try {
                // The sheet's name goes along with its bytes; an error in the sheet is reported
                // with the part's name so that the user can find it.
                filled = FillXlsSheet(sheet, names.value(name), context);
            } catch (const TXlsSheetError& e) {
                damaged(TemplateFile, QStringLiteral("лист ") + name + QStringLiteral(": ") + e.Message);
            }
            // A null result means there is nothing to replace, and the sheet stays as the template
            // has it.
            if (filled.Xml.isNull())
                continue;
            replaced.emplace_back(name, filled.Xml);
            // A sheet can be changed without rows moving. Only those with bands in their map
            // affect the defined names.
            if (!filled.Map.Bands.empty())
                moved.emplace_back(names.value(name), filled.Map);
        }
        // With no sheet changed, nothing is replaced and the output is a plain copy of the
        // template.
        if (!replaced.empty()) {
            // The names are moved first and the recalculation flag is added to that result, so the
            // part is written once with both changes.
            replaced.emplace_back(QStringLiteral("xl/workbook.xml"), withFullCalcOnLoad(withNamesMoved(workbook, moved)));
            if (chain) {
                // The content types and the relationships both mention the chain. Both entries
                // must go with it, or the package would refer to a part it no longer has.
                replaced.emplace_back(
                    QStringLiteral("[Content_Types].xml"),
                    withoutCalcChain(readPart(zip.get(), TemplateFile, QStringLiteral("[Content_Types].xml")),
                                     "<Override[^>]*calcChain\\.xml\"[^>]*/>"));
                replaced.emplace_back(
                    QStringLiteral("xl/_rels/workbook.xml.rels"),
                    withoutCalcChain(readPart(zip.get(), TemplateFile, QStringLiteral("xl/_rels/workbook.xml.rels")),
                                     "<Relationship[^>]*calcChain\\.xml\"[^>]*/>"));
            }
        }
    }

    // The new package beside the output, under its own name until it is complete.
    const QFileInfo out(OutputFile);
    // For "Sales.xlsx" the working file is ".Sales.xlsx.part" in the same folder, so that the
    // final rename stays within one file system.
    const QString work = out.absolutePath() + QStringLiteral("/.") + out.fileName() + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a leftover of an interrupted run has to go first.
    QFile::remove(work);
    if (!QFile::copy(TemplateFile, work))
        throw Exception(QStringLiteral("Не удалось создать файл ") + OutputFile);
    // The copy takes over the template's permissions. A read-only template would otherwise give a
    // report that cannot be rewritten.
    QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    try {
        int err = 0;
        TXlsZip zip(zip_open(QFile::encodeName(work).constData(), 0, &err));
        if (!zip)
            damaged(TemplateFile, QStringLiteral("не открывается как архив zip"));
        for (const auto& [name, bytes] : replaced) {
            // The last argument, 0, leaves the memory with us: libzip neither copies nor frees it,
            // so the bytes must stay unchanged until zip_close.
            zip_source_t* source = zip_source_buffer(zip.get(), bytes.constData(), zip_uint64_t(bytes.size()), 0);
            // On success the archive takes over the source; on failure it is still ours to free.
            // Overwriting replaces the entry of the same name where there is one.
            if (!source || zip_file_add(zip.get(), name.toUtf8().constData(), source,
                                        ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
                if (source)
                    zip_source_free(source);
                throw Exception(QStringLiteral("Не удалось записать файл ") + OutputFile + QStringLiteral(": ")
                                + QString::fromUtf8(zip_strerror(zip.get())));
            }
        }
        if (chain && !replaced.empty()) {
            // The index is looked up now, in the copy being changed, and not kept from the reading
            // pass.
            const zip_int64_t index = zip_name_locate(zip.get(), "xl/calcChain.xml", 0);
            if (index >= 0)
                zip_delete(zip.get(), zip_uint64_t(index));
        }
        // The changes are written to disk only here. On success zip_close frees the archive, hence
        // the release; on failure the archive stays open and the deleter discards it.
        if (zip_close(zip.get()) != 0)
            throw Exception(QStringLiteral("Не удалось записать файл ") + OutputFile + QStringLiteral(": ")
                            + QString::fromUtf8(zip_strerror(zip.get())));
        (void)zip.release();
        // Replaces a file of that name in one step.
        if (std::rename(QFile::encodeName(work).constData(), QFile::encodeName(OutputFile).constData()) != 0)
            throw Exception(QStringLiteral("Не удалось записать файл ") + OutputFile);
    } catch (...) {
        // The archive is already discarded when this runs, as it was local to the try block.
        // OutputFile is not touched before the rename, so an earlier report of that name survives
        // a failure.
        QFile::remove(work);
        throw;
    }
}

} // namespace

namespace {

// Converts a filled workbook of today's format into Excel 97-2003 and puts it in OutputFile's place
// in one step.
void writeAsBiff(const QString& Filled, const QString& OutputFile, const QTemporaryDir& Work)
{
    const QString need = QStringLiteral("Для записи отчета в формате Excel 97-2003 (.xls)");
    const QString xls = OfficeConvert(Filled, QStringLiteral("xls:MS Excel 97"), Work.filePath(QStringLiteral("out")), need);
    const QFileInfo out(OutputFile);
    // The converted file lies in the temporary folder, perhaps on another file system where a
    // rename would fail. It is copied beside the output first and renamed from there.
    const QString part = out.absolutePath() + QStringLiteral("/.") + out.fileName() + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(xls, part)
        || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(OutputFile).constData()) != 0) {
        QFile::remove(part);
        throw Exception(QStringLiteral("Не удалось записать файл ") + OutputFile);
    }
}

} // namespace

// Chooses among four routes by the formats of template and output. Two .xlsx files are filled
// directly; an old template is converted first, an old output last, and when both are old the
// filling happens between two conversions.
void FillXLSTemplate(const QString& TemplateFile, const QString& OutputFile, const TXLSTemplateData& Data)
{
    CheckXLSTemplateFile(TemplateFile);
    const bool biffTemplate = IsBiffWorkbookFile(TemplateFile);
    // The report's name chooses its format; a name that chooses none keeps the template's.
    const TSpreadsheetFormat byName = SpreadsheetFormatOfName(OutputFile);
    // An .xls name gives the old format and an .xlsx name the new one, whatever the template is. A
    // name that settles neither gives the old format only if the template has it.
    const bool biffOutput = byName == TSpreadsheetFormat::Xls || (byName != TSpreadsheetFormat::Xlsx && biffTemplate);
    if (!biffTemplate && !biffOutput) {
        fillXlsxTemplate(TemplateFile, OutputFile, Data);
        return;
    }
    // Holds the intermediate files and is deleted with them when the function ends, by return or
    // by exception.
    QTemporaryDir work;
    if (!work.isValid())
        throw Exception(QStringLiteral("Не удалось создать временную папку"));
    QString xlsx = TemplateFile;
    if (biffTemplate) {
        // Our reader must read it first: LibreOffice takes what it cannot read for text.
        try {
            // The workbook is opened only to see whether it can be read; its content is not used.
            TExcelWorkbook book;
            book.Open(TemplateFile);
        } catch (const Exception& e) {
            throw Exception(QStringLiteral("Шаблон ") + TemplateFile
                            + QStringLiteral(" сохранен в формате Excel 97-2003 (BIFF8) и не читается: ") + e.message());
        }
        xlsx = OfficeConvert(TemplateFile, QStringLiteral("xlsx:Calc MS Excel 2007 XML"), work.filePath(QStringLiteral("template")),
                             QStringLiteral("Для шаблонов Excel 97-2003 (.xls)"));
    }
    if (!biffOutput) {
        fillXlsxTemplate(xlsx, OutputFile, Data);
        return;
    }
    // The filled workbook is only a step here, so it stays in the temporary folder and the output
    // appears after the conversion has succeeded.
    const QString filled = work.filePath(QStringLiteral("filled.xlsx"));
    fillXlsxTemplate(xlsx, filled, Data);
    writeAsBiff(filled, OutputFile, work);
}
