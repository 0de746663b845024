// The host table's rows in a client dataset and in its file ("crptalt_hosts.cds" in our binary
// client-dataset form).
#include "marking/GisMTCashUtilsUnit.h"
#include "marking/GisMTCashUtils_p.h"

#include "platform/dataset/ClientDataSet.h"

#include <QFileInfo>

namespace TGisMTCashUtils {

namespace {

// The sizes 100 and 1000 are repeated as the cuts in fillDataSet, so change them together.
// CreateDataSet comes last because it builds the dataset from the fields added before it.
void defineFields(TClientDataSet& ds)
{
    ds.AddField(QStringLiteral("ID"), ftInteger);
    ds.AddField(QStringLiteral("NAME"), ftString, 100);
    ds.AddField(QStringLiteral("AVG_TIME"), ftInteger);
    ds.AddField(QStringLiteral("PING"), ftInteger);
    ds.AddField(QStringLiteral("CODE"), ftInteger);
    ds.AddField(QStringLiteral("DESCRIPTION"), ftString, 1000);
    ds.AddField(QStringLiteral("LockedDT"), ftDateTime);
    ds.AddField(QStringLiteral("LockedDTTo"), ftDateTime);
    ds.AddField(QStringLiteral("AutoLock"), ftSmallint);
    ds.CreateDataSet();
}

// An invalid date is stored as null, which dateOf turns back into an invalid QDateTime. IsFree
// depends on this, since it tests the dates with isValid.
void setDate(TField* f, const QDateTime& v)
{
    if (v.isValid())
        f->SetAsDateTime(v);
    else
        f->Clear();
}

void fillDataSet(TClientDataSet& ds, const QList<THostRow>& Rows)
{
    for (const THostRow& r : Rows) {
        ds.Append();
        ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(r.ID);
        ds.FieldByName(QStringLiteral("NAME"))->SetValue(r.NAME.left(100));
        ds.FieldByName(QStringLiteral("AVG_TIME"))->SetAsInteger(r.AVG_TIME);
        ds.FieldByName(QStringLiteral("PING"))->SetAsInteger(r.PING);
        ds.FieldByName(QStringLiteral("CODE"))->SetAsInteger(r.CODE);
        // An empty description is stored as null; textOf in LoadHostsFile reads null back as empty
        // text.
        if (r.DESCRIPTION.isEmpty())
            ds.FieldByName(QStringLiteral("DESCRIPTION"))->Clear();
        else
            ds.FieldByName(QStringLiteral("DESCRIPTION"))->SetValue(r.DESCRIPTION.left(1000));
        setDate(ds.FieldByName(QStringLiteral("LockedDT")), r.LockedDT);
        setDate(ds.FieldByName(QStringLiteral("LockedDTTo")), r.LockedDTTo);
        ds.FieldByName(QStringLiteral("AutoLock"))->SetAsInteger(r.AutoLock);
        ds.Post();
    }
}

QDateTime dateOf(TField* f)
{
    return f->IsNull() ? QDateTime() : f->AsDateTime();
}

} // namespace

namespace Internal {

void HostRowsToDataSet(TClientDataSet& DataSet, const QList<THostRow>& Rows)
{
    // DataSet may come with a structure and rows of its own, so it is closed and both its fields
    // and its field definitions are dropped before the new ones are added.
    DataSet.Close();
    DataSet.ClearFields();
    DataSet.FieldDefs().Clear();
    defineFields(DataSet);
    fillDataSet(DataSet, Rows);
}

} // namespace Internal

// The end of the lock decides when it is set: a lock until 12:00 still holds at 12:00 exactly and
// is over just after. A start without an end is a lock with no time limit, and a row with neither
// date is free. AutoLock plays no part.
bool THostRow::IsFree(const QDateTime& Now) const
{
    if (LockedDTTo.isValid())
        return LockedDTTo < Now;
    return !LockedDT.isValid();
}

// Rows is emptied first, and whenever the result is false it is empty too, so the caller never
// gets part of a table.
bool LoadHostsFile(const QString& FileName, QList<THostRow>& Rows)
{
    Rows.clear();
    if (!QFileInfo::exists(FileName))
        return false;
    try {
        TClientDataSet ds;
        ds.LoadFromFile(FileName);
        // A file lacking either of these columns is refused as a whole. The other columns may be
        // missing: intOf then gives 0 and textOf an empty text.
        if (!ds.FindField(QStringLiteral("LockedDTTo")) || !ds.FindField(QStringLiteral("AutoLock")))
            return false;
        auto intOf = [&](const char* Name) {
            TField* f = ds.FindField(QLatin1String(Name));
            return f && !f->IsNull() ? f->AsInteger() : 0;
        };
        auto textOf = [&](const char* Name) {
            TField* f = ds.FindField(QLatin1String(Name));
            return f && !f->IsNull() ? f->AsString() : QString();
        };
        TField* lockedDT = ds.FindField(QStringLiteral("LockedDT"));
        for (ds.First(); !ds.Eof(); ds.Next()) {
            THostRow r;
            r.ID = intOf("ID");
            r.NAME = textOf("NAME");
            r.AVG_TIME = intOf("AVG_TIME");
            r.PING = intOf("PING");
            r.CODE = intOf("CODE");
            r.DESCRIPTION = textOf("DESCRIPTION");
            r.LockedDT = lockedDT ? dateOf(lockedDT) : QDateTime();
            r.LockedDTTo = dateOf(ds.FieldByName(QStringLiteral("LockedDTTo")));
            r.AutoLock = intOf("AutoLock");
            Rows << r;
        }
        return true;
    } catch (const std::exception&) {
        // A file that cannot be read counts as absent; the next check writes a new one.
        Rows.clear();
        return false;
    }
}

// Unlike loading, nothing is caught here, so a failed write reaches the caller as an exception.
void SaveHostsFile(const QString& FileName, const QList<THostRow>& Rows)
{
    TClientDataSet ds;
    Internal::HostRowsToDataSet(ds, Rows);
    ds.SaveToFile(FileName, dfBinary);
}

} // namespace TGisMTCashUtils
