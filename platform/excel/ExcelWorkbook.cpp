/*
 * Opens a workbook by looking at its first bytes, keeps the reader chosen for it, and serves the
 * sheets one at a time. Open fetches only the sheet names; Sheet has the reader fill a TExcelSheet
 * when it is first asked for and keeps the result. A reader fills a sheet through
 * TExcelSheetBuilder: the constructor first, then the formats, then the cells, and Finish last.
 * Finish packs the cells into one array ordered by row and column, with a span for each row, and
 * every lookup in TExcelSheet relies on that order.
 */
#include "platform/excel/ExcelWorkbook.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "platform/excel/ExcelNumberFormat.h"
#include "platform/excel/ExcelWorkbook_p.h"
#include "platform/excel/OfficeConvert.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <numeric>

// ---- Sheet

namespace {
// Text returns a reference, so its fallback has to be an object that outlives the call.
const QString& EmptyText()
{
    static const QString empty;
    return empty;
}
} // namespace

// Shared and own texts form one run of numbers: the shared ones come first, this sheet's own
// follow. With 100 shared texts, index 99 is the last shared one and index 102 is m_texts[2]. An
// index outside both gives an empty text, not an error.
const QString& TExcelSheet::Text(qint64 index) const
{
    const qint64 shared = m_shared ? qint64(m_shared->size()) : 0;
    if (index >= 0 && index < shared)
        return (*m_shared)[size_t(index)];
    const qint64 own = index - shared;
    if (own >= 0 && own < qint64(m_texts.size()))
        return m_texts[size_t(own)];
    return EmptyText();
}

// RowBegin and RowEnd index m_rows unchecked, so the row is tested here first. A column beyond the
// last needs no test, because the search then finds nothing.
const TExcelSheet::TCell* TExcelSheet::Cell(int row, int col) const
{
    if (row < 0 || row >= RowCount() || col < 0)
        return nullptr;
    const TCell* b = RowBegin(row);
    const TCell* e = RowEnd(row);
    // Binary search, valid only because Finish leaves the cells of a row in ascending columns. In
    // a row holding columns 0, 3 and 7, a search for 4 stops at 7, and the comparison below turns
    // that into nullptr.
    const TCell* it = std::lower_bound(b, e, quint32(col), [](const TCell& c, quint32 v) { return c.Col < v; });
    return it != e && it->Col == quint32(col) ? it : nullptr;
}

TExcelCellKind TExcelSheet::Kind(int row, int col) const
{
    const TCell* c = Cell(row, col);
    return c ? c->Kind : TExcelCellKind::Empty;
}

// Only a missing cell, a cell with just a format and an empty string count as empty. The number 0,
// False and an error are values.
bool TExcelSheet::IsEmpty(const TCell* c) const
{
    if (!c)
        return true;
    switch (c->Kind) {
    case TExcelCellKind::Empty: return true;
    case TExcelCellKind::String: return Text(c->Str).isEmpty();
    default: return false;
    }
}

bool TExcelSheet::IsEmpty(int row, int col) const { return IsEmpty(Cell(row, col)); }

QString TExcelSheet::ValueText(const TCell* c) const
{
    if (!c)
        return QString();
    switch (c->Kind) {
    case TExcelCellKind::Empty: return QString();
    case TExcelCellKind::Number: return FloatToStr(c->Number);
    case TExcelCellKind::Boolean: return c->Number != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case TExcelCellKind::String:
    case TExcelCellKind::Error: return Text(c->Str);
    }
    return QString();
}

QString TExcelSheet::ValueText(int row, int col) const { return ValueText(Cell(row, col)); }

// The number format applies to numbers alone; texts, Booleans and errors read the same as in
// ValueText.
QString TExcelSheet::DisplayText(const TCell* c) const
{
    if (!c)
        return QString();
    if (c->Kind != TExcelCellKind::Number)
        return ValueText(c);
    const TFormat* f = c->Format < m_formats.size() ? &m_formats[c->Format] : nullptr;
    if (!f || f->IsGeneral)
        return FloatToStr(c->Number);
    return FormatExcelNumber(c->Number, f->Code, m_date1904);
}

QString TExcelSheet::DisplayText(int row, int col) const { return DisplayText(Cell(row, col)); }

QString TExcelSheet::FormatCode(const TCell* c) const
{
    if (c && c->Format < m_formats.size())
        return m_formats[c->Format].Code;
    return QStringLiteral("General");
}

// The format was classified when it was added to the sheet, so this is a lookup and does not parse
// the code again.
bool TExcelSheet::IsDateCell(const TCell* c) const
{
    return c && c->Kind == TExcelCellKind::Number && c->Format < m_formats.size() && m_formats[c->Format].IsDate;
}

QVariant TExcelSheet::Value(const TCell* c, bool AsDate) const
{
    if (!c)
        return QVariant();
    switch (c->Kind) {
    case TExcelCellKind::Empty: return QVariant();
    case TExcelCellKind::Number:
        if (AsDate && IsDateCell(c)) {
            const double n = ExcelSerialToDateTimeNumber(c->Number, m_date1904);
            // Rounds to a whole millisecond, in units of a day of 86,400,000 ms. Without it,
            // floating-point noise in a whole date would fail the floor test below and give a date
            // with a time.
            const double secs = std::round(n * 86400.0 * 1000.0) / (86400.0 * 1000.0);
            // A number below one day has no date part and becomes a time alone: 0.5 is noon. Whole
            // numbers become a date alone, the others a date with a time.
            if (n >= 0 && n < 1)
                return QVariant(DoubleToTime(secs));
            if (secs == std::floor(secs))
                return QVariant(DoubleToDate(secs));
            return QVariant(DoubleToDateTime(secs));
        }
        return QVariant(c->Number);
    case TExcelCellKind::Boolean: return QVariant(c->Number != 0);
    case TExcelCellKind::String:
    case TExcelCellKind::Error: return QVariant(Text(c->Str));
    }
    return QVariant();
}

QVariant TExcelSheet::Value(int row, int col, bool AsDate) const { return Value(Cell(row, col), AsDate); }

// ---- Builder

TExcelSheetBuilder::TExcelSheetBuilder(TExcelSheet& sheet, const QString& name, bool date1904,
                                       std::shared_ptr<const std::vector<QString>> shared)
    : m_sheet(sheet)
{
    // Whatever the sheet held before is dropped, so a builder starts from an empty sheet.
    m_sheet = TExcelSheet();
    m_sheet.m_name = name;
    m_sheet.m_date1904 = date1904;
    m_sheet.m_shared = std::move(shared);
    // Counted from the member, since the parameter has just been moved from. The sheet's own texts
    // are numbered from this count on, so it must not change while cells are added.
    m_sharedCount = m_sheet.m_shared ? qint64(m_sheet.m_shared->size()) : 0;
    m_sheet.m_formats.push_back({QStringLiteral("General"), false, true});
}

// Replaces the whole list, the initial General included: codes[0] becomes format 0. Call it before
// adding cells, because Add checks a cell's format against the list as it stands then.
void TExcelSheetBuilder::SetFormats(const std::vector<QString>& codes)
{
    m_sheet.m_formats.clear();
    for (const QString& code : codes) {
        TExcelSheet::TFormat f;
        f.Code = code;
        f.IsGeneral = code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0;
        f.IsDate = !f.IsGeneral && IsExcelDateFormat(code);
        m_sheet.m_formats.push_back(f);
    }
    // Format 0 must exist, as Add falls back to it for an unknown format.
    if (m_sheet.m_formats.empty())
        m_sheet.m_formats.push_back({QStringLiteral("General"), false, true});
}

// Appends and returns the index to pass with the cells; the first call after the constructor
// returns 1.
int TExcelSheetBuilder::AddFormat(const QString& code)
{
    TExcelSheet::TFormat f;
    f.Code = code;
    f.IsGeneral = code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0;
    f.IsDate = !f.IsGeneral && IsExcelDateFormat(code);
    m_sheet.m_formats.push_back(f);
    return int(m_sheet.m_formats.size()) - 1;
}

// Stores the cell in m_cells and its row in m_cellRows, two arrays that run in parallel until
// Finish. The reference returned holds only until the next Add, which may move the array.
TExcelSheet::TCell& TExcelSheetBuilder::Add(int row, int col, int format, TExcelCellKind kind)
{
    // A repeated place counts as out of order too, so that Finish takes the path that removes
    // duplicates. The last row and column start at -1, which lets a first cell at 0, 0 pass as
    // ordered.
    if (row < m_lastRow || (row == m_lastRow && col <= m_lastCol))
        m_ordered = false;
    m_lastRow = row;
    m_lastCol = col;
    m_cellRows.push_back(row);
    TExcelSheet::TCell& c = m_sheet.m_cells.emplace_back();
    c.Col = quint32(col);
    c.Format = quint16(format >= 0 && format < int(m_sheet.m_formats.size()) ? format : 0);
    c.Kind = kind;
    return c;
}

void TExcelSheetBuilder::AddNumber(int row, int col, double value, int format)
{
    Add(row, col, format, TExcelCellKind::Number).Number = value;
}

void TExcelSheetBuilder::AddBoolean(int row, int col, bool value, int format)
{
    Add(row, col, format, TExcelCellKind::Boolean).Number = value ? 1 : 0;
}

void TExcelSheetBuilder::AddShared(int row, int col, qint64 index, int format)
{
    // An index past the shared texts would run on into this sheet's own texts and show a wrong
    // one. The cell is stored as empty instead, keeping its place and format.
    if (index < 0 || index >= m_sharedCount) {
        AddEmpty(row, col, format);
        return;
    }
    Add(row, col, format, TExcelCellKind::String).Str = index;
}

void TExcelSheetBuilder::AddText(int row, int col, const QString& text, int format, TExcelCellKind kind)
{
    // The index is taken before the text is pushed: with 100 shared and 2 own texts the new one
    // gets 102.
    Add(row, col, format, kind).Str = m_sharedCount + qint64(m_sheet.m_texts.size());
    m_sheet.m_texts.push_back(text);
}

void TExcelSheetBuilder::AddEmpty(int row, int col, int format)
{
    Add(row, col, format, TExcelCellKind::Empty);
}

void TExcelSheetBuilder::AddMerged(int firstRow, int firstCol, int lastRow, int lastCol)
{
    m_sheet.m_merged.push_back({firstRow, firstCol, lastRow, lastCol});
}

// Call it once, after the last cell: it releases m_cellRows, without which the rows cannot be
// built again.
void TExcelSheetBuilder::Finish()
{
    auto& cells = m_sheet.m_cells;
    if (!m_ordered) {
        // Later cells of the same place replace earlier ones.
        std::vector<size_t> order(cells.size());
        std::iota(order.begin(), order.end(), size_t(0));
        // Sorts indexes rather than cells, because the row of a cell lives in the other array. The
        // sort must be stable: cells of one place stay in the order they were added, and the loop
        // below keeps the last. Adding A at (1,2), B at (0,0) and C at (1,2) leaves B, then C.
        std::stable_sort(order.begin(), order.end(), [this, &cells](size_t a, size_t b) {
            if (m_cellRows[a] != m_cellRows[b])
                return m_cellRows[a] < m_cellRows[b];
            return cells[a].Col < cells[b].Col;
        });
        std::vector<TExcelSheet::TCell> sorted;
        std::vector<qint32> rows;
        sorted.reserve(cells.size());
        rows.reserve(cells.size());
        for (size_t k : order) {
            if (!sorted.empty() && rows.back() == m_cellRows[k] && sorted.back().Col == cells[k].Col) {
                sorted.back() = cells[k];
                continue;
            }
            sorted.push_back(cells[k]);
            rows.push_back(m_cellRows[k]);
        }
        cells.swap(sorted);
        m_cellRows.swap(rows);
    }
    // Reserve may have taken far more room than the cells needed.
    cells.shrink_to_fit();
    // The rows ascend by now, so the last entry is the highest: a last cell in row 9 makes 10
    // rows.
    const int rowCount = m_cellRows.empty() ? 0 : m_cellRows.back() + 1;
    m_sheet.m_rows.assign(size_t(rowCount), {});
    int colCount = 0;
    // The cells of a row lie side by side, so the index of the first and a count describe the row.
    for (size_t i = 0; i < cells.size(); ++i) {
        auto& span = m_sheet.m_rows[size_t(m_cellRows[i])];
        if (span.count == 0)
            span.first = qint64(i);
        ++span.count;
        colCount = std::max(colCount, int(cells[i].Col) + 1);
    }
    // Rows without cells start where the next cells would.
    qint64 next = qint64(cells.size());
    // Goes backwards so that an empty row can take the start of the row after it. With two cells
    // in row 0, none in row 1 and one in row 2, the starts are 0, 2 and 2, and RowBegin equals
    // RowEnd for row 1.
    for (size_t r = m_sheet.m_rows.size(); r-- > 0;) {
        if (m_sheet.m_rows[r].count == 0)
            m_sheet.m_rows[r].first = next;
        else
            next = m_sheet.m_rows[r].first;
    }
    m_sheet.m_colCount = colCount;
    m_cellRows.clear();
    m_cellRows.shrink_to_fit();
}

// ---- Workbook

void Damaged(const QString& file, const QString& what)
{
    // Both texts go into a single arg call, so a "%2" inside a file name is not taken for a
    // placeholder.
    throw Exception(QStringLiteral("Файл '%1' повреждён или не является книгой Excel: %2").arg(file, what));
}

namespace {

// One setting for the whole process, atomic because workbooks may be opened on several threads.
std::atomic<bool> g_officeFallback{true};

// A workbook that LibreOffice converted: the converted file lives as long as the workbook.
class TConvertedImpl : public TExcelWorkbook::TImpl
{
public:
    TConvertedImpl(std::unique_ptr<QTemporaryDir> dir, std::unique_ptr<TExcelWorkbook::TImpl> inner)
        : m_dir(std::move(dir)), m_inner(std::move(inner))
    {
        // Open reads these two fields from the outer object, so they are copied from the inner
        // one.
        SheetNames = m_inner->SheetNames;
        ActiveSheet = m_inner->ActiveSheet;
    }
    void ReadSheet(int index, TExcelSheet& sheet) override { m_inner->ReadSheet(index, sheet); }

private:
    // Declared before m_inner and therefore destroyed after it: the inner reader is gone before
    // the directory with its file is removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TExcelWorkbook::TImpl> m_inner;
};

// Our reader first; what it refuses, LibreOffice converts into a workbook of today's format.
std::unique_ptr<TExcelWorkbook::TImpl> OpenBinaryWorkbook(const QString& fileName)
{
    // Any Exception leads to the fallback, also a time-out or a reader program that could not be
    // started, not only a format it refuses.
    try {
        return OpenXlsWorkbook(fileName);
    } catch (const Exception& refused) {
        if (!g_officeFallback)
            throw;
        if (OfficeProgram().isEmpty())
            throw Exception(refused.message() + QStringLiteral(".\nТакие книги читает LibreOffice, но он не установлен "
                                                               "(пакет libreoffice-calc)"));
        auto dir = std::make_unique<QTemporaryDir>();
        // Without a temporary directory there is nowhere to convert to, and the reader's own
        // refusal goes on to the caller.
        if (!dir->isValid())
            throw;
        QString converted;
        try {
            converted = OfficeConvert(fileName, QStringLiteral("xlsx:Calc MS Excel 2007 XML"), dir->path(),
                                      QStringLiteral("Для чтения книги"), QStringLiteral("MS Excel 97"));
        } catch (const Exception& failed) {
            // Carries both reasons, since the first often tells more about the file than the
            // converter's.
            throw Exception(refused.message() + QStringLiteral(".\nLibreOffice тоже не прочитал её: ") + failed.message());
        }
        return std::make_unique<TConvertedImpl>(std::move(dir), OpenXlsxWorkbook(converted));
    }
}

} // namespace

bool SetExcelOfficeFallback(bool On)
{
    return g_officeFallback.exchange(On);
}

TExcelWorkbook::TExcelWorkbook() = default;
TExcelWorkbook::~TExcelWorkbook() = default;

void TExcelWorkbook::Open(const QString& fileName)
{
    // The old workbook is let go before the new file is looked at. When Open throws, no sheets
    // remain and Sheet refuses every index.
    m_impl.reset();
    m_sheets.clear();
    m_sheetNames.clear();
    m_fileName = fileName;
    QFile f(fileName);
    if (!QFileInfo(fileName).isFile() || !f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось открыть файл '%1'").arg(fileName));
    const QByteArray head = f.read(8);
    f.close();
    // The bytes tell a zip archive, an OLE compound file or a bare BIFF stream. A file shorter
    // than its signature matches none of them and is refused.
    if (head.startsWith("PK\x03\x04"))
        m_impl = OpenXlsxWorkbook(fileName);
    else if (head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")) || head.startsWith(QByteArray::fromHex("0908"))
             || head.startsWith(QByteArray::fromHex("0902")) || head.startsWith(QByteArray::fromHex("0904"))
             || head.startsWith(QByteArray::fromHex("0900")))
        m_impl = OpenBinaryWorkbook(fileName);
    else
        throw Exception(QStringLiteral("Файл '%1' не является книгой Excel").arg(fileName));
    m_sheetNames = m_impl->SheetNames;
    // The file's number may point past the sheets: 5 in a workbook of three becomes 2. The inner
    // max keeps the upper bound from falling below 0 when there are no sheets, as std::clamp
    // requires.
    m_activeSheet = std::clamp(m_impl->ActiveSheet, 0, std::max(0, int(m_sheetNames.size()) - 1));
    m_sheets.resize(size_t(m_sheetNames.size()));
}

int TExcelWorkbook::IndexOfSheet(const QString& name) const
{
    return int(m_sheetNames.indexOf(name));
}

const TExcelSheet& TExcelWorkbook::Sheet(int index)
{
    if (!m_impl || index < 0 || index >= SheetCount())
        throw Exception(QStringLiteral("Нет листа с номером %1").arg(index + 1));
    auto& slot = m_sheets[size_t(index)];
    // The sheet goes into its slot only after a complete read, so a failed one is tried again at
    // the next call. Keeping it matters beyond speed: the .xls reader moves its sheet out and
    // cannot give it twice. The reference returned stays valid until the next Open or the end of
    // the workbook.
    if (!slot) {
        auto sheet = std::make_unique<TExcelSheet>();
        m_impl->ReadSheet(index, *sheet);
        slot = std::move(sheet);
    }
    return *slot;
}
