/*
 * Builds a dBASE table from a dataset, removes such a table with the files of the same base name,
 * and tells its file name. The export closes the table, derives its fields from the source,
 * creates and reopens it, takes exclusive use where it can, and then copies record by record.
 * Controls are switched off during the work and on again whether it succeeds or throws. After a
 * successful export SourceDataSet is left open and past its last record. Deletion reports trouble
 * by logging it or returning false, while the export lets its exceptions through.
 */
#include "dbkit/kmDBDbf.h"

#include "core/Exception.h"
#include "dbkit/kmDBDataSet.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A list shorter than the names repeats its last element: with three names and the types ftString
// and ftInteger, the third field is ftInteger too. The fallback serves only an empty list.
template <class T>
T At(const QList<T>& list, int k, const T& fallback)
{
    if (list.isEmpty())
        return fallback;
    return k < list.size() ? list[k] : list.last();
}

} // namespace

void ReadDataSetToDBF(TDbf* DestinationDBF, TDataSet* SourceDataSet, bool ClearFields, const QStringList& FieldNames,
                      const QList<int>& FieldSizes, const QList<TFieldKind>& FieldKinds,
                      const QList<TFieldType>& FieldTypes)
{
    if (!FieldNames.isEmpty() && FieldTypes.isEmpty())
        throw Exception(QStringLiteral("В списке типов полей должен быть хотя бы один элемент"));
    TDbf* dbf = DestinationDBF;
    dbf->DisableControls();
    bool tookExclusive = false;
    try {
        dbf->Close();
        if (dbf->TableName().trimmed().isEmpty())
            dbf->SetTableName(GetUniqueFileName1(GetLocalTempDir(), QStringLiteral("OSTTEMP"), QStringLiteral("DBF"), ntGUID));
        dbf->SetTableLevel(7);
        if (ClearFields) {
            dbf->FieldDefs().Clear();
            dbf->ClearFields();
        }
        dbf->SetIndexFieldNames(QString());
        dbf->SetIndexName(QString());
        dbf->SetFiltered(false);
        if (!SourceDataSet->Active())
            SourceDataSet->Open();

        // Flag 4 is left out and 8 given, so time fields become date-time rather than strings.
        CopyFieldDefs(dbf, SourceDataSet, 0, 1 | 2 | 8 | 16 | 32);
        for (int k = 0; k < FieldNames.size(); ++k)
            FindOrAddField(dbf, FieldNames[k], At(FieldTypes, k, ftString), At(FieldKinds, k, fkData),
                           At(FieldSizes, k, 0));

        dbf->CreateTable();
        dbf->Open();
        if (!dbf->Exclusive()) {
            try {
                dbf->Close();
                dbf->SetExclusive(true);
                dbf->Open();
                tookExclusive = true;
            } catch (...) {
                // Another user has it open: it is filled shared.
                dbf->SetExclusive(false);
                if (!dbf->Active())
                    dbf->Open();
            }
        }

        SourceDataSet->DisableControls();
        try {
            const int n = SourceDataSet->FieldCount();
            std::vector<TField*> target(size_t(n), nullptr);
            for (int i = 0; i < n; ++i) {
                const QString name = SourceDataSet->Fields(i)->FieldName();
                // The same position is tried first; with ClearFields false, fields kept from
                // before can shift the order, and then the search by name finds the match.
                TField* f = i < dbf->FieldCount() && dbf->Fields(i)->FieldName().compare(name, Qt::CaseInsensitive) == 0
                    ? dbf->Fields(i)
                    : dbf->FindField(name);
                if (f && f->IsDataField() && !f->ReadOnly())
                    target[size_t(i)] = f;
            }
            for (SourceDataSet->First(); !SourceDataSet->Eof(); SourceDataSet->Next()) {
                dbf->Append();
                for (int i = 0; i < n; ++i)
                    if (target[size_t(i)])
                        target[size_t(i)]->SetAsVariant(SourceDataSet->Fields(i)->AsVariant());
                dbf->Post();
            }
        } catch (...) {
            // The outer handler restores only the table's controls, so those of the source are
            // restored here.
            SourceDataSet->EnableControls();
            if (dbf->State() == dsInsert)
                dbf->Cancel();
            throw;
        }
        SourceDataSet->EnableControls();
        dbf->FlushBuffers();
        dbf->First();
    } catch (...) {
        dbf->EnableControls();
        throw;
    }
    if (tookExclusive) {
        try {
            // Giving up exclusive use takes a close and a reopen, so the record number is kept to
            // return to the same record.
            const int recNo = dbf->RecNo();
            dbf->Close();
            dbf->SetExclusive(false);
            dbf->Open();
            if (recNo > 0)
                dbf->SetRecNo(recNo);
        } catch (...) {
            // Giving exclusivity back is best effort.
        }
    }
    dbf->EnableControls();
}

bool DeleteDBF(TDbf* DBF)
{
    try {
        DBF->Close();
        // False when no file matched: a table whose files are gone was not deleted now.
        bool matched = false;
        bool deleted = true;
        const QString full = DBF->FullFileName();
        if (!full.isEmpty()) {
            const QFileInfo fi(full);
            const QString base = fi.completeBaseName();
            const QStringList entries = fi.dir().entryList(QDir::Files);
            for (const QString& e : entries) {
                const QFileInfo ei(e);
                // "orders.dbf" takes "ORDERS.mdx" with it but not "orders.old.dbf", whose base
                // name is "orders.old".
                if (ei.completeBaseName().compare(base, Qt::CaseInsensitive) == 0 && !ei.suffix().isEmpty()) {
                    matched = true;
                    // The removal stands before "&& deleted", so the remaining files are still
                    // tried after one has failed.
                    deleted = QFile::remove(fi.dir().filePath(e)) && deleted;
                }
            }
        }
        const bool result = matched && deleted;
        DBF->FieldDefs().Clear();
        DBF->ClearFields();
        while (!DBF->IndexDefs().empty())
            DBF->DeleteIndex(DBF->IndexDefs().front().Name);
        return result;
    } catch (...) {
        LogCurrentException(QStringLiteral("DeleteDBF"));
        return false;
    }
}

QString GetDBFFileName(TDbf* DBF)
{
    // The two parts are joined as they are, so AbsolutePath has to end with a separator.
    return DBF->AbsolutePath() + QFileInfo(DBF->FullFileName()).fileName();
}
