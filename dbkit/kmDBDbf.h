// The dBASE parts of the database library's dataset helpers: copying a dataset into a dBASE table
// (its own or a temporary "OSTTEMP" one), deleting a table with its files, and its file name.
#ifndef DBKIT_KMDBDBF_H
#define DBKIT_KMDBDBF_H

#include "platform/tables/Table.h"

#include <QList>
#include <QString>
#include <QStringList>

// Copies SourceDataSet into the dBASE table: a table without a name gets a new one in the local
// temporary folder ("OSTTEMP" + GUID + ".DBF"); level 7; with ClearFields its field definitions
// are dropped first. Extra fields (FieldNames with sizes, kinds and types: a shorter list repeats
// its last element, no kinds means data fields, no sizes 0) are added after the source's. The
// table is left open on its first record.
void ReadDataSetToDBF(TDbf* DestinationDBF, TDataSet* SourceDataSet, bool ClearFields = true,
                      const QStringList& FieldNames = {}, const QList<int>& FieldSizes = {},
                      const QList<TFieldKind>& FieldKinds = {}, const QList<TFieldType>& FieldTypes = {});
// Closes the table and deletes every file of its folder with its name and any extension; clears
// its field and index definitions. False when it has no name or a file could not be deleted.
bool DeleteDBF(TDbf* DBF);
// The table's absolute folder (with a trailing "/") and its file name.
QString GetDBFFileName(TDbf* DBF);

#endif // DBKIT_KMDBDBF_H
