// Enumerations of the dataset layer, with the platform's names and ordinal order (scripts and
// stored files rely on the ordinals).
#ifndef PLATFORM_DATASET_DBTYPES_H
#define PLATFORM_DATASET_DBTYPES_H

#include <QFlags>
#include <QString>
#include <QtGlobal>

enum TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
    ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
    ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
    ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant,
    ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd, ftFixedWideChar, ftWideMemo,
    ftOraTimeStamp, ftOraInterval, ftLongWord, ftShortint, ftByte, ftExtended, ftConnection,
    ftParams, ftStream, ftTimeStampOffset, ftObject, ftSingle
};

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum TDataSetState {
    dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue,
    dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};

enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

enum TFilterOption { foCaseInsensitive = 0x1, foNoPartialCompare = 0x2 };
Q_DECLARE_FLAGS(TFilterOptions, TFilterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFilterOptions)

// Bits in the order of the platform's set (ixPrimary is bit 0).
enum TIndexOption {
    ixPrimary = 0x1, ixUnique = 0x2, ixDescending = 0x4, ixCaseInsensitive = 0x8,
    ixExpression = 0x10, ixNonMaintained = 0x20
};
Q_DECLARE_FLAGS(TIndexOptions, TIndexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TIndexOptions)

enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

enum TDataPacketFormat { dfBinary, dfXML, dfXMLUTF8 };

// How a column keeps its values in a storage.
enum class TStorageKind : quint8 { None, Int, Float, Currency, Bool, DateTime, String, Bytes };

TStorageKind StorageKindOf(TFieldType type);
// The platform's name of a field type ("ftString").
QString FieldTypeName(TFieldType type);

// Type groups as the helpers of the database library test them.
bool IsStringType(TFieldType type);     // string, fixed char, wide string, guid
bool IsTextType(TFieldType type);       // the string types and the memos
bool IsMemoType(TFieldType type);
bool IsBlobType(TFieldType type);       // blobs and memos
bool IsIntegerType(TFieldType type);    // the integer types, auto-increment included
bool IsNumericType(TFieldType type);    // integers, floats, currency, BCD
bool IsDateTimeType(TFieldType type);   // date, time, date-time, time stamp

#endif // PLATFORM_DATASET_DBTYPES_H
