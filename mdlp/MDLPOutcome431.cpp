// Scheme 431: a move between two places of one organisation, sent from the outgoing invoice of the
// sending storage or from the incoming invoice of the receiving one.
#include "mdlp/MDLPOutcomeFrame.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "datamodule/DBMainUnitMarks.h"
#include "platform/dataset/ClientDataSet.h"

namespace TMDLPUtils {

using namespace Outcome;

namespace {

// One chosen mark. ID_INVOICE leads outcome431 to the header even when the call was given a mark
// ID instead of an invoice ID.
struct TMark431
{
    qint64 ID = 0, ID_INVOICE = 0;
    QString SGTIN, BoxNumber;
};

// The chosen marks of the invoice's rows, or of the row that holds the mark ID.
QList<TMark431> marks431(const QString& Side, qint64 ID, bool IsInInvoice, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew,
                         bool OnlyGoodSGTIN)
{
    TDM& dm = Internal::MDLPDM();
    // Side is "in" or "out" and selects the set of tables: "out" gives out_invoices_rows,
    // id_out_invoices_rows and id_out_invoices. It becomes part of the SQL text, so it must stay
    // one of these two literals and never come from input.
    const QString rowsTable = Side + QStringLiteral("_invoices_rows");
    const QString rowLink = QStringLiteral("id_") + rowsTable;
    const QString invoiceLink = QStringLiteral("id_") + Side + QStringLiteral("_invoices");
    const QString tracked = TDMMarks::IDGOODSIsMDLPSQL(QStringLiteral("a.id_goods"));
    QString rowsSql = QStringLiteral("select a.id,a.id_goods,cards.ismarking from ") + rowsTable + QStringLiteral(" a");
    // An incoming row points to its card directly, an outgoing one through the incoming row it was
    // taken from. The left joins keep rows that have no card; their ismarking is null.
    rowsSql += IsInInvoice ? QStringLiteral(" left join cards on cards.id = a.id_cards")
                           : QStringLiteral(" left join in_invoices_rows iir on iir.id = a.id_in_invoices_rows"
                                            " left join cards on cards.id = iir.id_cards");
    std::unique_ptr<TClientDataSet> rows;
    if (IsInvoiceID) {
        rows = dm.ReadQuery(rowsSql + QStringLiteral(" where a.") + invoiceLink + QStringLiteral(" = :id and ") + tracked,
                            QVariantList{ID});
    } else {
        const auto mark = ReadRow(QStringLiteral("select ") + rowLink + QStringLiteral(" from ") + Side
                                      + QStringLiteral("_invoices_marks where id = :id"),
                                  ID);
        // Fields(0) is the link to the row, the only column selected. A null link is treated like
        // a missing mark, since there would be no row to read.
        if (!mark || mark->Fields(0)->IsNull())
            throw EMDLP(QStringLiteral("Не найденa в марках запись с ID=") + QString::number(ID));
        rows = dm.ReadQuery(rowsSql + QStringLiteral(" where a.id = :id"), QVariantList{mark->Fields(0)->AsLargeInt()});
    }
    // The row table is joined to supply the invoice id and the goods, from which IS_MDLP is worked
    // out as 1 or 0.
    QString marksSql = QStringLiteral("select m.*,t.") + invoiceLink + QStringLiteral(",iif(")
                       + TDMMarks::IDGOODSIsMDLPSQL(QStringLiteral("t.id_goods")) + QStringLiteral(",1,0) as IS_MDLP from ") + Side
                       + QStringLiteral("_invoices_marks m join ") + rowsTable + QStringLiteral(" t on t.id = m.") + rowLink
                       + QStringLiteral(" where m.") + rowLink + QStringLiteral(" = :id");
    if (IsInvoiceID)
        marksSql += QStringLiteral(" and ") + TDMMarks::IDGOODSIsMDLPSQL(QStringLiteral("t.id_goods"));
    QList<TMark431> chosen;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        if (OnlyIsMarked && rows->FieldByName(QStringLiteral("ISMARKING"))->AsInteger() != 1)
            continue;
        const auto marks = dm.ReadQuery(marksSql, QVariantList{rows->FieldByName(QStringLiteral("ID"))->AsLargeInt()});
        for (marks->First(); !marks->Eof(); marks->Next()) {
            auto f = [&marks](const char* Name) { return marks->FieldByName(QLatin1String(Name)); };
            const QString sgtin = f("SGTIN")->AsString();
            const QString box = f("BOXNUMBER")->AsString();
            // The parent is looked at for incoming marks only; an outgoing mark is not dropped for
            // having one.
            if (IsInInvoice && !f("ID_PARENT")->IsNull())
                continue;
            if (OnlyNew && !f("IO_STATUS")->IsNull())
                continue;
            if (OnlyGoodSGTIN
                && !((sgtin.size() == 27 && box.isEmpty()) || (sgtin.isEmpty() && box.size() == 18)))
                continue;
            // Matters for the single mark mode, where the SQL does not filter. Untracked marks are
            // skipped quietly here, unlike in marks416, and if none remain the "no marks" error
            // below is raised.
            if (!IsInvoiceID && f("IS_MDLP")->AsInteger() != 1)
                continue;
            // The link name was built in lower case for the SQL, so it is raised to match the
            // upper case used for field names: id_in_invoices becomes ID_IN_INVOICES.
            chosen << TMark431{f("ID")->AsLargeInt(), marks->FieldByName(invoiceLink.toUpper())->AsLargeInt(), sgtin, box};
        }
    }
    // Callers may count on at least one mark: outcome431 calls first() on the list without testing
    // it.
    if (chosen.isEmpty())
        throw EMDLP(NoMarksMessage(IsInvoiceID, ID));
    return chosen;
}

// One side of the move: its place and participant id, each demanded with its message.
TPlace side431(qint64 ID_ORG, const QString& NoRow, const QString& NoPlace, const QString& NoSysId)
{
    // OurPlace receives the messages for a missing row and a missing place; the participant id is
    // tested here because outcome431 compares it between the two sides.
    const TPlace p = OurPlace(ID_ORG, NoRow, NoPlace);
    if (p.SysID.isEmpty())
        throw EMDLP(NoSysId);
    return p;
}

// Chooses the marks first, because the header is found through them, then settles both places,
// checks them against each other and writes the text. A failed check throws before anything is
// sent.
QString outcome431(qint64 ID, bool IsInInvoice, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN,
                   const QDateTime& OPER_DT, TMyWait* WF)
{
    const QString side = IsInInvoice ? QStringLiteral("in") : QStringLiteral("out");
    const QList<TMark431> marks = marks431(side, ID, IsInInvoice, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN);
    // The marks were read from one invoice or from one row, so they share the invoice and the
    // first one is enough to find the header.
    const auto header =
        ReadRow(QStringLiteral("select * from ") + side + QStringLiteral("_invoices where id = :id"), marks.first().ID_INVOICE);
    if (!header)
        throw EMDLP(QStringLiteral("Не найдена шапка накладных в запросе"));
    auto h = [&header](const char* Name) { return header->FieldByName(QLatin1String(Name)); };
    // Only a return or transfer reason passes here, the very reasons that outcome416 refuses.
    if (!Internal::MDLPDM().DocReasons().IsReturnOrTransfer(h("ID_DOC_REASONS")->AsLargeInt()))
        throw EMDLP(QStringLiteral("Эта накладная имеет не подходящее основание"));
    const TOutDocument doc = IsInInvoice ? InDocument(*header, OPER_DT) : OutDocument(*header, OPER_DT);
    const qint64 storageId = h("ID_STORAGE")->AsLargeInt(), partyId = h("ID_ORGS")->AsLargeInt();
    TPlace storage, party;
    // storage is the invoice's own storage and party the other side, whichever way the goods move.
    // The branches make the same calls and differ only in the messages, which name each side as
    // sender or receiver.
    if (IsInInvoice) {
        storage = side431(storageId, QStringLiteral("Не найден склад в накладной"),
                          QStringLiteral("Не найден ID нашей организации у склада-получателя"),
                          QStringLiteral("Не найден ID организации у склада-получателя"));
        party = side431(partyId, QStringLiteral("Не найден контрагент в накладной"),
                        QStringLiteral("Не найден ID адреса для склада-отправителя в системе МДЛП"),
                        QStringLiteral("Не найден ID организации у склада-отправителя в системе МДЛП"));
    } else {
        storage = side431(storageId, QStringLiteral("Не найден склад-отправитель в накладной"),
                          QStringLiteral("Не найден ID склада-отправителя"),
                          QStringLiteral("Не найден ID нашей организации у склада-отправителя"));
        party = side431(partyId, QStringLiteral("Не найден получающий склад в накладной"),
                        QStringLiteral("Не найден ID адреса для склада-получателя в системе МДЛП."),
                        QStringLiteral("Не найден ID организации у склада-получателя в системе МДЛП."));
    }
    // Turns the invoice's view into the direction of the move. With storage A and party B, an
    // outgoing invoice gives sender A and receiver B, an incoming one sender B and receiver A.
    const TPlace& sender = IsInInvoice ? party : storage;
    const TPlace& receiver = IsInInvoice ? storage : party;
    // A move needs two different places of one organisation, so the place ids must differ and the
    // participant ids must match. side431 has already refused empty participant ids, so two blanks
    // cannot pass as a match.
    if (sender.StorageID == receiver.StorageID)
        throw EMDLP(QStringLiteral("Совпадает ID склада-отправителя и ID склада-получателя."));
    if (sender.SysID != receiver.SysID)
        throw EMDLP(QStringLiteral("ID организации в складах отправителя и получателя не совпадают."));

    QString items;
    QList<qint64> ids;
    for (const TMark431& m : marks) {
        // The SGTIN wins when both are filled. A mark with neither can get this far when
        // OnlyGoodSGTIN is off, and it stops the whole document instead of being left out.
        if (!m.SGTIN.isEmpty())
            items += Line(Tab4, QStringLiteral("sgtin"), m.SGTIN);
        else if (!m.BoxNumber.isEmpty())
            items += Line(Tab4, QStringLiteral("sscc"), m.BoxNumber);
        else
            throw EMDLP(NoMarkKindMessage(ID));
        ids << m.ID;
    }
    const QString text = Head(QStringLiteral("move_place"), 431) + Line(Tab2, QStringLiteral("subject_id"), sender.StorageID)
                         + Line(Tab2, QStringLiteral("receiver_id"), receiver.StorageID) + OperLine
                         + Line(Tab2, QStringLiteral("doc_num"), doc.Number) + Line(Tab2, QStringLiteral("doc_date"), DateText(doc.Date))
                         + QStringLiteral("\t\t<order_details>") + CRLF + items + QStringLiteral("\t\t</order_details>") + CRLF
                         + Tail(QStringLiteral("move_place"));
    // The organisation passed is that of the invoice's own storage in both directions, so for an
    // incoming invoice it is the receiver's, while subject_id in the text remains the sender's
    // place.
    return SendAndRecord(storage.ID_ORG, text, doc.OperDT, WF, ids, {!IsInInvoice, -1, QStringLiteral("431"), QString()});
}

} // namespace

// The lambda captures the parameters by reference, so Run has to call it before this function
// returns and must not keep it for later.
QString Outcome431(qint64 ID, bool IsInInvoice, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN,
                   const QDateTime& OPER_DT, TMyWait* WF)
{
    return Run(QStringLiteral("Ошибка (OutCome431): "), [&] {
        return outcome431(ID, IsInInvoice, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN, OPER_DT, WF);
    });
}

} // namespace TMDLPUtils
