/*
 * Reads a supplier's table file into a temporary dataset and copies its columns into the import
 * row set. The file is read either directly by a stored variant or through the interactive reader;
 * a mapping preset then decides which file column feeds which row-set field. Those pairs are
 * resolved once, before the rows are walked, so the copying loop does no lookups by name.
 */
#include "import/ImportVariants.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "grid/kmCopyTable2TableUnit.h"
#include "import/ImpInvRows.h"
#include "import/ReadTable.h"
#include "import/ReadTableFromParams.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/IniUnit.h"

#include <QFileInfo>

namespace {

const QString LoaderSection = QStringLiteral("invoiceloader");

// A row-set field with the file's column that fills it.
struct TMappedColumn
{
    TField* Target = nullptr;
    TField* Source = nullptr;
};

} // namespace

void ReadInvoiceByVariant(TDataSet* RowSet, TStringList* Header, const QString& VariantName, qint64 IDOrg,
                          const QString& FileName)
{
    Q_UNUSED(Header);
    // An empty file name passes this check on purpose of the interactive path below; only a named
    // file has to exist.
    if (!FileName.isEmpty() && !QFileInfo(FileName).isFile())
        throw Exception(QStringLiteral("Файл ") + FileName + QStringLiteral(" не найден"));
    TClientDataSet table;
    if (!FileName.isEmpty() && !VariantName.isEmpty()) {
        TReadTableOptions options;
        options.FileName = FileName;
        options.StoredVariantName = VariantName;
        options.Decode = 1;
        if (!ReadTableFromParams(&table, options))
            throw Exception(QStringLiteral("Не могу загрузить накладную из файла настроек: ") + VariantName);
    }
    const QString id = QString::number(IDOrg);
    QString chosen = VariantName;
    // The table is still closed when the file or the variant name was empty. A false result from
    // the reader ends the import with the row set untouched.
    if (!table.Active()) {
        if (!ReadTable(&table, QString(), QString(), QString(), QStringLiteral("invoiceloader_") + id, chosen))
            return;
    }
    QString inUse = !VariantName.isEmpty() ? VariantName : chosen;
    if (inUse.isEmpty())
        inUse = AppIniFile().ReadString(LoaderSection, QStringLiteral("VarName_") + id, QString());
    if (VariantName.isEmpty())
        return;

    TStringList mapping;
    if (!LoadTab2TabVariant(&mapping, VariantName))
        throw Exception(QStringLiteral("Не могу скопировать набор параметров из файла: ") + VariantName);
    if (!inUse.isEmpty())
        AppIniFile().WriteString(LoaderSection, QStringLiteral("varname_") + id, inUse);

    // The column of each row-set field, found once: the first key whose mapped column the file has.
    std::vector<TMappedColumn> columns;
    for (const TImpInvFieldKeys& value : ImportRowSetKeys()) {
        TMappedColumn column;
        // The order of the keys is their priority. If the first key maps to a column the file
        // lacks and the second to one it has, the second is used; a key absent from the mapping is
        // passed over.
        for (const QString& key : value.Keys) {
            const int i = mapping.IndexOfName(key);
            if (i < 0)
                continue;
            if (TField* source = table.FindField(mapping.ValueFromIndex(i))) {
                column.Source = source;
                break;
            }
        }
        if (!column.Source || value.FieldName.isEmpty())
            continue;   // no column, or a value read and not kept
        column.Target = RowSet->FindField(value.FieldName);
        if (column.Target)
            columns.push_back(column);
    }

    // The stored Source fields belong to the temporary table, so AsString gives the value of its
    // current row. Rows are added after those already in RowSet, and rows posted before an error
    // stay there.
    for (table.First(); !table.Eof(); table.Next()) {
        RowSet->Append();
        for (const TMappedColumn& column : columns)
            SetImpInvFieldFromText(column.Target, column.Source->AsString());
        RowSet->Post();
    }
}

void TImportVariantReader::ReadInvoiceByVariant(TClientDataSet* RowSet, TStringList& Header, const QString& VariantName,
                                                qint64 ID_ORG, const QString& FileName)
{
    ::ReadInvoiceByVariant(RowSet, &Header, VariantName, ID_ORG, FileName);
}
