/*
 * Gives an invoice's rows marks read from marks_buffer, up to each row's quantity. Run first
 * collects the SGTINs and box numbers the invoice already has, then visits the rows: bySgtin
 * searches by the row's barcode or GTIN, and afterBarcode takes the entries scanned behind the
 * row's barcode. Both end in addMark, which writes the mark, raises the row's count and extends
 * the collected sets, and the next checks for room and duplicates rely on that. The buffer itself
 * is only read; the mark keeps the entry's ID in ID_MARKS_BUFFER.
 */
#include "invoices_in/MarksFromBuffer.h"

#include "invoices_in/InInvoiceMarks.h"

#include "core/Progress.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/MDLPUtilsMarks.h"

namespace {

struct TBufferEntry
{
    qint64 ID = 0;
    QString Barcode, Sgtin;
    bool Used = false, Deleted = false;
};

TBufferEntry bufferEntry(TFbQuery& q)
{
    TBufferEntry e;
    e.ID = q.value(QStringLiteral("ID")).toLongLong();
    e.Barcode = q.value(QStringLiteral("BARCODE")).toString();
    e.Sgtin = q.value(QStringLiteral("SGTIN")).toString();
    // Used and Deleted ask only whether the column is filled, whatever it holds.
    e.Used = !q.isNull(q.fieldIndex(QStringLiteral("ID_IN_INVOICES_MARKS")));
    e.Deleted = !q.isNull(q.fieldIndex(QStringLiteral("REGDT_DELETED")));
    return e;
}

} // namespace

TMarksFromBuffer::TMarksFromBuffer(TFbDatabase* DB, TClientDataSet* Rows, TClientDataSet* Marks)
    : FDB(DB), FRows(Rows), FMarks(Marks)
{
    Since = DefaultSince();
}

QDateTime TMarksFromBuffer::DefaultSince()
{
    // 720 hours are 30 days of elapsed time, so after a clock change in between the result need
    // not fall on midnight.
    return QDateTime(QDate::currentDate(), QTime(0, 0)).addSecs(-720 * 3600);
}

// Works on the current row of FRows. The comparison is strict and allows fractions: quantity 5
// with 5 marks has no room, while 2.5 with 2 marks still takes a third.
bool TMarksFromBuffer::hasRoom() const
{
    return TInInvoiceMarks::RowQuantity(FRows)
        > TRational(qint64(FRows->FieldByName(QStringLiteral("MARKS_COUNT"))->AsInteger()));
}

// FRows must stand on the row that receives the mark: its IDPRIMARY ties the mark to it, and its
// count is raised. An empty Sgtin or Sscc leaves its field unset.
void TMarksFromBuffer::addMark(qint64 BufferID, const QString& Barcode, const QString& Sgtin, const QString& Sscc)
{
    FMarks->Append();
    FMarks->FieldByName(QStringLiteral("IDPRIMARY"))->SetValue(FRows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger());
    FMarks->FieldByName(QStringLiteral("BARCODE"))->SetValue(Barcode);
    if (!Sgtin.isEmpty())
        FMarks->FieldByName(QStringLiteral("SGTIN"))->SetValue(Sgtin);
    if (!Sscc.isEmpty())
        FMarks->FieldByName(QStringLiteral("BOXNUMBER"))->SetValue(Sscc);
    FMarks->FieldByName(QStringLiteral("ID_MARKS_BUFFER"))->SetValue(BufferID);
    FMarks->Post();
    // Remembered at once, so that neither a later entry nor a later row takes the same mark again.
    if (!Sgtin.isEmpty())
        FSgtins.insert(Sgtin);
    if (!Sscc.isEmpty())
        FBoxes.insert(Sscc);
    FRows->Edit();
    // hasRoom reads this field, so the callers' loops end through this increase.
    TField* count = FRows->FieldByName(QStringLiteral("MARKS_COUNT"));
    count->SetValue(count->AsInteger() + 1);
    FRows->Post();
    ++FPlaced;
}

// Takes entries in the order of their IDs until the row is full or the entries run out.
void TMarksFromBuffer::bySgtin(TFbQuery& Query)
{
    const QString barcode = FRows->FieldByName(QStringLiteral("BARCODE"))->AsString().trimmed();
    const QString gtin = FRows->FieldByName(QStringLiteral("GTIN"))->AsString().trimmed();
    if ((barcode.isEmpty() && gtin.isEmpty()) || !hasRoom())
        return;
    // Only a value the row has is searched for: an empty one would take every SGTIN.
    const QString first = QLatin1Char('%') + (barcode.isEmpty() ? gtin : barcode) + QLatin1Char('%');
    // A missing value is replaced by the other one, so both patterns are then the same: barcode
    // 460123 without a GTIN searches twice for %460123%.
    const QString second = QLatin1Char('%') + (gtin.isEmpty() ? barcode : gtin) + QLatin1Char('%');
    Query.setParam(QStringLiteral("BC"), first);
    Query.setParam(QStringLiteral("BC1"), second);
    Query.setParam(QStringLiteral("dt"), Since);
    for (Query.execute(); !Query.eof() && hasRoom(); Query.next()) {
        const TBufferEntry e = bufferEntry(Query);
        if (e.Sgtin.isEmpty())
            break;
        // The query cannot leave out marks placed during this run, since the buffer table is not
        // updated here; the set does it.
        if (FSgtins.contains(e.Sgtin))
            continue;
        addMark(e.ID, e.Barcode, e.Sgtin, QString());
    }
    Query.close();
}

// Scans finds where the row's barcode was scanned, and Following reads the buffer onward from each
// such place, relying on IDs rising in scanning order.
void TMarksFromBuffer::afterBarcode(TFbQuery& Scans, TFbQuery& Following)
{
    const QString barcode = FRows->FieldByName(QStringLiteral("BARCODE"))->AsString();
    if (barcode.isEmpty() || !hasRoom())
        return;
    // The IDs are gathered and the query closed before any run is read, so Following works from a
    // finished list.
    QList<qint64> scans;
    Scans.setParam(QStringLiteral("BC"), barcode);
    Scans.setParam(QStringLiteral("dt"), Since);
    for (Scans.execute(); !Scans.eof(); Scans.next())
        scans << Scans.value(QStringLiteral("ID")).toLongLong();
    Scans.close();
    for (const qint64 scan : scans) {
        if (!hasRoom())
            break;
        Following.setParam(0, scan);
        Following.execute();
        // Past the goods barcode's own entry.
        if (!Following.eof())
            Following.next();
        if (Following.eof()) {
            Following.close();
            continue;
        }
        // The first entry behind the goods barcode decides the kind of the run: unit marks if it
        // has an SGTIN, boxes if an SSCC can be extracted from it. If it fits neither, this scan
        // yields nothing.
        const TBufferEntry first = bufferEntry(Following);
        if (first.Barcode.size() > 20 && !first.Sgtin.isEmpty() && !first.Deleted) {
            // The first 14 characters of an SGTIN are its GTIN; the run ends at the first mark of
            // other goods.
            const QString gtin = first.Sgtin.left(14);
            for (; !Following.eof() && hasRoom(); Following.next()) {
                const TBufferEntry e = bufferEntry(Following);
                if (e.Barcode.size() <= 20 || e.Sgtin.isEmpty() || e.Sgtin.left(14) != gtin || e.Deleted)
                    break;
                // A used or already present mark is passed over without ending the run, unlike the
                // conditions above.
                if (!e.Used && !FSgtins.contains(e.Sgtin))
                    addMark(e.ID, e.Barcode, e.Sgtin, QString());
            }
        } else if (first.Barcode.size() > 17 && !TMDLPUtils::ExtractSSCC(first.Barcode).isEmpty() && !first.Deleted) {
            for (; !Following.eof() && hasRoom(); Following.next()) {
                const TBufferEntry e = bufferEntry(Following);
                const QString sscc = TMDLPUtils::ExtractSSCC(e.Barcode);
                if (e.Barcode.size() <= 17 || !e.Sgtin.isEmpty() || sscc.isEmpty() || e.Deleted)
                    break;
                // A box counts as one mark of the row, however many packs it holds.
                if (!e.Used && !FBoxes.contains(sscc))
                    addMark(e.ID, e.Barcode, QString(), sscc);
            }
        }
        Following.close();
    }
}

int TMarksFromBuffer::Run(IProgress* Progress)
{
    // Placed() therefore counts from the latest Run, even if that one fails midway.
    FPlaced = 0;
    FSgtins.clear();
    FBoxes.clear();
    {
        // This walk covers the marks of all rows the set shows, since a mark may stand only once
        // in the invoice. The bookmark puts the current mark back afterwards.
        const TControlsOff off(FMarks);
        const TBookmark here = FMarks->GetBookmark();
        for (FMarks->First(); !FMarks->Eof(); FMarks->Next()) {
            if (const QString s = FMarks->FieldByName(QStringLiteral("SGTIN"))->AsString(); !s.isEmpty())
                FSgtins.insert(s);
            if (const QString b = FMarks->FieldByName(QStringLiteral("BOXNUMBER"))->AsString(); !b.isEmpty())
                FBoxes.insert(b);
        }
        if (!here.IsEmpty())
            FMarks->GotoBookmark(here);
    }
    // A row still being edited is posted first, so the search sees its entered values.
    if (FRows->State() == dsEdit || FRows->State() == dsInsert)
        FRows->Post();
    TFbTransaction tr(FDB);
    tr.setParams(false, false, false);
    // The three queries share one transaction and are reused for each row with new parameters.
    TFbQuery sgtins(&tr), scans(&tr), following(&tr);
    sgtins.setSQL(QStringLiteral("select *\r\nfrom marks_buffer a\r\nwhere sgtin is not null and sgtin>''\r\n"
                                 "and (sgtin like :BC or sgtin like :BC1)\r\nand id_in_invoices_marks is null\r\n"
                                 "and regdt_deleted is null\r\nand regdt_created>=:dt\r\norder by a.id"));
    scans.setSQL(QStringLiteral("select *\r\nfrom marks_buffer a\r\nwhere sgtin is null\r\nand (barcode = :BC)\r\n"
                                "and id_in_invoices_marks is null\r\nand regdt_deleted is null\r\n"
                                "and regdt_created>=:dt\r\norder by a.id"));
    // There is no upper limit in this query; the loops in afterBarcode decide where reading ends.
    following.setSQL(QStringLiteral("select * from marks_buffer where id >=:id order by id"));
    if (Progress)
        Progress->setMax(FRows->RecordCount());
    const TControlsOff rowsOff(FRows);
    // The loop edits rows but adds and deletes none, so a record number is enough to return by.
    const int recNo = FRows->RecNo();
    int done = 0;
    for (FRows->First(); !FRows->Eof(); FRows->Next()) {
        if (!OnlyIsMarking || FRows->FieldByName(QStringLiteral("ISMARKING"))->AsInteger() == 1) {
            // The SGTIN search goes first, so afterBarcode gets only the room it leaves.
            bySgtin(sgtins);
            afterBarcode(scans, following);
        }
        if (Progress)
            Progress->setPosition(++done);
    }
    if (recNo > 0 && recNo <= FRows->RecordCount())
        FRows->SetRecNo(recNo);
    return FPlaced;
}
