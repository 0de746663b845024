#include "platform/dataset/DBTypes.h"

#include <QMetaEnum>

TStorageKind StorageKindOf(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftLongWord: case ftShortint: case ftByte:
        return TStorageKind::Int;
    case ftFloat: case ftFMTBcd: case ftExtended: case ftSingle:
        return TStorageKind::Float;
    case ftCurrency: case ftBCD:
        return TStorageKind::Currency;
    case ftBoolean:
        return TStorageKind::Bool;
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: case ftOraTimeStamp:
    case ftTimeStampOffset:
        return TStorageKind::DateTime;
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftGuid:
    case ftMemo: case ftFmtMemo: case ftWideMemo: case ftOraClob:
        return TStorageKind::String;
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftParadoxOle:
    case ftDBaseOle: case ftTypedBinary: case ftOraBlob: case ftStream:
        return TStorageKind::Bytes;
    default:
        return TStorageKind::None;
    }
}

QString FieldTypeName(TFieldType type)
{
    static const char* const names[] = {
        "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat",
        "ftCurrency", "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes",
        "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle",
        "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString", "ftLargeint", "ftADT",
        "ftArray", "ftReference", "ftDataSet", "ftOraBlob", "ftOraClob", "ftVariant",
        "ftInterface", "ftIDispatch", "ftGuid", "ftTimeStamp", "ftFMTBcd", "ftFixedWideChar",
        "ftWideMemo", "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint", "ftByte",
        "ftExtended", "ftConnection", "ftParams", "ftStream", "ftTimeStampOffset", "ftObject",
        "ftSingle"};
    const int i = int(type);
    if (i < 0 || i >= int(sizeof(names) / sizeof(names[0])))
        return QStringLiteral("ftUnknown");
    return QString::fromLatin1(names[i]);
}

bool IsStringType(TFieldType type)
{
    return type == ftString || type == ftFixedChar || type == ftWideString
        || type == ftFixedWideChar || type == ftGuid;
}

bool IsMemoType(TFieldType type)
{
    return type == ftMemo || type == ftFmtMemo || type == ftWideMemo || type == ftOraClob;
}

bool IsTextType(TFieldType type)
{
    return IsStringType(type) || IsMemoType(type);
}

bool IsBlobType(TFieldType type)
{
    return IsMemoType(type) || type == ftBlob || type == ftGraphic || type == ftParadoxOle
        || type == ftDBaseOle || type == ftTypedBinary || type == ftOraBlob;
}

bool IsIntegerType(TFieldType type)
{
    return StorageKindOf(type) == TStorageKind::Int;
}

bool IsNumericType(TFieldType type)
{
    const TStorageKind k = StorageKindOf(type);
    return k == TStorageKind::Int || k == TStorageKind::Float || k == TStorageKind::Currency;
}

bool IsDateTimeType(TFieldType type)
{
    return StorageKindOf(type) == TStorageKind::DateTime;
}
