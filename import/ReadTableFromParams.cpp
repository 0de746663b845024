/*
 * Loads a table file into a client dataset, whatever its format. ReadTableFromParams lays a stored
 * variant over the caller's options, settles the driver and makes a private copy of the file;
 * ReadCopy then passes that copy to one reader: CopyTable for table drivers, or the dataset, text
 * or spreadsheet reader. Working on the copy matters because the code page step for DBF files is
 * applied to the file itself. Failures surface as exceptions, while a dataset that no reader
 * opened gives false.
 */
#include "import/ReadTableFromParams.h"

#include "core/Exception.h"
#include "core/WaitWindow.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmStringUtilsWords.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmDBImport.h"
#include "dbkit/kmUtilsDataSet.h"
#include "import/CheckBDE.h"
#include "import/TableFileCopy.h"
#include "import/TableFileVariant.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/tables/Table.h"
#include "services/IniFiles.h"

#include <QFileInfo>
#include <memory>

namespace {

// GetTableFileType's kinds.
constexpr int KindDbf = 1;
constexpr int KindXls = 3;
constexpr int KindXml = 5;
constexpr int KindCds = 6;

// Closes the dataset before touching its structure, then drops indexes, fields and definitions.
// Anything left from an earlier load would mix with the layout of the new file.
void ClearStructure(TClientDataSet* cds)
{
    cds->Close();
    cds->SetIndexFieldNames(QString());
    for (const QString& index : cds->GetIndexNames())
        cds->DeleteIndex(index);
    cds->ClearFields();
    cds->FieldDefs().Clear();
}

std::unique_ptr<TFileTable> OpenSourceTable(int driver, const QString& fileName)
{
    // An engine driver that is none of the three named types is opened as a text table; drivers
    // outside the engine use TDbf. The table is opened read-only and belongs to the caller.
    if (TableFileDrivers::IsEngineDriver(driver)) {
        auto table = std::make_unique<TTable>();
        table->SetTableType(driver == TableFileDrivers::ParadoxBDE  ? ttParadox
                            : driver == TableFileDrivers::DBaseBDE  ? ttDBase
                            : driver == TableFileDrivers::FoxProBDE ? ttFoxPro
                                                                    : ttASCII);
        table->SetTableName(fileName);
        table->SetReadOnly(true);
        table->Open();
        return table;
    }
    auto dbf = std::make_unique<TDbf>();
    dbf->SetTableName(fileName);
    dbf->SetReadOnly(true);
    dbf->Open();
    return dbf;
}

bool NameTaken(const TFieldDefs& defs, const QString& name)
{
    for (int i = 0; i < defs.Count(); ++i)
        if (defs[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A name not yet in defs: the next counter value of the name (as the table engine makes them),
// then, should the counter run out, a number appended.
QString UniqueName(const TFieldDefs& defs, const QString& name)
{
    QString candidate = name;
    for (int tries = 0; NameTaken(defs, candidate) && tries < 1000; ++tries)
        candidate = NextStr(candidate, 2, 10, 10, lpONlyDigits);
    // The fallback starts again from the original name, not from the last candidate. If PRICE,
    // PRICE1 and PRICE2 are taken, it gives PRICE3; it ends because the definitions are finite.
    for (int n = 1; NameTaken(defs, candidate); ++n)
        candidate = name + QString::number(n);
    return candidate;
}

// Drivers 1 to 4, 6 and 10: the result's layout rebuilt from the source table and every record
// copied as text.
void CopyTable(TClientDataSet* dest, TFileTable* source, const TReadTableOptions& o, int driver,
               const QString& copyName, IProgress* wait)
{
    const bool engine = TableFileDrivers::IsEngineDriver(driver);
    const bool paradox = engine && GetTableFileType(copyName) == 0;
    // The record number goes to the id field on the DBF readers always, on the engine's path
    // for a .DBF file, and by auto-increment for a Paradox file.
    const bool numbered = !engine || paradox || GetTableFileType(copyName) == KindDbf;

    // The definitions are added in a fixed order: the id field, the additional field, then the
    // source columns. The id field must stay first, since it is later fetched as field 0.
    ClearStructure(dest);
    TFieldDefs& defs = dest->FieldDefs();
    if (!o.IDFieldName.isEmpty())
        defs.Add(o.IDFieldName, paradox ? ftAutoInc : ftInteger);
    // Made unique in case it equals the id field's name. Nothing in this function fills it; it
    // stays empty for the caller.
    if (!o.DopFieldName.isEmpty())
        defs.Add(UniqueName(defs, o.DopFieldName), ftString, 10);
    // Holds positions instead of field pointers, as the fields of the destination don't exist
    // until CreateDataSet.
    std::vector<std::pair<TField*, int>> columns;   // source field, destination index
    for (int i = 0; i < source->FieldCount(); ++i) {
        TField* field = source->Fields(i);
        // Uniqueness is checked last, because two different source names can become equal once
        // corrected and decoded.
        const QString name = UniqueName(defs, ConversionString(CorrectFieldName(field->FieldName()), o.Decode));
        const TFieldType type = field->DataType();
        // Blobs keep their type and size. Other columns become strings: a text column of 30 keeps
        // 30, while a number, a date or a text column without a size gets 100.
        if (IsBlobType(type))
            defs.Add(name, type, field->Size());
        else
            defs.Add(name, ftString, IsStringType(type) && field->Size() > 0 ? field->Size() : 100);
        columns.emplace_back(field, defs.Count() - 1);
    }
    dest->CreateDataSet();
    // Loaded rows are not user edits; with logging on, each would also be kept in the change log.
    dest->SetLogChanges(false);

    TField* idField = o.IDFieldName.isEmpty() ? nullptr : dest->Fields(0);
    std::vector<std::pair<TField*, TField*>> pairs;
    pairs.reserve(columns.size());
    for (const auto& [field, index] : columns)
        pairs.emplace_back(field, dest->Fields(index));

    const int count = source->RecordCount();
    if (wait)
        wait->setMax(100);
    int shown = -1;
    int recNo = 0;
    for (source->First(); !source->Eof(); source->Next()) {
        ++recNo;
        // Moves the bar only when the whole percentage changes. With 250 records, record 1 gives
        // 0, record 2 still 0 and record 3 gives 1. The check of count also avoids a division by
        // zero.
        if (wait && count > 0 && recNo * 100 / count != shown) {
            shown = recNo * 100 / count;
            wait->setPosition(shown);
        }
        dest->Append();
        for (const auto& [from, to] : pairs) {
            if (from->IsNull())
                continue;
            try {
                // Binary blobs are copied as raw values, since decoding them as text would damage
                // them; memos and strings go through the text conversion.
                if (IsBlobType(to->DataType()) && !IsMemoType(to->DataType()))
                    to->SetValue(from->AsVariant());
                else
                    to->SetAsString(ConversionString(from->AsString(), o.Decode));
            } catch (...) {
                // A value the field cannot hold leaves it empty; the reading goes on.
            }
        }
        // Counts from 1 in source order and has no gaps, because a record is appended even when
        // some of its values could not be copied.
        if (idField && numbered)
            idField->SetValue(recNo);
        dest->Post();
    }
}

// Reads the private copy by the resolved driver.
void ReadCopy(TClientDataSet* dest, const TReadTableOptions& o, int driver, const QString& copyName, IProgress* wait)
{
    // Done before the table is opened, so that the reader meets the chosen code page mark. Option
    // 0, "no change", skips it.
    if (o.DecodeDBF >= 1 && o.DecodeDBF <= 4 && TableFileDrivers::IsDbfDriver(driver))
        CheckDBFCP(copyName, DbfCodePageByte(o.DecodeDBF), false);

    const int kind = GetTableFileType(copyName);
    const bool packet = kind == KindXml || kind == KindCds;
    if (TableFileDrivers::IsTableDriver(driver)) {
        if (TableFileDrivers::IsEngineDriver(driver) && !BDEVersionUsable())
            throw Exception(QStringLiteral("Не могу проинициализировать BDE"));
        const std::unique_ptr<TFileTable> source = OpenSourceTable(driver, copyName);
        // The branch order matters: a dataset packet is recognised before the text and spreadsheet
        // branches, so an XML or client dataset file is loaded as such even when one of those
        // drivers was chosen. If Universal is left with a file of another kind, no branch applies
        // and the dataset stays closed.
        CopyTable(dest, source.get(), o, driver, copyName, wait);
    } else if (packet && (driver == TableFileDrivers::Universal || driver == TableFileDrivers::Text
                          || TableFileDrivers::IsXlsDriver(driver))) {
        TClientDataSet source;
        source.LoadFromFile(copyName);
        ReadDataSet(dest, &source);
    } else if (driver == TableFileDrivers::Text) {
        // The tab is used when it is ticked or no delimiter is given; a delimiter such as ";"
        // counts only with the tab option off.
        const QString delimiter = o.CheckTab || o.Delimiter.isEmpty() ? QStringLiteral("\t") : o.Delimiter;
        ReadTXT(dest, copyName, delimiter, !o.NoHeader, o.NoString, ConversionTypes(qBound(0, o.Decode, 2)), o.NullF,
                o.NullFNum, o.NoCSVAlgoritm, o.MissRows, o.MissRowsToString, o.StopField);
    } else if (TableFileDrivers::IsXlsDriver(driver)) {
        // All spreadsheet drivers share this call and differ in two flags: the first is off for
        // the built-in driver, the other is on only for reading row by row.
        ReadXLS(dest, copyName, driver != TableFileDrivers::XlsBuiltIn, !o.NoHeader, o.MissRows,
                driver == TableFileDrivers::XlsOleRows, o.MissRowsToString, o.StopField, true, nullptr, false,
                TXLSFormatCells(qBound(0, o.UseFormatCells, 2)));
    }
}

} // namespace

namespace TableFileDrivers {
const QStringList& Captions()
{
    // The position of a caption is the driver's number, from 0 for the universal one to 10 for the
    // built-in DBF reader, so new entries may only go at the end.
    static const QStringList captions{
        QStringLiteral("Универсальный"),
        QStringLiteral("DB - файлы Paradox (через BDE)"),
        QStringLiteral("DBF - файлы DBase (через BDE)"),
        QStringLiteral("DBF - файлы FoxPro (через BDE)"),
        QStringLiteral("TXT - драйвер текстовых файлов (через BDE)"),
        QStringLiteral("TXT - текстовый файл с разделителями"),
        QStringLiteral("DBF - файлы DBase (через ADO)"),
        QStringLiteral("XLS - файлы Excel (встроенный драйвер)"),
        QStringLiteral("XLS - файлы Excel (через драйвер OLE-Excel)"),
        QStringLiteral("XLS - файлы Excel (через драйвер OLE-Excel-построчно)"),
        QStringLiteral("DBF - файлы DBase (встроенный драйвер)"),
    };
    return captions;
}
} // namespace TableFileDrivers

const QStringList& DbfCodePageCaptions()
{
    // Positions are the values of DecodeDBF and must stay in step with the table in
    // DbfCodePageByte.
    static const QStringList captions{
        QStringLiteral("Без изменений"),
        QStringLiteral("ANSI (Windows)"),
        QStringLiteral("OEM (DOS)"),
        QStringLiteral("Русская Windows (1251)"),
        QStringLiteral("Русская DOS (866)"),
    };
    return captions;
}

quint8 DbfCodePageByte(int DecodeDBF)
{
    static const quint8 bytes[] = {0, 0x57, 0x26, 0xC9, 0x65};
    // A value outside 0 to 4 gives 0, the same as "no change".
    return DecodeDBF >= 0 && DecodeDBF < 5 ? bytes[DecodeDBF] : 0;
}

// Replaces only the universal driver, judging by the file: a DBF file gets the FoxPro engine
// driver and an Excel file the built-in reader. Other kinds keep Universal, which ReadCopy can
// still use for dataset packets.
int ResolveTableDriver(int Driver, const QString& FileName)
{
    if (Driver != TableFileDrivers::Universal)
        return Driver;
    const int kind = GetTableFileType(FileName);
    if (kind == KindDbf)
        return TableFileDrivers::FoxProBDE;
    if (kind == KindXls)
        return TableFileDrivers::XlsBuiltIn;
    return Driver;
}

// Returns true with the dataset open on its first record. The checks, the variant and the copying
// come before Close, so a failure there leaves the caller's data as it was; a failure during
// reading does not.
bool ReadTableFromParams(TClientDataSet* pCDS, const TReadTableOptions& Options)
{
    if (!pCDS)
        throw Exception(QStringLiteral("Не указан набор данных для загрузки файла"));
    const QString fileName = UnquoteString(Options.FileName);
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        throw Exception(QStringLiteral("Файл ") + Options.FileName + QStringLiteral(" не найден"));

    // The variant is applied to a local set of options, so the caller's stay unchanged. The file
    // name was already taken from the caller's options, so a variant cannot redirect the reading
    // to another file. A variant that fails to load changes nothing.
    TReadTableOptions o = Options;
    if (!o.StoredVariantName.trimmed().isEmpty()) {
        TMemIniFile ini{QString()};
        if (LoadTableFileVariant(o.StoredVariantName, ini))
            ApplyTableFileVariant(ini, o);
    }
    // Follows the variant, which may have chosen another driver.
    const int driver = ResolveTableDriver(o.Driver, fileName);

    const TTableFileCopy copy(fileName);
    const TControlsOff controlsOff(pCDS);
    pCDS->Close();
    const std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет загрузка файла ") + Options.FileName);

    try {
        ReadCopy(pCDS, o, driver, copy.FileName(), wait.get());
    } catch (Exception& e) {
        // The messages name the file the caller gave, not its private copy.
        e.setMessage(QString(e.message()).replace(copy.FileName(), fileName));
        // Rethrows the same exception object, so its type survives and only the text differs.
        throw;
    }
    // Reached with a closed dataset when no reader suited the driver and the kind of file.
    if (!pCDS->Active())
        return false;
    pCDS->First();
    SetDataSetBlobDisplayFull(pCDS, true);
    return true;
}
