// Marks of the later documents of a batch: the walk from an incoming row to the outgoing row
// shipped from it, from there to the incoming row made from that outgoing row on a transfer, and
// so on; the marks found are merged into a set that starts from the marks a window already holds,
// and the set is applied to the window's marks and rows. No widgets; both invoice windows use it.
#ifndef INVOICES_IN_MARKSLATERDOCS_H
#define INVOICES_IN_MARKSLATERDOCS_H

#include <QHash>
#include <QSet>
#include <QString>
#include <vector>

class IProgress;
class TClientDataSet;
class TFbDatabase;

// One mark of the found-marks set. IsNew: 0 a mark already in the window, 1 a new mark, 2 a new
// mark text for an SGTIN already in the window, 3 a new SGTIN for a mark text already in it.
struct TFoundMark
{
    int IDPRIMARY = 0;
    QString Barcode;
    QString Sgtin;
    int IsNew = 0;
    int IdLocal = 0;
};

class TFoundMarks
{
public:
    // A mark the window holds (IsNew 0).
    void AddExisting(int IDPRIMARY, const QString& Barcode, const QString& Sgtin, int IdLocal);
    // A stored mark of a later document for the row IDPRIMARY, matched against the whole set.
    void MergeFoundMark(int IDPRIMARY, const QString& Sgtin, const QString& Barcode);
    int Count(int IsNew) const;
    // The lines of the question, "\r\n" between them; empty when nothing new was found.
    QString Report() const;
    const std::vector<TFoundMark>& Items() const { return FItems; }

private:
    void append(const TFoundMark& Mark);
    std::vector<TFoundMark> FItems;
    // The first mark of each SGTIN and of each mark text.
    QHash<QString, int> FBySgtin, FByBarcode;
};

class TMarksLaterDocs
{
public:
    explicit TMarksLaterDocs(TFbDatabase* DB);

    // The walk from an incoming row (the incoming window) and from an outgoing row (the outgoing
    // window); every stored mark on the way is merged for IDPRIMARY. False when Progress asked to
    // stop. A row met twice ends the walk.
    bool FindMarksInLaterDocs(qint64 InRowID, int IDPRIMARY, TFoundMarks& Set, IProgress* Progress = nullptr);
    bool FindMarksInPairedIncome(qint64 OutRowID, int IDPRIMARY, TFoundMarks& Set, IProgress* Progress = nullptr);

    // The whole command's search: the window's marks (Marks) as the set's start, then the walk from
    // every stored row of Rows in IDPRIMARY order, from an incoming row (Incoming) or an outgoing
    // one. False when stopped.
    bool FindForRows(TClientDataSet* Rows, TClientDataSet* Marks, bool Incoming, TFoundMarks& Set,
                     IProgress* Progress = nullptr);

    // The marks of Marks that have a text or an SGTIN, as the set's start; false on a stop.
    static bool CopyWindowMarks(TClientDataSet* Marks, TFoundMarks& Set, IProgress* Progress = nullptr);
    // The new marks into Marks (and MARKS_COUNT of their rows in Rows), the new texts and SGTINs
    // into the window's marks found by ID_LOCAL.
    static void ApplyFoundMarks(const TFoundMarks& Set, TClientDataSet* Marks, TClientDataSet* Rows);

private:
    bool walk(qint64 RowID, bool FromIncoming, int IDPRIMARY, TFoundMarks& Set, IProgress* Progress);
    TFbDatabase* FDB;
};

#endif // INVOICES_IN_MARKSLATERDOCS_H
