// The shipment notification (601, 612) tied to the marks of the incoming invoice that was typed
// from the supplier's papers: by GTIN or EAN-13, by batch, by price or by the box's hierarchy.
#include "mdlp/MDLPUtilsIncome_p.h"
#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"

#include "core/Variants.h"
#include "core/kmMath.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmStringUtilsRus.h"
#include "core/kmStringUtilsWords.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/LogFileUnit.h"

#include <QHash>
#include <QSet>

namespace TMDLPUtils::Internal {

namespace {

// The columns of an invoice row that positions are matched by, cached so that each invoice is read
// once.
struct TRow601
{
    qint64 ID = 0;
    QString Gtin, Barcode, Seria;
    double Price = 0;
};

// Accepts a 14-character GTIN or a whole SGTIN, which begins with one: the first character is
// dropped and the next 13 taken, so "01234567890123" gives "1234567890123" before CorrectBarCode.
QString ean13Of(const QString& Gtin)
{
    return CorrectBarCode(Gtin.mid(1, 13), false, false, false, false);
}

// Codes as the database compares them, loosely: a key shared by every code equal to it.
QString codeKey(const QString& Code)
{
    // Trailing blanks and letter case are ignored: "AB12  " and "ab12" both give "ab12". Being too
    // loose costs one needless look-up; being too strict would pass over a mark that exists and
    // insert it again.
    qsizetype n = Code.size();
    while (n > 0 && Code.at(n - 1) == u' ')
        --n;
    return Code.left(n).toCaseFolded();
}

// A longer code is not put into the grouped queries of readKnown; it is remembered as unsure and
// looked up on its own.
constexpr qsizetype CodeColumnSize = 100;
// Upper limit of placeholders in one query: 1200 codes are read as 500, 500 and 200.
constexpr qsizetype CodesAtOnce = 500;

// The marks new to our invoices, each with the notification's event and the status it gives,
// written through statements prepared once, in one transaction for the document. A code written is
// looked up again (a code repeated in the document) only once the transaction is committed.
class TNewMarks
{
public:
    // Keeps a reference to Doc, which therefore has to outlive this object.
    explicit TNewMarks(const TIncomeDoc& Doc)
        : m_doc(Doc), m_tr(MDLPDM().FibDB()), m_insert(&m_tr), m_events(m_tr, false)
    {
        m_tr.setParams(true, false, false);
        // Seven placeholders, filled by position in Insert; sent_type is the constant 0 between
        // the third and the fourth.
        m_insert.setSQL(QStringLiteral("insert into in_invoices_marks (id_in_invoices_rows,sgtin,boxnumber,sent_type,price,"
                                       "summary_nds,seria,gtin) values (?,?,?,0,?,?,?,?) returning(id)"));
    }

    // Writes the mark and its event in the same transaction, so neither is committed without the
    // other, and returns the new id. The code is noted in m_written, which is how Settle knows
    // that a commit is due before the next look-up.
    qint64 Insert(qint64 Row, const TIncomePosition& P, const QString& Seria, const QString& Gtin)
    {
        // A zero amount is stored as NULL, so "no price given" and a price of 0 are the same in
        // the table.
        auto money = [](Currency C) { return C.raw() == 0 ? VarNull() : QVariant(C.toDouble()); };
        // The order follows the placeholders of the statement. Just one of SGTIN and box number is
        // filled; the empty SGTIN of a box is what existing() searches by.
        const QVariantList values{Row, P.Box ? VarNull() : QVariant(P.Code), P.Box ? QVariant(P.Code) : VarNull(), money(P.Cost),
                                  money(P.Vat), AsVarNull_String(Seria), AsVarNull_String(Gtin)};
        for (int i = 0; i < values.size(); ++i)
            m_insert.setParam(i, values[i]);
        m_insert.execute();
        // The id has to be taken before close ends the result; the close in turn readies the
        // statement for the next mark.
        const qint64 mark = AsInt64(m_insert.value(0));
        m_insert.close();
        m_events.Record(mark, 0, m_doc.DocumentId, m_doc.RequestId, m_doc.DateMdlp, m_doc.DocType, m_doc.OperDate);
        m_written[P.Box].insert(codeKey(P.Code));
        return mark;
    }

    // Before a code is looked up: the marks written under it are committed.
    void Settle(bool Box, const QString& Key)
    {
        // Commits only when this very code is pending, so a document without repeated codes stays
        // in one transaction.
        if (m_written[Box].contains(Key))
            Commit();
    }

    void Commit()
    {
        // May be called with nothing written. A commit covers SGTINs and boxes alike, so both sets
        // are emptied, but only after it has succeeded.
        if (m_tr.inTransaction())
            m_tr.commit();
        m_written[0].clear();
        m_written[1].clear();
    }

    // After a failure the marks written before it stay, each tied as it was written.
    void KeepAfterFailure()
    {
        // Runs while Run is handling another exception, which it rethrows afterwards. A failure of
        // the commit is therefore logged and swallowed, so that it does not replace the first
        // cause.
        try {
            Commit();
        } catch (...) {
            LogCurrentException(QStringLiteral("Writing the marks of the notification ") + m_doc.DocumentId);
        }
    }

private:
    const TIncomeDoc& m_doc;
    // Declared before the query and the events because both are built on it; members are created
    // in this order and destroyed in reverse.
    TFbTransaction m_tr;
    TFbQuery m_insert;
    TNewMarkEvents m_events;
    // Keys from codeKey not yet committed: [0] holds SGTINs, [1] boxes.
    QSet<QString> m_written[2];   // by Box
};

// Ties the positions of one notification. Each is first sought among the marks already on the
// notification's invoice; failing that, a row of a matching invoice is chosen and the mark is
// found or inserted there. A position ends by raising Processed or by going to NotTied. Invoices,
// rows, packages and known codes are cached, so an object serves a single document and must not be
// reused.
class TShipment
{
public:
    explicit TShipment(TIncomeDoc& Doc) : m_doc(Doc), m_dm(MDLPDM()), m_new(Doc) {}

    void Run(const TShipmentPositions& Positions)
    {
        // Unlike in a 607, unreadable positions stop the work before anything is tied.
        if (!Positions.Error.isEmpty())
            throw EMDLP(Positions.Error);
        for (const QString& r : Positions.Refused)
            m_doc.NotTied(r);
        try {
            tieAll(Positions);
        } catch (...) {
            // What was written before the failure is committed, and the failure itself still
            // reaches the caller.
            m_new.KeepAfterFailure();
            throw;
        }
        // Comes before the completeness check: the exception for positions left over must not cost
        // the marks already inserted.
        m_new.Commit();
        if (m_doc.Processed < Positions.Count)
            throw Except1(QStringLiteral("Не все позиции обработаны")
                          + (m_doc.Unprocessed.isEmpty() ? QString() : QStringLiteral(": ") + m_doc.Unprocessed));
    }

private:
    void tieAll(const TShipmentPositions& Positions)
    {
        const QList<TIncomePosition>& positions = Positions.List;
        // Collected ahead of the loop because batchOf asks for the packages of all SGTINs at once,
        // not one by one.
        QStringList sgtins;
        for (const TIncomePosition& p : positions)
            if (!p.Box)
                sgtins << p.Code;
        m_sgtins = sgtins.join(u',').split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts);
        // Has to precede the loop: mayStand takes a code missing from m_known as absent from the
        // table.
        readKnown(positions);
        for (const TIncomePosition& p : positions) {
            if (!p.Box)
                sgtin(p);
            else if (p.Detail && p.Detail->Child(QStringLiteral("detail")))
                boxByDetails(p);
            else
                box(p);
        }
    }

    // The codes of the positions that stand in IN_INVOICES_MARKS, read in a few queries: a code
    // not among them needs no look-up of its own until it is inserted.
    void readKnown(const QList<TIncomePosition>& Positions)
    {
        // SGTINs and boxes live in different columns, so each kind has its own queries and its own
        // set.
        for (const bool box : {false, true}) {
            QStringList codes;
            QSet<QString> seen;
            for (const TIncomePosition& p : Positions) {
                if (p.Box != box)
                    continue;
                if (p.Code.size() > CodeColumnSize)
                    m_unsure[box].insert(p.Code);   // the exact look-up reports it
                else if (!seen.contains(p.Code)) {
                    // Repeats of a code within the document would only waste placeholders.
                    seen.insert(p.Code);
                    codes << p.Code;
                }
            }
            const QString column = box ? QStringLiteral("boxnumber") : QStringLiteral("sgtin");
            for (qsizetype from = 0; from < codes.size(); from += CodesAtOnce) {
                const QVariantList part(codes.cbegin() + from, codes.cbegin() + std::min(codes.size(), from + CodesAtOnce));
                QStringList marks(part.size(), QStringLiteral("?"));
                const std::unique_ptr<TClientDataSet> d =
                    m_dm.ReadQuery(QStringLiteral("select distinct ") + column + QStringLiteral(" from in_invoices_marks where ")
                                       + column + QStringLiteral(" in (") + marks.join(u',') + u')',
                                   part);
                for (d->First(); !d->Eof(); d->Next())
                    m_known[box].insert(codeKey(d->Fields(0)->AsString()));
            }
        }
    }

    // False when no mark of the code can be in IN_INVOICES_MARKS; true: the look-up sees every mark
    // of the code written so far.
    bool mayStand(const TIncomePosition& P)
    {
        const QString key = codeKey(P.Code);
        if (!m_unsure[P.Box].contains(P.Code) && !m_known[P.Box].contains(key))
            return false;
        m_new.Settle(P.Box, key);
        return true;
    }

    // The mark row belongs to the notification's invoice.
    bool ofTheInvoice(TClientDataSet& M) const
    {
        // Date and number may each match either the supplier's pair of fields or our own,
        // independently of one another. The time of day is dropped before comparing.
        const QDate date = m_doc.DocDate;
        auto field = [&](const char* F) { return M.FieldByName(QString::fromLatin1(F)); };
        return (field("date_doc_orgs")->AsDateTime().date() == date || field("date_doc")->AsDateTime().date() == date)
               && (field("number_doc_orgs")->AsString() == m_doc.DocNum || field("number_doc")->AsString() == m_doc.DocNum)
               && IncomeShipperIs(M, m_doc.Sender, true) && StorageIs(M, m_doc.Receiver);
    }

    // The notification's incoming invoices (not returns), read once a call.
    const QList<qint64>& invoices()
    {
        // A flag of its own, since an empty list is a valid answer and would otherwise be queried
        // again for each position.
        if (!m_invoicesRead) {
            m_invoicesRead = true;
            // The subject_id parameter stands twice in the text but is given once, by name. An
            // invoice without a reason row is left out as well: its invoice_type is null, and
            // null<>1 is not true.
            const std::unique_ptr<TClientDataSet> d = m_dm.ReadQuery(
                QStringLiteral("select n.* from in_invoices n left join orgs a1 on n.id_orgs = a1.id left join orgs a11 on "
                               "n.id_orgs_consignor = a11.id left join orgs a2 on n.id_storage = a2.id left join doc_reasons dr "
                               "on n.id_doc_reasons = dr.id where dr.invoice_type<>1 and n.date_doc_orgs = :doc_date and "
                               "n.number_doc_orgs=:doc_num and (a1.mdlp_storage_id=:subject_id or a11.id is not null and "
                               "a11.mdlp_storage_id=:subject_id) and a2.mdlp_storage_id=:receiver_id"),
                {QStringLiteral("doc_date"), QStringLiteral("doc_num"), QStringLiteral("subject_id"), QStringLiteral("receiver_id")},
                QVariantList{m_doc.DocDate, m_doc.DocNum, m_doc.Sender, m_doc.Receiver});
            for (d->First(); !d->Eof(); d->Next())
                m_invoices << d->FieldByName(QStringLiteral("id"))->AsLargeInt();
        }
        return m_invoices;
    }

    // The rows of an invoice, read once a call.
    const QList<TRow601>& rows(qint64 Invoice)
    {
        const auto cached = m_rows.constFind(Invoice);
        if (cached != m_rows.constEnd())
            return *cached;
        QList<TRow601>& r = m_rows[Invoice];
        const std::unique_ptr<TClientDataSet> d = m_dm.ReadQuery(
            QStringLiteral("select a.* from in_invoices_rows a where a.id_in_invoices = :id_nakl order by a.id"), QVariantList{Invoice});
        for (d->First(); !d->Eof(); d->Next())
            r << TRow601{d->FieldByName(QStringLiteral("id"))->AsLargeInt(), d->FieldByName(QStringLiteral("gtin"))->AsString(),
                         d->FieldByName(QStringLiteral("barcode"))->AsString(), d->FieldByName(QStringLiteral("seria"))->AsString(),
                         d->FieldByName(QStringLiteral("price"))->AsFloat()};
        return r;
    }

    // The first call fetches the packages for all SGTINs of the document; later ones search that
    // set. An empty string means that the package was not found or has no batch.
    QString batchOf(const QString& Sgtin)
    {
        if (!m_packages) {
            m_packages = std::make_unique<TClientDataSet>();
            QString raw;
            GetSGTINSByListPublic(m_doc.IdOrgs, m_sgtins, m_packages.get(), nullptr, raw, nullptr);
        }
        if (m_packages->Locate(QStringLiteral("SGTIN"), Sgtin))
            return m_packages->FieldByName(QStringLiteral("SERIA"))->AsString();
        return {};
    }

    // A new mark of the row, tied with its event.
    void insertMark(qint64 Row, const TIncomePosition& P, const QString& Seria = {}, const QString& Gtin = {})
    {
        // Marks the code as standing from now on, so that a repeat of it in the same document is
        // looked up instead of being inserted blindly.
        m_known[P.Box].insert(codeKey(P.Code));
        m_new.Insert(Row, P, Seria, Gtin);
        ++m_doc.Processed;
    }

    // A mark found in the row gets acceptance type 0.
    void tied(qint64 Mark)
    {
        TieMark(m_doc, false, Mark, 0, {}, {});
        ++m_doc.Processed;
    }

    // Ties the position to a top-level box mark or SGTIN mark of the notification's invoice.
    bool direct(const TIncomePosition& P, Currency Cost, Currency Vat)
    {
        if (!mayStand(P))
            return false;
        const std::unique_ptr<TClientDataSet> m = IncomeMarks(P.Box, P.Code);
        // A box that lies inside another one is passed over; for an SGTIN its place in the
        // hierarchy does not matter.
        for (m->First(); !m->Eof(); m->Next())
            if ((!P.Box || IsTopLevelBox(*m)) && ofTheInvoice(*m)) {
                TieMark(m_doc, false, m->FieldByName(QStringLiteral("id"))->AsLargeInt(), 0, Cost, Vat);
                ++m_doc.Processed;
                return true;
            }
        return false;
    }

    // Looks within one invoice row, without the checks of date, number and parties that direct
    // makes; 0 means no such mark. For a box, "sgtin is null" keeps out the packages that merely
    // name the box they lie in.
    qint64 existing(qint64 Row, const TIncomePosition& P)
    {
        if (!mayStand(P))
            return 0;
        return AsInt64(m_dm.QueryValue(P.Box ? QStringLiteral("select id from in_invoices_marks where id_in_invoices_rows = :id and "
                                                              "sgtin is null and boxnumber = :boxnumber")
                                             : QStringLiteral("select id from in_invoices_marks where id_in_invoices_rows = :id and "
                                                              "sgtin = :sgtin"),
                                       QVariantList{Row, P.Code}));
    }

    // Avoids a duplicate in the row: Seria and Gtin are stored only with a new mark, and a found
    // one keeps its own.
    void placeOn(qint64 Row, const TIncomePosition& P, const QString& Seria = {}, const QString& Gtin = {})
    {
        const qint64 found = existing(Row, P);
        if (found != 0)
            tied(found);
        else
            insertMark(Row, P, Seria, Gtin);
    }

    // Works from the strongest evidence to the weakest: the mark itself, then GTIN or EAN-13, then
    // the batch. The first invoice that gives a row ends the search.
    void sgtin(const TIncomePosition& P)
    {
        if (direct(P, {}, {}))
            return;
        const QString gtin = P.Code.left(14);
        const QString ean = ean13Of(P.Code);
        for (const qint64 invoice : invoices()) {
            QList<TRow601> left = rows(invoice);
            // An invoice with a single row is accepted without comparing codes. With several, only
            // the rows with this GTIN or EAN-13 stay.
            if (left.size() > 1) {
                QList<TRow601> kept;
                for (const TRow601& r : left)
                    if (r.Gtin == gtin || r.Barcode == ean)
                        kept << r;
                left = kept;
            }
            // Points into left, which must not be changed from here on.
            const TRow601* chosen = nullptr;
            if (left.size() == 1) {
                chosen = &left[0];
            } else if (left.size() > 1) {
                // Needed only when several rows share the product, so the service is not asked
                // otherwise. Without a batch the choice is open and the next invoice is tried.
                const QString batch = batchOf(P.Code);
                if (batch.isEmpty())
                    continue;
                // The batch is tried as received, then with its letters turned to Russian, then to
                // Latin, for batches typed with look-alike letters. The received spelling is
                // checked against all rows first, so an exact match beats a converted one.
                for (const QString& b : {batch, TransToRusChars(batch, false), TransToLatChars(batch, false)}) {
                    for (const TRow601& r : left)
                        if (r.Seria == b) {
                            chosen = &r;
                            break;
                        }
                    if (chosen)
                        break;
                }
            }
            if (!chosen)
                continue;
            placeOn(chosen->ID, P);
            return;
        }
        m_doc.NotTied(P.Code);
    }

    // Tries, in this order, an existing mark, a single-row invoice, a price that only one row has,
    // and the batch found inside the box.
    void box(const TIncomePosition& P)
    {
        if (direct(P, P.Cost, P.Vat))
            return;
        for (const qint64 invoice : invoices()) {
            const QList<TRow601> all = rows(invoice);
            if (all.size() == 1) {
                placeOn(all[0].ID, P);
                return;
            }
            QList<const TRow601*> byPrice;
            // The row's price is a double and is rounded to two decimals before comparing: 10.004
            // becomes 10.00 and equals a Cost of 10.00.
            for (const TRow601& r : all)
                if (Currency::fromDouble(kmRoundTo(r.Price, -2)) == P.Cost)
                    byPrice << &r;
            // The price decides only if it is unique; with none or several rows of that price the
            // contents of the box are requested.
            if (byPrice.size() == 1) {
                insertMark(byPrice[0]->ID, P);
                return;
            }
            TClientDataSet parent, down;
            GetSSCCDownPublic(m_doc.IdOrgs, P.Code, &parent, &down, nullptr);
            QString seria, gtin;
            // The first content line with a batch stands for the whole box, and its GTIN is taken
            // from the same line.
            for (down.First(); !down.Eof(); down.Next())
                if (!down.FieldByName(QStringLiteral("SERIA"))->AsString().isEmpty()) {
                    seria = down.FieldByName(QStringLiteral("SERIA"))->AsString();
                    gtin = down.FieldByName(QStringLiteral("GTIN"))->AsString();
                    break;
                }
            if (seria.isEmpty())
                continue;
            // Here both the product and the batch must agree. They are stored with the mark, since
            // they came from the box's contents.
            for (const TRow601& r : all)
                if ((r.Gtin == gtin || r.Barcode == ean13Of(gtin)) && r.Seria == seria) {
                    insertMark(r.ID, P, seria, gtin);
                    return;
                }
        }
        m_doc.NotTied(P.Code);
    }

    void boxByDetails(const TIncomePosition& P)
    {
        bool lastTied = false;
        for (const TMDLPXmlNode& line : P.Detail->Children) {
            if (line.Name.compare(QLatin1String("detail"), Qt::CaseInsensitive) != 0)
                continue;
            // A copy, so that a line's own cost and VAT replace the position's without affecting
            // the next line; a line without them keeps the position's amounts.
            TIncomePosition l = P;
            try {
                if (line.Child(QStringLiteral("cost")))
                    l.Cost = PositionMoney(line, QStringLiteral("cost"));
                if (line.Child(QStringLiteral("vat_value")))
                    l.Vat = PositionMoney(line, QStringLiteral("vat_value"));
            } catch (const Exception& e) {
                // An unreadable amount spoils this line alone: it is reported with its reason and
                // the next line is taken.
                m_doc.NotTied(P.Code + QStringLiteral(": ") + e.message());
                lastTied = true;   // said once, with its reason
                continue;
            }
            const QString batch = line.TextAt(QStringLiteral("series_number"));
            const QString gtin = line.TextAt(QStringLiteral("gtin"));
            // boxLine runs only if direct finds nothing. For a second line of the same box direct
            // can find the mark written by the first, because mayStand commits it before the
            // look-up.
            lastTied = direct(P, {}, {}) || boxLine(l, batch, gtin);
        }
        if (!lastTied)
            m_doc.NotTied(P.Code);
    }

    // Chooses a row for one content line in two passes, strict and then loose, invoice by invoice,
    // and returns false when no invoice offers a row.
    bool boxLine(const TIncomePosition& P, const QString& Batch, const QString& Gtin)
    {
        const QString ean = ean13Of(Gtin);
        const Currency cost = Currency::fromDouble(kmRoundTo(P.Cost.toDouble(), -2));
        for (const qint64 invoice : invoices()) {
            const QList<TRow601> all = rows(invoice);
            // An only row is taken without comparing; both loops below are then skipped, as they
            // run while row is null.
            const TRow601* row = all.size() == 1 ? &all[0] : nullptr;
            // Strict pass: product, a non-empty batch and the price must all agree. A zero cost
            // means that none was given and fits any price.
            for (qsizetype i = 0; !row && i < all.size(); ++i) {
                const TRow601& r = all[i];
                if ((r.Gtin == Gtin || r.Barcode == ean) && !Batch.isEmpty() && r.Seria == Batch
                    && (P.Cost.raw() == 0 || Currency::fromDouble(kmRoundTo(r.Price, -2)) == cost))
                    row = &r;
            }
            // Loose pass: one of GTIN, EAN-13 or batch is enough, and the lowest row id wins. An
            // empty batch is not compared, or it would match rows that have none.
            for (qsizetype i = 0; !row && i < all.size(); ++i) {
                const TRow601& r = all[i];
                if (r.Gtin == Gtin || r.Barcode == ean || (!Batch.isEmpty() && r.Seria == Batch))
                    row = &r;
            }
            if (!row)
                continue;
            placeOn(row->ID, P, Batch, Gtin);
            return true;
        }
        return false;
    }

    TIncomeDoc& m_doc;
    TDM& m_dm;
    // Filled once by tieAll and used by batchOf for its single request.
    QStringList m_sgtins;
    bool m_invoicesRead = false;
    QList<qint64> m_invoices;
    QHash<qint64, QList<TRow601>> m_rows;
    // Null until the first SGTIN that needs its batch, so most of the cost is avoided when rows
    // are told apart without it.
    std::unique_ptr<TClientDataSet> m_packages;
    // m_known holds keys from codeKey, m_unsure the codes exactly as received; mayStand compares
    // each in its own form.
    QSet<QString> m_known[2], m_unsure[2];   // by Box
    TNewMarks m_new;
};

} // namespace

// The object lives for this one call, so the caches never carry over to another notification.
// Exceptions from Run pass to the caller, which decides the document's result.
void ParseIncome601(TIncomeDoc& Doc, const TShipmentPositions& Positions)
{
    TShipment(Doc).Run(Positions);
}

} // namespace TMDLPUtils::Internal
