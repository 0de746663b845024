#include "dbkit/kmUtilsDataSet.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/Variants.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmDBExport.h"
#include "platform/dataset/DataPacket.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"

namespace {

// Opens a dataset for a scope and closes it again when it was closed.
class TKeepOpenState
{
public:
    explicit TKeepOpenState(TDataSet* ds) : m_ds(ds), m_wasOpen(ds->Active()) { m_ds->Open(); }
    ~TKeepOpenState()
    {
        if (!m_wasOpen) {
            try {
                m_ds->Close();
            } catch (...) {
                LogCurrentException(QStringLiteral("TKeepOpenState: closing the dataset"));
            }
        }
    }
    TKeepOpenState(const TKeepOpenState&) = delete;
    TKeepOpenState& operator=(const TKeepOpenState&) = delete;

private:
    TDataSet* m_ds;
    bool m_wasOpen;
};

template <typename T>
T ItemOrLast(const QList<T>& list, qsizetype i, T fallback)
{
    if (list.isEmpty())
        return fallback;
    return list[std::min(i, list.size() - 1)];
}

void CopyValue(TField* from, TField* to)
{
    if (IsDateTimeType(from->DataType()))
        to->SetAsDateTime(from->AsDateTime());
    else
        to->SetAsVariant(from->AsVariant());
}

// Source's visible records as a binary packet with every field of Source: calculated and lookup
// fields go in as stored ones, as a provider's packet carries them.
QByteArray VisiblePacket(TDataSet* Source)
{
    bool allStored = true;
    for (int i = 0; i < Source->FieldCount(); ++i)
        allStored = allStored && Source->Fields(i)->IsDataField();
    if (allStored)
        return TDataSetPacket::Save(*Source, dfBinary, true);
    TClientDataSet copy;
    CopyDataSetToCDS(&copy, Source, nullptr, false);
    return copy.Data();
}

} // namespace

void RefreshRecord(TDataSet* DataSet)
{
    if (!DataSet || !DataSet->Active())
        return;
    if (DataSet->State() == dsEdit || DataSet->State() == dsInsert) {
        DataSet->Post();
        DataSet->Edit();
    } else {
        DataSet->Edit();
        DataSet->Cancel();
    }
}

void ReadDataSet(TClientDataSet* Destination, TDataSet* Source, const QStringList& FieldNames,
                 const QList<TFieldType>& FieldTypes, const QList<TFieldKind>& FieldKinds,
                 const QList<int>& FieldSizes, bool UseGetRecords, bool ClearFieldDefs)
{
    if (!FieldNames.isEmpty() && FieldTypes.isEmpty())
        throw Exception(QStringLiteral("В списке типов полей должен быть хотя бы один элемент"));
    TControlsOff destOff(Destination);
    if (Destination->Active())
        Destination->EmptyDataSet();
    Destination->Close();
    if (ClearFieldDefs)
        Destination->FieldDefs().Clear();
    Destination->SetIndexFieldNames(QString());
    Destination->SetFiltered(false);

    bool copyRows = false;
    if (!FieldNames.isEmpty()) {
        Source->Open();
        CopyFieldDefs(Destination, Source);
        for (qsizetype k = 0; k < FieldNames.size(); ++k)
            FindOrAddField(Destination, FieldNames[k], ItemOrLast(FieldTypes, k, ftUnknown),
                           ItemOrLast(FieldKinds, k, fkData), ItemOrLast(FieldSizes, k, 0));
        copyRows = FieldKinds.contains(fkData);
    }

    if (copyRows) {
        // An added data field holds data that Source's packet would not carry: copy row by row.
        Destination->CreateDataSet();
        Destination->SetLogChanges(false);
        TControlsOff sourceOff(Source);
        Source->FetchAll();
        for (int row = 0; row < Source->RowCount(); ++row) {
            TDataSet::TRowScope scope(Source, row);
            Destination->Append();
            for (int i = 0; i < Source->FieldCount(); ++i) {
                TField* from = Source->Fields(i);
                if (from->IsNull())
                    continue;
                TField* to = Destination->FindField(from->FieldName());
                if (!to || to->ReadOnly())
                    continue;
                CopyValue(from, to);
            }
            Destination->Post();
        }
    } else {
        TControlsOff sourceOff(Source);
        TKeepOpenState open(Source);
        if (UseGetRecords)
            Source->FetchAll();
        Destination->SetData(VisiblePacket(Source));
    }
    Destination->First();
    Destination->SetLogChanges(false);
}

int CopyDataSetToCDS(TClientDataSet* Destination, TDataSet* Source, IProgress* Progress, bool ByName)
{
    TKeepOpenState open(Source);
    Source->FetchAll();
    if (Progress) {
        Progress->setText(QStringLiteral("Идет копирование файлов"));
        Progress->setMax(Source->RecordCount());
    }
    TControlsOff sourceOff(Source);
    TControlsOff destOff(Destination);
    if (!ByName) {
        Destination->Close();
        Destination->ClearFields();
        Destination->FieldDefs().Clear();
        for (int i = 0; i < Source->FieldCount(); ++i) {
            const TField* f = Source->Fields(i);
            Destination->FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
        }
        Destination->CreateDataSet();
        Destination->SetLogChanges(false);
    }
    int copied = 0;
    for (int row = 0; row < Source->RowCount(); ++row) {
        TDataSet::TRowScope scope(Source, row);
        if (Progress)
            Progress->setPosition(row + 1);
        Destination->Append();
        try {
            for (int i = 0; i < Source->FieldCount(); ++i) {
                TField* from = Source->Fields(i);
                TField* to = ByName ? Destination->FindField(from->FieldName())
                                    : (i < Destination->FieldCount() ? Destination->Fields(i) : nullptr);
                if (to)
                    to->SetAsVariant(from->AsVariant());
            }
            Destination->Post();
        } catch (...) {
            Destination->Cancel();
            throw;
        }
        ++copied;
    }
    Destination->First();
    return copied;
}

void SaveDataSetAsCDS(TClientDataSet* Destination, TClientDataSet* Source, bool SkipEmptyValues,
                      const QString& AutoIncFieldName, IProgress* Progress, bool RaiseErrors)
{
    TControlsOff sourceOff(Source);
    TControlsOff destOff(Destination);
    if (Progress)
        Progress->setText(QStringLiteral("Идет сохранение таблицы..."));
    TKeepOpenState open(Source);
    Destination->Close();
    Destination->ClearFields();
    Destination->FieldDefs().Clear();
    for (const QString& name : Destination->GetIndexNames())
        Destination->DeleteIndex(name);
    const int shift = AutoIncFieldName.isEmpty() ? 0 : 1;
    if (shift)
        Destination->FieldDefs().Add(AutoIncFieldName, ftAutoInc);
    for (int i = 0; i < Source->FieldCount(); ++i) {
        const TField* f = Source->Fields(i);
        TFieldType type = f->DataType();
        if (type == ftAutoInc)
            type = ftInteger;
        else if (type == ftLargeint)
            type = ftFloat;
        Destination->FieldDefs().Add(f->FieldName(), type, f->Size());
    }
    Destination->CreateDataSet();
    Destination->SetLogChanges(false);

    try {
        const int count = Source->RowCount();
        if (Progress) {
            Progress->setMax(100);
            Progress->setPosition(0);
        }
        for (int row = 0; row < count; ++row) {
            TDataSet::TRowScope scope(Source, row);
            if (Progress)
                Progress->setPosition(qint64(row + 1) * 100 / count);
            Destination->Append();
            try {
                for (int i = 0; i < Source->FieldCount(); ++i) {
                    TField* from = Source->Fields(i);
                    if (from->IsNull() || (SkipEmptyValues && IsFieldEmptyOrZero(from)))
                        continue;
                    TField* to = Destination->Fields(i + shift);
                    if (!to->ReadOnly())
                        CopyValue(from, to);
                }
                Destination->Post();
            } catch (...) {
                Destination->Cancel();
                throw;
            }
        }
    } catch (const std::exception& e) {
        if (RaiseErrors)
            throw;
        ShowNotice(QStringLiteral("Не могу сохранить данные\r\rСообщение: ") + ExceptionMessage(e),
                   QStringLiteral(" "), -1, nkError);
    }
}

QString DataSetToBase64(TDataSet* Source)
{
    TControlsOff off(Source);
    TKeepOpenState open(Source);
    return QString::fromLatin1(VisiblePacket(Source).toBase64());
}

void LoadCDSFromBase64(const QString& Text, TClientDataSet* Destination)
{
    QString clean = Text;
    clean.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    const auto decoded = QByteArray::fromBase64Encoding(clean.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || clean.trimmed().isEmpty())
        throw Exception(QStringLiteral("Текст не является пакетом данных в кодировке Base64"));
    Destination->SetData(*decoded);
}
