#include "dbkit/kmDBImport.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/SysUtils.h"
#include "core/WaitWindow.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmStringUtilsWords.h"
#include "core/kmVariants.h"
#include "dbkit/kmDBDataSet.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/excel/ExcelWorkbook.h"
#include "platform/tables/Table.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

namespace {

// ---- Destination

int CapOf(TDataSet* ds)
{
    if (qobject_cast<TFileTable*>(ds))
        return 254;
    if (qobject_cast<TClientDataSet*>(ds))
        return 8000;
    return 300;
}

// One loaded column: where it comes from and the field it becomes.
struct TImportColumn
{
    int Source = 0;
    QString Name;
    int Size = 1;
    bool Memo = false;
    TField* Field = nullptr;
};

void Widen(TImportColumn& c, qsizetype length, int cap)
{
    if (c.Memo)
        return;
    if (length >= cap)
        c.Memo = true;
    else if (length + 1 > c.Size)
        c.Size = int(length + 1);
}

// The names of a table's columns as they are made: a header taken already, case aside, takes the
// next counter values until the name is new. Each header's sequence goes on where it stopped, so
// a file of thousands of columns with one header costs their count, not its cube.
class TColumnNames
{
public:
    QString Unique(QString name)
    {
        const QString start = name.toCaseFolded();
        if (const auto it = m_from.constFind(start); it != m_from.cend())
            name = *it;
        int guard = 0;
        while (m_taken.contains(name.toCaseFolded())) {
            const QString next = NextStr(name, 1, 100, 0, lpONlyDigits);
            if (next == name || ++guard > 100000)
                name += QLatin1Char('0');
            else
                name = next;
        }
        m_from.insert(start, name);
        return name;
    }

    QString Add(const QString& name)
    {
        m_taken.insert(name.toCaseFolded());
        return name;
    }

    QString SheetFieldName(const QString& header)
    {
        QString name = Trim(CorrectFieldName(header.left(31)));
        if (name.isEmpty())
            name = QStringLiteral("F1");
        return Add(Unique(name));
    }

    QString TextFieldName(const QString& header)
    {
        QString name = header.left(31);
        if (Trim(name).isEmpty())
            name = QStringLiteral("001");
        name = Trim(CorrectFieldName(Unique(name)));
        if (name.isEmpty())
            name = QStringLiteral("001");
        // Two headers may become one name only once their characters are replaced.
        return Add(Unique(name));
    }

private:
    QSet<QString> m_taken;
    QHash<QString, QString> m_from;   // the last name of each header's sequence
};

QStringList IncludeList(const QString& fieldNames)
{
    QStringList items;
    for (const QString& item : StringToArray(fieldNames, QStringLiteral(",;"), true))
        if (!item.isEmpty())
            items << item;
    return items;
}

bool Included(const QStringList& include, const QString& text)
{
    return include.isEmpty() || include.contains(text, Qt::CaseInsensitive);
}

// Field definitions from the columns, then the destination created and opened.
void CreateDestination(TDataSet* ds, std::vector<TImportColumn>& cols)
{
    ds->Close();
    ds->FieldDefs().Clear();
    for (const TImportColumn& c : cols)
        ds->FieldDefs().Add(c.Name, c.Memo ? ftMemo : ftString, c.Memo ? 10 : c.Size, false);
    if (auto* dbf = qobject_cast<TDbf*>(ds)) {
        if (dbf->FilePath().isEmpty() && (dbf->TableName().trimmed().isEmpty() || QFileInfo(dbf->TableName()).path() == QLatin1String(".")))
            dbf->SetTableName(GetUniqueFileName1(GetLocalTempDir(), QStringLiteral("OSTTEMP"), QStringLiteral("DBF"), ntGUID));
        dbf->SetTableLevel(7);
        dbf->CreateTable();
        dbf->Open();
    } else if (auto* table = qobject_cast<TTable*>(ds)) {
        if (table->TableName().trimmed().isEmpty())
            table->SetTableName(GetUniqueFileName1(GetLocalTempDir(), QStringLiteral("OSTTEMP"), QStringLiteral("DB"), ntGUID));
        table->CreateTable();
        table->Open();
    } else if (auto* cds = qobject_cast<TClientDataSet*>(ds)) {
        cds->CreateDataSet();
        cds->SetLogChanges(false);
    } else {
        throw Exception(QStringLiteral("Данный класс ") + QString::fromLatin1(ds->metaObject()->className())
                        + QStringLiteral(" не может быть использован в процедуре импорта\rОбратитесь в техподдержку"));
    }
    for (TImportColumn& c : cols)
        c.Field = ds->FieldByName(c.Name);
}

// The column a destination field was read from; -1 when the name is no loaded field.
int StopColumn(const std::vector<TImportColumn>& cols, const QString& stopField)
{
    if (stopField.isEmpty())
        return -1;
    for (const TImportColumn& c : cols)
        if (c.Name.compare(stopField, Qt::CaseInsensitive) == 0)
            return c.Source;
    return -1;
}

// The wait window of a call: the caller's, or one of its own on the main thread of an application
// with windows. Positions are sent when they change; stops are asked a few times a second, so
// that a hundred thousand rows do not each wait for the window's events.
class TImportProgress
{
public:
    TImportProgress(IProgress* given, bool showWait, bool canStop, const QString& text) : m_canStop(canStop)
    {
        m_progress = given;
        if (!m_progress && showWait && QCoreApplication::instance()
            && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            m_own = CreateWaitWindow(text, canStop);
            m_progress = m_own.get();
        }
        m_clock.start();
    }
    IProgress* Get() const { return m_progress; }
    void Max(qint64 max)
    {
        if (m_progress)
            m_progress->setMax(max);
        m_last = -1;
    }
    void Position(qint64 position)
    {
        if (m_progress && position != m_last) {
            m_last = position;
            m_progress->setPosition(position);
        }
    }
    void Advanced(const QString& text)
    {
        if (m_progress)
            m_progress->setAdvancedText(text);
    }
    // True when the user asked to stop.
    bool Stopped()
    {
        if (!m_canStop || !m_progress)
            return false;
        if (m_clock.elapsed() < m_nextCheck)
            return false;
        m_nextCheck = m_clock.elapsed() + 100;
        return m_progress->stopRequested();
    }

private:
    IProgress* m_progress = nullptr;
    std::unique_ptr<IWaitWindow> m_own;
    QElapsedTimer m_clock;
    qint64 m_nextCheck = 0;
    qint64 m_last = -1;
    bool m_canStop;
};

// ---- Sheets

enum TSheetPath { spNative, spWholeSheet, spCellByCell };

class TSheetImport
{
public:
    TSheetImport(const TExcelSheet& sheet, TSheetPath path, TXLSFormatCells format)
        : m_sheet(sheet), m_path(path), m_format(format) {}

    // The value as a string: the stored value (native), or as the spreadsheet program's Value
    // gives it (dates as dates).
    QString ValueString(const TExcelSheet::TCell* c) const
    {
        if (m_path == spNative)
            return m_sheet.ValueText(c);
        if (c && m_sheet.IsDateCell(c))
            return AsString(m_sheet.Value(c, true));
        return m_sheet.ValueText(c);
    }
    // The text of a data cell under UseFormatCells.
    QString CellText(const TExcelSheet::TCell* c) const
    {
        switch (m_path) {
        case spNative: return m_format == xfcNoFormat ? m_sheet.ValueText(c) : m_sheet.DisplayText(c);
        case spWholeSheet: return m_format == xfcFormat ? m_sheet.DisplayText(c) : ValueString(c);
        case spCellByCell: return m_format == xfcNoFormat ? ValueString(c) : m_sheet.DisplayText(c);
        }
        return QString();
    }
    QString HeaderText(const TExcelSheet::TCell* c) const
    {
        return m_path == spCellByCell ? m_sheet.DisplayText(c) : ValueString(c);
    }
    // The text the stop field is tested on.
    QString StopText(const TExcelSheet::TCell* c) const
    {
        switch (m_path) {
        case spNative: return m_sheet.DisplayText(c);
        case spWholeSheet: return ValueString(c);
        case spCellByCell: return m_sheet.DisplayText(c);
        }
        return QString();
    }
    bool RowEmpty(int row, int lastCol) const
    {
        if (row >= m_sheet.RowCount())
            return true;
        for (const auto* c = m_sheet.RowBegin(row); c != m_sheet.RowEnd(row) && int(c->Col) < lastCol; ++c)
            if (!m_sheet.IsEmpty(c))
                return false;
        return true;
    }
    bool RowEmptyText(int row, int lastCol) const
    {
        if (row >= m_sheet.RowCount())
            return true;
        for (const auto* c = m_sheet.RowBegin(row); c != m_sheet.RowEnd(row) && int(c->Col) < lastCol; ++c)
            if (!m_sheet.DisplayText(c).isEmpty())
                return false;
        return true;
    }
    // A cell whose value string (or displayed text) equals the text without regard to case.
    bool RowHas(int row, int lastCol, const QString& text, bool displayed) const
    {
        if (row >= m_sheet.RowCount())
            return false;
        for (const auto* c = m_sheet.RowBegin(row); c != m_sheet.RowEnd(row) && int(c->Col) < lastCol; ++c) {
            const QString v = displayed ? m_sheet.DisplayText(c) : ValueString(c);
            if (v.compare(text, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    const TExcelSheet::TCell* Cell(int row, int col) const { return m_sheet.Cell(row, col); }

private:
    const TExcelSheet& m_sheet;
    TSheetPath m_path;
    TXLSFormatCells m_format;
};

// Trailing empty rows and columns off; false when stopped.
bool TrimSheet(const TExcelSheet& sheet, const TSheetImport& imp, TImportProgress& wait, int& lastRow, int& lastCol)
{
    wait.Advanced(QStringLiteral("удаление конечных пустых строк"));
    wait.Max(lastRow);
    wait.Position(0);
    while (lastRow > 0 && imp.RowEmpty(lastRow - 1, lastCol)) {
        --lastRow;
        if (wait.Stopped())
            return false;
    }
    if (wait.Stopped())
        return false;
    wait.Advanced(QStringLiteral("удаление конечных пустых колонок"));
    int used = 0;
    for (int r = 0; r < lastRow; ++r) {
        for (const auto* c = sheet.RowBegin(r); c != sheet.RowEnd(r) && int(c->Col) < lastCol; ++c)
            if (int(c->Col) >= used && !sheet.IsEmpty(c))
                used = int(c->Col) + 1;
        if ((r & 1023) == 0 && wait.Stopped())
            return false;
    }
    lastCol = used;
    if (wait.Stopped())
        return false;
    wait.Advanced(QString());
    return true;
}

} // namespace

bool ReadXLS(TDataSet* Destination, const QString& SourceFileName, bool UseOLE, bool UseFirstRowAsFieldNames,
             int MissRows, bool UseOLDMethodForOLE, const QString& MissRowsToString, const QString& StopField,
             bool ShowWait, IProgress* WaitForm, bool CanStop, TXLSFormatCells UseFormatCells,
             const QString& SheetName, const QString& FieldNames)
{
    const QString fileName = UnquoteString(SourceFileName);
    const int cap = CapOf(Destination);
    TImportProgress wait(WaitForm, ShowWait, CanStop, QStringLiteral(" Идет анализ данных.."));
    TControlsOff controls(Destination);
    Destination->Close();
    Destination->FieldDefs().Clear();
    Destination->ClearFields();

    TExcelWorkbook book;
    book.Open(fileName);
    int index = book.ActiveSheet();
    if (!SheetName.isEmpty()) {
        index = book.IndexOfSheet(SheetName);
        if (index < 0)
            throw Exception(QStringLiteral("Не найдена страница с именем \"") + SheetName + QLatin1Char('"'));
    }
    const TExcelSheet& sheet = book.Sheet(index);
    const TSheetPath path = !UseOLE ? spNative : (UseOLDMethodForOLE ? spCellByCell : spWholeSheet);
    const TSheetImport imp(sheet, path, UseFormatCells);
    const QString tooFew = QStringLiteral("Количество пропускаемых строк должно быть меньше их количества");

    int lastRow = sheet.RowCount();
    int lastCol = sheet.ColCount();
    int start = 0;
    if (path == spNative) {
        if (!TrimSheet(sheet, imp, wait, lastRow, lastCol))
            return false;
        while (start < lastRow && imp.RowEmpty(start, lastCol))
            ++start;
        if (start >= lastRow)
            return true;
        if (MissRows > 0)
            start = MissRows;
        else if (MissRows < 0)
            start = 0;
        if (!MissRowsToString.isEmpty())
            while (start < lastRow - 1 && !imp.RowHas(start, lastCol, MissRowsToString, false))
                ++start;
    } else if (path == spWholeSheet) {
        if (!TrimSheet(sheet, imp, wait, lastRow, lastCol))
            return false;
        if (MissRows == 0) {
            while (start < lastRow && imp.RowEmpty(start, lastCol))
                ++start;
        } else if (MissRows > 0) {
            start = MissRows;
        }
        if (!MissRowsToString.isEmpty()) {
            while (start < lastRow && !imp.RowHas(start, lastCol, MissRowsToString, false))
                ++start;
        }
        if (start >= lastRow)
            throw Exception(tooFew);
    } else {
        // The last cell of the sheet, formatted empty cells included; A1 on an empty sheet.
        lastRow = std::max(lastRow, 1);
        lastCol = std::max(lastCol, 1);
        if (MissRows == 0) {
            while (start < lastRow && imp.RowEmptyText(start, lastCol))
                ++start;
        } else if (MissRows > 0) {
            if (MissRows >= lastRow)
                throw Exception(tooFew);
            start = MissRows;
        }
        if (!MissRowsToString.isEmpty())
            while (start < lastRow && !imp.RowHas(start, lastCol, MissRowsToString, true))
                ++start;
    }

    // Header and columns.
    const QStringList include = IncludeList(FieldNames);
    std::vector<TImportColumn> cols;
    TColumnNames names;
    for (int c = 0; c < lastCol; ++c) {
        TImportColumn col;
        col.Source = c;
        if (UseFirstRowAsFieldNames) {
            const QString header = imp.HeaderText(imp.Cell(start, c));
            if (Trim(header).isEmpty() || !Included(include, header))
                continue;
            col.Name = names.SheetFieldName(header);
        } else {
            col.Name = names.SheetFieldName(QStringLiteral("F1"));
        }
        cols.push_back(col);
    }
    const int dataStart = UseFirstRowAsFieldNames ? start + 1 : start;
    wait.Max(100);

    // Analysis: every value widens its field.
    for (int r = dataStart; r < lastRow; ++r) {
        wait.Position(qint64(r + 1) * 25 / lastRow);
        if (wait.Stopped())
            return false;
        for (TImportColumn& col : cols) {
            const auto* cell = imp.Cell(r, col.Source);
            if (cell)
                Widen(col, imp.CellText(cell).size(), cap);
        }
    }
    CreateDestination(Destination, cols);

    const int stopCol = StopColumn(cols, StopField);
    std::vector<QString> texts(cols.size());
    int heldBack = 0;   // empty rows not yet stored (cell by cell)
    for (int r = dataStart; r < lastRow; ++r) {
        wait.Position(path == spWholeSheet ? qint64(r + 1) * 75 / lastRow : 25 + qint64(r + 1) * 75 / lastRow);
        if (wait.Stopped())
            return false;
        if (stopCol >= 0 && Trim(imp.StopText(imp.Cell(r, stopCol))).isEmpty())
            break;
        bool any = false;
        for (size_t i = 0; i < cols.size(); ++i) {
            const auto* cell = imp.Cell(r, cols[i].Source);
            texts[i] = cell ? imp.CellText(cell) : QString();
            any = any || !texts[i].isEmpty();
        }
        if (path == spCellByCell) {
            if (!any) {
                ++heldBack;
                continue;
            }
            for (; heldBack > 0; --heldBack) {
                Destination->Append();
                Destination->Post();
            }
        }
        Destination->Append();
        for (size_t i = 0; i < cols.size(); ++i)
            if (!texts[i].isEmpty())
                cols[i].Field->SetAsString(texts[i]);
        Destination->Post();
    }
    return true;
}

// ---- Text

namespace {

// Unnamed columns count on with one more digit every ten, so their names' lengths, and the cost of
// naming and binding them, grow with the count: a header wider than any table is refused.
constexpr int kMaxTextColumns = 4096;

// Splits off up to Count fields (all of them when Count < 0): the raw texts, without the
// delimiter after each, as views into the line (valid while the line is). Returns 0, or the number
// (from 1) of a field whose opening quote the line does not close.
int SplitFields(const QString& line, const QString& delims, bool noCsv, int count, std::vector<QStringView>& raw)
{
    int unclosed = 0;
    raw.clear();
    const QChar* text = line.constData();
    const qsizetype n = line.size();
    // One delimiter (the usual case) is compared directly: this loop reads every character.
    const bool single = delims.size() == 1;
    const QChar delim = single ? delims.front() : QChar();
    const auto isDelim = [&](QChar ch) { return single ? ch == delim : delims.contains(ch); };
    qsizetype pos = 0;
    while (count < 0 ? pos < n : int(raw.size()) < count) {
        if (pos >= n) {
            raw.emplace_back();
            continue;
        }
        qsizetype i = pos;
        while (i < n && text[i] == u' ')
            ++i;
        qsizetype end = i;
        if (!noCsv && i < n && text[i] == u'"') {
            ++end;
            bool closed = false;
            while (end < n) {
                if (text[end] == u'"') {
                    if (end + 1 < n && text[end + 1] == u'"') {
                        end += 2;
                        continue;
                    }
                    ++end;
                    closed = true;
                    break;
                }
                ++end;
            }
            if (!closed && !unclosed)
                unclosed = int(raw.size()) + 1;
        }
        while (end < n && !isDelim(text[end]))
            ++end;
        raw.push_back(QStringView(text + i, end - i));
        pos = end + 1;
    }
    return unclosed;
}

// A line of text that cannot be read as a row.
class ELineNotRead : public Exception
{
public:
    using Exception::Exception;
};

// A line whose quote is not closed is no row: its fields cannot be told apart.
void CheckQuotes(int unclosed, int lineIndex)
{
    if (unclosed)
        throw ELineNotRead(QStringLiteral("Строка %1 не прочитана: в поле %2 не закрыта кавычка").arg(lineIndex + 1).arg(unclosed));
}

QString DelimiterChars(const QString& delimiter)
{
    if (delimiter.size() > 1 && delimiter.startsWith(u'#')) {
        bool ok = false;
        const int code = delimiter.mid(1).toInt(&ok);
        if (ok && code >= 0 && code <= 0xFFFF)
            return QString(QChar(char16_t(code)));
    }
    return delimiter;
}

} // namespace

bool ReadTXTList(TDataSet* Destination, const TStrings& SourceData, const QString& Delimiter, bool FieldNames,
                 const QString& MissStrings, ConversionTypes Conversion, bool NullF, int NullFNum, bool NoCSVAlgoritm,
                 int MissRows, const QString& MissRowsToString, const QString& StopField, const QString& FieldNamesList)
{
    const int cap = CapOf(Destination);
    const QString delims = DelimiterChars(Delimiter);
    TControlsOff controls(Destination);
    Destination->Close();
    Destination->FieldDefs().Clear();
    Destination->ClearFields();

    const int lineCount = SourceData.Count();
    auto converted = [&](int i) { return ConversionString(SourceData[i], Conversion); };
    auto skipped = [&](const QString& line) { return !MissStrings.isEmpty() && line.contains(MissStrings); };
    std::vector<QStringView> raw;

    int start = std::max(0, MissRows);
    if (!MissRowsToString.isEmpty()) {
        for (int i = start; i < lineCount; ++i) {
            SplitFields(converted(i), delims, NoCSVAlgoritm, -1, raw);
            if (std::any_of(raw.begin(), raw.end(), [&](QStringView f) { return f.compare(MissRowsToString, Qt::CaseInsensitive) == 0; })) {
                start = i;
                break;
            }
        }
    }
    int headerLine = -1;
    QString header;
    for (int i = start; i < lineCount; ++i) {
        const QString line = converted(i);
        if (skipped(line))
            continue;
        headerLine = i;
        header = TrimRight(line);
        break;
    }
    if (headerLine < 0 || header.isEmpty()) {
        ShowNotice(QStringLiteral("Таблица пуста"), QStringLiteral(" "), -1, nkWarning);
        return false;
    }

    CheckQuotes(SplitFields(header, delims, NoCSVAlgoritm, -1, raw), headerLine);
    const int columnCount = int(raw.size());
    if (columnCount > kMaxTextColumns)
        throw Exception(QStringLiteral("Слишком много колонок в строке заголовка: %1 (не более %2)")
                            .arg(columnCount)
                            .arg(kMaxTextColumns));
    const QStringList include = IncludeList(FieldNamesList);
    std::vector<TImportColumn> cols;
    TColumnNames names;
    for (int c = 0; c < columnCount; ++c) {
        if (!Included(include, Trim(raw[size_t(c)].toString())))
            continue;
        TImportColumn col;
        col.Source = c;
        col.Name = names.TextFieldName(FieldNames ? UnquoteDoubled(raw[size_t(c)].toString()) : QString());
        cols.push_back(col);
    }

    // Analysis from the start line, the header line included. A continuation line widens the
    // fields by the text it adds to the record before it, so that the joined text fits.
    const bool joins = NullF && NullFNum > 0 && NullFNum < columnCount;
    std::vector<qsizetype> joined(cols.size(), 0);
    bool anyRecord = false;
    for (int i = start; i < lineCount; ++i) {
        QString line = converted(i);
        if (skipped(line))
            continue;
        line = TrimRight(line);
        if (line.isEmpty())
            continue;
        CheckQuotes(SplitFields(line, delims, NoCSVAlgoritm, columnCount, raw), i);
        const bool continues = joins && anyRecord && UnquoteDoubled(raw[size_t(NullFNum)].toString()).isEmpty();
        anyRecord = true;
        for (size_t k = 0; k < cols.size(); ++k) {
            const qsizetype length = raw[size_t(cols[k].Source)].size();
            joined[k] = continues ? joined[k] + 1 + length : length;
            Widen(cols[k], joined[k], cap);
        }
    }
    CreateDestination(Destination, cols);

    const int stopCol = StopColumn(cols, StopField);
    std::vector<QString> values(static_cast<size_t>(columnCount));
    // The data follow the header line itself (a skipped line before it is no reason to read the
    // header as data).
    for (int i = FieldNames ? headerLine + 1 : start; i < lineCount; ++i) {
        QString line = converted(i);
        if (skipped(line))
            continue;
        line = TrimRight(line);
        if (line.isEmpty())
            continue;
        SplitFields(line, delims, NoCSVAlgoritm, columnCount, raw);
        // The values refer to the line's text (no copy): the fields copy them into their records
        // before the line goes.
        for (int c = 0; c < columnCount; ++c)
            values[size_t(c)] = UnquoteDoubled(QString::fromRawData(raw[size_t(c)].data(), raw[size_t(c)].size()));
        if (stopCol >= 0 && (raw[size_t(stopCol)].isEmpty() || values[size_t(stopCol)].isEmpty()))
            break;
        if (NullF && NullFNum > 0 && NullFNum < columnCount && values[size_t(NullFNum)].isEmpty()
            && !Destination->IsEmpty()) {
            Destination->Edit();
            for (const TImportColumn& col : cols) {
                const QString old = col.Field->AsString();
                try {
                    col.Field->SetAsString(old + QLatin1Char(' ') + values[size_t(col.Source)]);
                } catch (const std::exception&) {
                    col.Field->SetAsString(old);
                }
            }
            Destination->Post();
            continue;
        }
        Destination->Append();
        for (const TImportColumn& col : cols)
            if (!raw[size_t(col.Source)].isEmpty())
                col.Field->SetAsString(values[size_t(col.Source)]);
        Destination->Post();
    }
    return Destination->Active();
}

bool ReadTXT(TDataSet* Destination, const QString& SourceFileName, const QString& Delimiter, bool FieldNames,
             const QString& MissStrings, ConversionTypes Conversion, bool NullF, int NullFNum, bool NoCSVAlgoritm,
             int MissRows, const QString& MissRowsToString, const QString& StopField, const QString& FieldNamesList)
{
    const QString fileName = UnquoteString(SourceFileName);
    if (!QFileInfo(fileName).isFile())
        throw Exception(QStringLiteral("Файл не найден"));
    TStringList list;
    list.LoadFromFile(fileName);
    try {
        return ReadTXTList(Destination, list, Delimiter, FieldNames, MissStrings, Conversion, NullF, NullFNum,
                           NoCSVAlgoritm, MissRows, MissRowsToString, StopField, FieldNamesList);
    } catch (const ELineNotRead& e) {
        throw Exception(QStringLiteral("Файл '%1': ").arg(fileName) + e.message());
    }
}
