/*
 * Finds marks for invoice rows by following the links between incoming and outgoing rows, then
 * writes the finds into the window's data sets. A TFoundMarks collects them and should hold the
 * window's own marks first, so that a find can complete a mark already there instead of doubling
 * it. FindForRows makes that copy and then walks from each row; ApplyFoundMarks is a separate last
 * step. A stop request makes the searching methods return false, and the set keeps what was
 * gathered until then.
 */
#include "invoices_in/MarksLaterDocs.h"

#include "invoices_in/InInvoiceRowsWalk.h"

#include "core/Progress.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <QVariant>
#include <algorithm>

namespace marksLaterDocs {
namespace {

// Without a Progress nothing can stop the work.
bool stopped(IProgress* Progress)
{
    return Progress && Progress->stopRequested();
}

// Missing text is stored as null, not as an empty string.
void setTextOrNull(TField* Field, const QString& Value)
{
    if (Value.isEmpty())
        Field->Clear();
    else
        Field->SetValue(Value);
}

} // namespace
} // namespace marksLaterDocs

// ---- The found-marks set ------------------------------------------------------------------------

void TFoundMarks::append(const TFoundMark& Mark)
{
    // Taken before the push, so it is the new item's own position. The two hashes hold positions,
    // not pointers, and stay right when FItems grows; removing or reordering items would break
    // them.
    const int index = int(FItems.size());
    FItems.push_back(Mark);
    if (!Mark.Sgtin.isEmpty())
        FBySgtin.insert(Mark.Sgtin, index);
    if (!Mark.Barcode.isEmpty())
        FByBarcode.insert(Mark.Barcode, index);
}

void TFoundMarks::AddExisting(int IDPRIMARY, const QString& Barcode, const QString& Sgtin, int IdLocal)
{
    if (Barcode.isEmpty() && Sgtin.isEmpty())
        return;
    // The 0 marks an item that came from the window and needs no writing; IdLocal is what
    // ApplyFoundMarks later locates the mark by.
    TFoundMark m{IDPRIMARY, Barcode, Sgtin, 0, IdLocal};
    const int index = int(FItems.size());
    FItems.push_back(m);
    // Searches find the first mark of a key, as a locate over the set would.
    if (!Sgtin.isEmpty() && !FBySgtin.contains(Sgtin))
        FBySgtin.insert(Sgtin, index);
    if (!Barcode.isEmpty() && !FByBarcode.contains(Barcode))
        FByBarcode.insert(Barcode, index);
}

// Looks for the find by SGTIN first and by barcode only if that SGTIN is unknown. A match keeps
// its IDPRIMARY and has at most its empty half filled; without a match a new item is added. With S
// already known without a barcode, the find S with barcode B fills in B and sets IsNew to 2.
void TFoundMarks::MergeFoundMark(int IDPRIMARY, const QString& Sgtin, const QString& Barcode)
{
    if (Sgtin.isEmpty() && Barcode.isEmpty())
        return;
    if (!Sgtin.isEmpty()) {
        const auto bySgtin = FBySgtin.constFind(Sgtin);
        if (bySgtin != FBySgtin.cend()) {
            TFoundMark& m = FItems[size_t(*bySgtin)];
            // A barcode already present wins: a different one found for the same SGTIN is dropped.
            if (!Barcode.isEmpty() && m.Barcode.isEmpty()) {
                m.Barcode = Barcode;
                m.IsNew = 2;
                FByBarcode.insert(Barcode, *bySgtin);
            }
            return;
        }
        if (!Barcode.isEmpty()) {
            const auto byBarcode = FByBarcode.constFind(Barcode);
            if (byBarcode != FByBarcode.cend()) {
                TFoundMark& m = FItems[size_t(*byBarcode)];
                // If the mark with this barcode already has another SGTIN, the find is dropped and
                // no second item is made for the barcode.
                if (m.Sgtin.isEmpty()) {
                    m.Sgtin = Sgtin;
                    m.IsNew = 3;
                    FBySgtin.insert(Sgtin, *byBarcode);
                }
                return;
            }
        }
        append(TFoundMark{IDPRIMARY, Barcode, Sgtin, 1, 0});
        return;
    }
    // A find with a barcode alone adds nothing to a known mark, so it matters only when the
    // barcode is new.
    if (!FByBarcode.contains(Barcode))
        append(TFoundMark{IDPRIMARY, Barcode, QString(), 1, 0});
}

int TFoundMarks::Count(int IsNew) const
{
    int n = 0;
    for (const TFoundMark& m : FItems)
        n += m.IsNew == IsNew ? 1 : 0;
    return n;
}

// Kinds with a count of zero get no line, so the text is empty when nothing was found. Three new
// marks and one new SGTIN give two lines.
QString TFoundMarks::Report() const
{
    QStringList lines;
    const struct
    {
        int Kind;
        const char* Text;
    } kinds[] = {{1, "Найдено марок: "},
                 {2, "Найдено новых штрихкодов к уже введенным SGTIN: "},
                 {3, "Найдено новых SGTIN к уже введенным маркам: "}};
    for (const auto& k : kinds)
        if (const int n = Count(k.Kind); n > 0)
            lines << QString::fromUtf8(k.Text) + QString::number(n);
    return lines.join(QStringLiteral("\r\n"));
}

// ---- The walk ------------------------------------------------------------------------------------

TMarksLaterDocs::TMarksLaterDocs(TFbDatabase* DB) : FDB(DB) {}

bool TMarksLaterDocs::FindMarksInLaterDocs(qint64 InRowID, int IDPRIMARY, TFoundMarks& Set, IProgress* Progress)
{
    // Starts from an incoming row, so the first linked row is an outgoing one.
    return walk(InRowID, true, IDPRIMARY, Set, Progress);
}

bool TMarksLaterDocs::FindMarksInPairedIncome(qint64 OutRowID, int IDPRIMARY, TFoundMarks& Set, IProgress* Progress)
{
    // Starts from an outgoing row, so the first linked row is an incoming one.
    return walk(OutRowID, false, IDPRIMARY, Set, Progress);
}

// Steps from row to linked row, changing sides each time, and merges the marks of each row it
// reaches. The starting row's marks are not read. From incoming row 10 linked to outgoing 25,
// linked to incoming 31 with no further link, it reads the marks of 25 and 31.
bool TMarksLaterDocs::walk(qint64 RowID, bool FromIncoming, int IDPRIMARY, TFoundMarks& Set, IProgress* Progress)
{
    TFbTransaction tr(FDB);
    tr.setParams(false, false, false);
    TFbQuery outRow(&tr), inRow(&tr), outMarks(&tr), inMarks(&tr);
    outRow.setSQL(QStringLiteral("select id from out_invoices_rows where id_in_invoices_rows = :id"));
    inRow.setSQL(QStringLiteral("select a.id from in_invoices_rows a join in_invoices_rows_join b on a.id=b.id_in_invoices_rows "
                                "where b.id_out_invoices_rows = :id"));
    outMarks.setSQL(QStringLiteral("select * from out_invoices_marks where id_out_invoices_rows = :id"));
    inMarks.setSQL(QStringLiteral("select * from in_invoices_marks where id_in_invoices_rows = :id"));
    // Rows already walked: links that lead back end the walk.
    QSet<qint64> visitedIn, visitedOut;
    (FromIncoming ? visitedIn : visitedOut).insert(RowID);
    qint64 id = RowID;
    bool incoming = FromIncoming;
    while (id != 0) {
        TFbQuery& link = incoming ? outRow : inRow;
        link.setParam(0, id);
        link.execute();
        // Only the first linked row is followed, even if the query returns several; 0 stands for
        // no link.
        const qint64 next = link.eof() ? 0 : link.value(0).toLongLong();
        link.close();
        // The next row lies on the other side, so that side's set is checked. The two sets are
        // kept apart because IDs of different tables may be equal.
        QSet<qint64>& visited = incoming ? visitedOut : visitedIn;
        if (next == 0 || visited.contains(next))
            break;
        visited.insert(next);
        TFbQuery& marks = incoming ? outMarks : inMarks;
        marks.setParam(0, next);
        for (marks.execute(); !marks.eof(); marks.next()) {
            // The find is booked under the window row the walk was started for, not under the row
            // where it was read.
            Set.MergeFoundMark(IDPRIMARY, marks.value(QStringLiteral("SGTIN")).toString(),
                               marks.value(QStringLiteral("BARCODE")).toString());
            if (marksLaterDocs::stopped(Progress))
                return false;
        }
        marks.close();
        id = next;
        // Picks the other pair of queries for the next step, and must change together with id.
        incoming = !incoming;
    }
    return true;
}

// ---- The window's marks --------------------------------------------------------------------------

bool TMarksLaterDocs::CopyWindowMarks(TClientDataSet* Marks, TFoundMarks& Set, IProgress* Progress)
{
    const TControlsOff off(Marks);
    const TBookmark here = Marks->GetBookmark();
    TField* idPrimary = Marks->FieldByName(QStringLiteral("IDPRIMARY"));
    TField* barcode = Marks->FieldByName(QStringLiteral("BARCODE"));
    TField* sgtin = Marks->FieldByName(QStringLiteral("SGTIN"));
    TField* local = Marks->FieldByName(QStringLiteral("ID_LOCAL"));
    // A stop leaves the loop by break rather than return, so the current mark is restored in that
    // case too.
    bool done = true;
    for (Marks->First(); !Marks->Eof(); Marks->Next()) {
        Set.AddExisting(idPrimary->AsInteger(), barcode->AsString(), sgtin->AsString(), local->AsInteger());
        if (marksLaterDocs::stopped(Progress)) {
            done = false;
            break;
        }
    }
    if (!here.IsEmpty())
        Marks->GotoBookmark(here);
    return done;
}

// Writes the set into the window: items with IsNew 1 become new marks, 2 and 3 fill in one field
// of a mark found by ID_LOCAL, and 0 is left alone. Calling it twice with the same set would
// append the new marks twice.
void TMarksLaterDocs::ApplyFoundMarks(const TFoundMarks& Set, TClientDataSet* Marks, TClientDataSet* Rows)
{
    const TControlsOff marksOff(Marks);
    // New marks are counted per IDPRIMARY, so each row is edited once at the end however many
    // marks it gained.
    QHash<int, int> added;
    for (const TFoundMark& m : Set.Items()) {
        if (m.IsNew == 1) {
            Marks->Append();
            Marks->FieldByName(QStringLiteral("IDPRIMARY"))->SetValue(m.IDPRIMARY);
            marksLaterDocs::setTextOrNull(Marks->FieldByName(QStringLiteral("BARCODE")), m.Barcode);
            marksLaterDocs::setTextOrNull(Marks->FieldByName(QStringLiteral("SGTIN")), m.Sgtin);
            Marks->Post();
            ++added[m.IDPRIMARY];
        } else if ((m.IsNew == 2 || m.IsNew == 3) && Marks->Locate(QStringLiteral("ID_LOCAL"), m.IdLocal)) {
            Marks->Edit();
            // Only the half that was missing is written. The row's count is not raised here, as
            // the number of marks stays the same.
            if (m.IsNew == 2)
                Marks->FieldByName(QStringLiteral("BARCODE"))->SetValue(m.Barcode);
            else
                Marks->FieldByName(QStringLiteral("SGTIN"))->SetValue(m.Sgtin);
            Marks->Post();
        }
    }
    if (added.isEmpty())
        return;
    // Every row of the invoice, whatever the grid's filter shows.
    const TInRowsWalk walk(Rows, true);
    for (auto it = added.cbegin(); it != added.cend(); ++it) {
        if (!Rows->Locate(QStringLiteral("IDPRIMARY"), it.key()))
            continue;
        Rows->Edit();
        TField* count = Rows->FieldByName(QStringLiteral("MARKS_COUNT"));
        // The number is added to the present count, so marks the row had before stay counted.
        count->SetValue(count->AsInteger() + it.value());
        Rows->Post();
    }
}

// Incoming tells which side the window's rows are on, and so the direction of each walk's first
// step.
bool TMarksLaterDocs::FindForRows(TClientDataSet* Rows, TClientDataSet* Marks, bool Incoming, TFoundMarks& Set,
                                  IProgress* Progress)
{
    TClientDataSet* rows = Rows;
    // The keys are copied out first, so the data set need not stay on a row during the long
    // database walks.
    QList<std::pair<int, qint64>> keys;
    {
        const TInRowsWalk rowsWalk(rows, true);
        for (rows->First(); !rows->Eof(); rows->Next())
            keys << std::pair{rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger(),
                              rows->FieldByName(QStringLiteral("ID"))->AsLargeInt()};
    }
    // Must come before the walks: marks the set does not know would be taken for new ones.
    if (!CopyWindowMarks(Marks, Set, Progress))
        return false;
    // Sorted by IDPRIMARY, so the outcome does not depend on the grid's order: a mark reachable
    // from two rows goes to the one with the lower IDPRIMARY.
    std::sort(keys.begin(), keys.end());
    if (Progress) {
        Progress->setMax(keys.size());
        Progress->setPosition(0);
    }
    for (int i = 0; i < keys.size(); ++i) {
        // A row whose ID is 0 has no key to search links by; it is skipped but still counts as
        // progress.
        if (keys[i].second != 0 && !walk(keys[i].second, Incoming, keys[i].first, Set, Progress))
            return false;
        if (Progress) {
            Progress->setPosition(i + 1);
            // Asked again here because walk looks for a stop only after reading a mark, and a row
            // without linked marks would miss it.
            if (Progress->stopRequested())
                return false;
        }
    }
    return true;
}
