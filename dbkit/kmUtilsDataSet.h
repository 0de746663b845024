// Dataset helpers of the core utility unit: copies of any dataset into an in-memory client
// dataset (whole, with extra fields, with progress) and the Base64 packet that travels in the
// answers of the local JSON service.
#ifndef DBKIT_KMUTILSDATASET_H
#define DBKIT_KMUTILSDATASET_H

#include "platform/dataset/ClientDataSet.h"

#include <QList>
#include <QString>
#include <QStringList>

class IProgress;

// Re-reads the current record: a record being edited or inserted is posted and edited again;
// otherwise edit mode is entered and cancelled. A closed dataset is left alone.
void RefreshRecord(TDataSet* DataSet);

// Fills Destination with Source's records. Extra fields (FieldNames with their types, kinds and
// sizes; a shorter array repeats its last element; no kinds means fkData, no sizes 0) are added
// to the fields of Source. With a data field among FieldKinds the records are copied one by one;
// otherwise Destination takes Source's data packet. Source's visible records are taken, in its
// order. Throws "В списке типов полей должен быть хотя бы один элемент" for names without types.
void ReadDataSet(TClientDataSet* Destination, TDataSet* Source, const QStringList& FieldNames = {},
                 const QList<TFieldType>& FieldTypes = {}, const QList<TFieldKind>& FieldKinds = {},
                 const QList<int>& FieldSizes = {}, bool UseGetRecords = false, bool ClearFieldDefs = true);

// Copies every record of Source into Destination; unless ByName, Destination is rebuilt with
// Source's structure first, else records go into its fields of the same names. Returns the
// number of records copied. Progress (may be null) gets "Идет копирование файлов" and a step per
// record. An error cancels the record being added and passes on.
int CopyDataSetToCDS(TClientDataSet* Destination, TDataSet* Source, IProgress* Progress, bool ByName);

// Rebuilds Destination from Source's fields (auto-increment fields become integers, 64-bit
// integers floats), led by an auto-increment field AutoIncFieldName when given, and copies every
// record; SkipEmptyValues leaves out values that IsFieldEmptyOrZero counts as empty. An error
// passes on when RaiseErrors, otherwise it goes to the error notice ("Не могу сохранить данные")
// and Destination keeps the records copied so far.
void SaveDataSetAsCDS(TClientDataSet* Destination, TClientDataSet* Source, bool SkipEmptyValues,
                      const QString& AutoIncFieldName, IProgress* Progress, bool RaiseErrors);

// Source's visible records as a binary data packet, Base64 on one line.
QString DataSetToBase64(TDataSet* Source);
// Replaces Destination's structure and records with the packet; throws for text that is not
// Base64 or not a packet.
void LoadCDSFromBase64(const QString& Text, TClientDataSet* Destination);

#endif // DBKIT_KMUTILSDATASET_H
