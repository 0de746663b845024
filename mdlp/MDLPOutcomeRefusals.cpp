// Schemes 252 and 251 (refusal of one mark by the receiver or the sender) and 391 (return to
// circulation of the SGTINs of a return invoice).
#include "mdlp/MDLPOutcomeFrame.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "datamodule/DBMainUnitMarks.h"
#include "platform/dataset/ClientDataSet.h"

namespace TMDLPUtils {

using namespace Outcome;

namespace {

const QString refusedCancel = QStringLiteral("Невозможно послать запрос на отмену, поскольку ");

// What tells the refusal of an incoming mark (252) from that of an outgoing one (251).
struct TRefusal
{
    bool IsOut;
    // Header is a table name and also yields a column of MarkSQL's result: "in_invoices" gives
    // ID_IN_INVOICES, so MarkSQL must select that column. DocType serves as text for the recording
    // and, turned into a number, as the action id in the head.
    QString MarkSQL, Header, Transfer, SecondParty, Element, PartyTag, DocType;
};

const TRefusal& refusal(bool IsOut)
{
    // The parenthesised condition ends the text so that refuse can add "and m.id = :id"; without
    // the brackets that part would bind to the last "or" branch alone. Exactly one of the two
    // numbers must be set here.
    static const TRefusal in{
        false,
        QStringLiteral("select m.id,m.sent_type,m.id_in_invoices_rows,m.sgtin,m.boxnumber,m.io_status,t.id_goods,t.id_in_invoices"
                       " from in_invoices_marks m join in_invoices_rows t on m.id_in_invoices_rows = t.id"
                       " where (m.sgtin is not null and m.boxnumber is null or m.boxnumber is not null and m.sgtin is null)"),
        QStringLiteral("in_invoices"),
        QStringLiteral("это товар накладной возврата или переброса"),
        QStringLiteral("ID_ORGS_CONSIGNOR"),
        QStringLiteral("refusal_receiver"),
        QStringLiteral("shipper_id"),
        QStringLiteral("252")};
    // Here a mark with both an SGTIN and a box number is accepted too; refuse then writes the
    // SGTIN.
    static const TRefusal out{
        true,
        QStringLiteral("select m.id,m.sent_type,m.id_out_invoices_rows,m.sgtin,m.boxnumber,m.io_status,t.id_out_invoices,"
                       "n.id_storage,t.id_goods from out_invoices_marks m join out_invoices_rows t on m.id_out_invoices_rows = t.id"
                       " join out_invoices n on t.id_out_invoices = n.id where (m.sgtin is not null or m.boxnumber is not null and "
                       "m.sgtin is null)"),
        QStringLiteral("out_invoices"),
        QStringLiteral("это товар накладной переброса"),
        QStringLiteral("ID_ORGS_CONSIGNEE"),
        QStringLiteral("refusal_sender"),
        QStringLiteral("receiver_id"),
        QStringLiteral("251")};
    return IsOut ? out : in;
}

// Reads the mark, then its invoice header, then both parties, and stops with an EMDLP at the first
// thing lacking, so nothing is sent until the whole text can be built. ID is a mark's id; whole
// invoices are not handled here.
QString refuse(const TRefusal& R, qint64 ID, const QString& Reason, const QDateTime& OPER_DT, TMyWait* WF)
{
    // Blanks alone count as no reason, but an accepted Reason is passed on untrimmed, both to the
    // document and to the recording.
    if (Reason.trimmed().isEmpty())
        throw EMDLP(QStringLiteral("Не указано основание отказа"));
    const auto mark = ReadRow(R.MarkSQL + CRLF + QStringLiteral("and m.id = :id"), ID);
    if (!mark)
        throw EMDLP(NoMarksMessage(false, ID));
    const auto header = ReadRow(QStringLiteral("select * from ") + R.Header + QStringLiteral(" where id = :id"),
                                mark->FieldByName(QStringLiteral("ID_") + R.Header.toUpper())->AsLargeInt());
    if (!header)
        throw EMDLP(QStringLiteral("Не найдена шапка накладных в запросе"));
    auto h = [&header](const QString& Name) { return header->FieldByName(Name); };
    if (Internal::MDLPDM().DocReasons().IsReturnOrTransfer(h(QStringLiteral("ID_DOC_REASONS"))->AsLargeInt()))
        throw EMDLP(refusedCancel + R.Transfer);
    // The header plays no part in this date: without a valid OPER_DT it is the current time.
    const QDateTime operDT = OperDateOrNow(OPER_DT);
    const TPlace our = OurPlace(h(QStringLiteral("ID_STORAGE"))->AsLargeInt(), QStringLiteral("Не найден склад в накладной"),
                                refusedCancel + QStringLiteral("не найден ID НАШЕГО адреса"));
    // OurPlace ends on a missing row or place but can return an empty participant id, so that is
    // tested here.
    if (our.SysID.isEmpty())
        throw EMDLP(refusedCancel + QStringLiteral("не найден ID НАШЕЙ организации"));
    // The participant id is demanded but not written.
    const QString place = CounterParty(*header, R.SecondParty,
                                       refusedCancel + QStringLiteral("не найден ID адреса для нашего контрагента в системе МДЛП"),
                                       refusedCancel + QStringLiteral("не найден ID нашего контрагента в системе МДЛП"))
                              .StorageID;

    const QString sgtin = mark->FieldByName(QStringLiteral("SGTIN"))->AsString();
    const QString box = mark->FieldByName(QStringLiteral("BOXNUMBER"))->AsString();
    // The SGTIN goes first when both are present. The last branch is reached by a mark whose
    // stored text is empty rather than null, which the "is not null" conditions let through.
    QString item;
    if (!sgtin.isEmpty())
        item = Line(Tab4, QStringLiteral("sgtin"), sgtin);
    else if (!box.isEmpty())
        item = Line(Tab4, QStringLiteral("sscc"), box);
    else
        throw EMDLP(NoMarkKindMessage(ID));
    // OperLine carries the placeholder {OPER_DT}, and operDT travels beside the text to
    // SendAndRecord. Line escapes "{" in values, so a Reason containing that very text can't pass
    // for the placeholder.
    const QString text = Head(R.Element, R.DocType.toInt()) + Line(Tab2, QStringLiteral("subject_id"), our.StorageID)
                         + OperLine
                         + Line(Tab2, R.PartyTag, place) + Line(Tab2, QStringLiteral("reason"), Reason)
                         + QStringLiteral("\t\t<order_details>") + CRLF + item + QStringLiteral("\t\t</order_details>") + CRLF
                         + Tail(R.Element);
    return SendAndRecord(our.ID_ORG, text, operDT, WF, {mark->FieldByName(QStringLiteral("ID"))->AsLargeInt()},
                         {R.IsOut, -1, R.DocType, Reason});
}

// What is kept of a mark after its query result is gone: outcome391 reads a separate mark set per
// invoice row and builds the document afterwards.
struct TMark391
{
    qint64 ID = 0, ID_IN_INVOICES = 0, ID_STORAGE = 0;
    QString SGTIN;
};

// Goes through the invoice rows and the marks of each row it doesn't skip, gathering the fitting
// ones in taken before any text is built. WithdrawalReason is passed by value because the search
// may fill it in.
QString outcome391(qint64 ID, bool IsInvoiceID, QString WithdrawalReason, bool OnlyIsMarked, bool OnlyNew,
                   bool OnlyGoodSGTIN, const QDateTime& OPER_DT, TMyWait* WF)
{
    TDM& dm = Internal::MDLPDM();
    const QString select = QStringLiteral("select a.*,b.id_storage from in_invoices_rows a join in_invoices b on a.id_in_invoices = b.id");
    std::unique_ptr<TClientDataSet> rows;
    // Invoice mode loads all rows of invoice ID. Single-mark mode loads the one row that owns the
    // mark, so that both go through the same loop below.
    if (IsInvoiceID) {
        rows = dm.ReadQuery(select + CRLF + QStringLiteral("where a.id_in_invoices = :id"), QVariantList{ID});
    } else {
        const auto mark = ReadRow(QStringLiteral("select id,id_in_invoices_rows from in_invoices_marks where id = :id"), ID);
        if (!mark)
            throw EMDLP(QStringLiteral("Не найденa в марках запись с ID=") + QString::number(ID));
        rows = dm.ReadQuery(select + CRLF + QStringLiteral("where a.id = :id"),
                            QVariantList{mark->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt()});
    }
    QString reasonReturn = QStringLiteral("1");
    QList<TMark391> taken;
    if (WithdrawalReason.isEmpty()) {
        const QString tracked = TDMMarks::IDGOODSIsMDLPSQL(QStringLiteral("ir.id_goods"));
        // The sub-select follows the links from the incoming row to outgoing rows and on to the
        // document reasons of their invoices. max reduces several linked documents to one value,
        // as a sub-select in the column list must give a single row: linked reasons 1 and 3 give
        // 3.
        QString sql =
            QStringLiteral("select m.*,ir.id_goods,ir.nds,ir.price,ir.id_in_invoices,i.id_storage,iif(") + tracked
            + QStringLiteral(",1,0) as IS_MDLP,") + QStringLiteral(" (select max(dr.mdlp_withdrawal_reason) from in_invoices_rows_join j")
            + QStringLiteral(" join out_invoices_rows orr on orr.id = j.id_out_invoices_rows")
            + QStringLiteral(" join out_invoices oi on oi.id = orr.id_out_invoices")
            + QStringLiteral(" join doc_reasons dr on dr.id = oi.id_doc_reasons")
            + QStringLiteral(" where j.id_in_invoices_rows = m.id_in_invoices_rows) as withdrawal_reason")
            + QStringLiteral(" from in_invoices i join in_invoices_rows ir on ir.id_in_invoices = i.id")
            + QStringLiteral(" join in_invoices_marks m on m.id_in_invoices_rows = ir.id")
            + QStringLiteral(" where m.id_in_invoices_rows = :id");
        // Invoice mode drops untracked goods quietly; single-mark mode keeps them so that the
        // check in the loop can report them.
        if (IsInvoiceID)
            sql += QStringLiteral(" and ") + tracked;
        for (rows->First(); !rows->Eof(); rows->Next()) {
            if (OnlyIsMarked
                && dm.QueryValue(QStringLiteral("select ismarking from cards where id = :id"),
                                 QVariantList{rows->FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt()})
                           .toInt()
                       == 0)
                continue;
            const auto marks = dm.ReadQuery(sql, QVariantList{rows->FieldByName(QStringLiteral("ID"))->AsLargeInt()});
            for (marks->First(); !marks->Eof(); marks->Next()) {
                auto f = [&marks](const char* Name) { return marks->FieldByName(QLatin1String(Name)); };
                const QString sgtin = f("SGTIN")->AsString();
                // A row can hold other marks than the one asked for, hence the ID test. Marks
                // without an SGTIN are passed over because the document lists sgtin elements
                // alone. A mark dropped here leads to the "no marks" message even when its goods
                // are untracked, as that check comes later.
                if ((!IsInvoiceID && f("ID")->AsLargeInt() != ID) || !f("ID_PARENT")->IsNull()
                    || (OnlyNew && !f("IO_STATUS")->IsNull()) || sgtin.isEmpty())
                    continue;
                if (OnlyGoodSGTIN && (!f("BOXNUMBER")->AsString().isEmpty() || sgtin.size() != 27))
                    continue;
                if (!IsInvoiceID && f("IS_MDLP")->AsInteger() == 0)
                    throw EMDLP(NotTrackedMessage(f("ID_GOODS")->AsString()));
                // The first non-empty reason found stands for the whole document: marks yielding
                // "", "2" and "3" give "2".
                if (WithdrawalReason.isEmpty())
                    WithdrawalReason = f("WITHDRAWAL_REASON")->AsString().trimmed();
                reasonReturn = QStringLiteral("2");
                taken << TMark391{f("ID")->AsLargeInt(), f("ID_IN_INVOICES")->AsLargeInt(), f("ID_STORAGE")->AsLargeInt(), sgtin};
            }
        }
    }
    if (taken.isEmpty())
        throw EMDLP(NoMarksMessage(IsInvoiceID, ID));
    if (WithdrawalReason.isEmpty())
        throw EMDLP(QStringLiteral("Не найдено данных по \"причине вывода из оборота\" в расходных накладных. См.справочник "
                                   "оснований, поле \"Причина вывода из оборота\""));
    // One header serves all marks: they come from the single invoice ID, or there is just one
    // mark. The check above makes sure that taken has a first element.
    const auto header = ReadRow(QStringLiteral("select * from in_invoices where id = :id"), taken.first().ID_IN_INVOICES);
    if (!header)
        throw EMDLP(QStringLiteral("Не найдена шапка накладных с ID = ") + QString::number(taken.first().ID_IN_INVOICES)
                    + QStringLiteral(" в запросе"));
    const QDate docDate = header->FieldByName(QStringLiteral("DATE_DOC"))->AsDateTime().date();
    const QString number = header->FieldByName(QStringLiteral("NUMBER_DOC"))->AsString();
    const QDateTime operDT = OperDate(OPER_DT, true, *header);
    const TPlace our = OurPlace(taken.first().ID_STORAGE, QStringLiteral("Не найден склад в накладной"),
                                QStringLiteral("Невозможно послать запрос на обратный акцепт, поскольку не найден ID НАШЕГО адреса"));
    QStringList items;
    QList<qint64> sent;
    for (const TMark391& m : taken) {
        items << QStringLiteral("\t\t\t\t<sgtin>") + X(m.SGTIN) + QStringLiteral("</sgtin>");
        sent << m.ID;
    }
    const QString text = Head(QStringLiteral("return_to_circulation"), 391) + Line(Tab2, QStringLiteral("subject_id"), our.StorageID)
                         + OperLine
                         + Line(Tab2, QStringLiteral("withdrawal_reason"), WithdrawalReason)
                         + Line(Tab2, QStringLiteral("doc_date"), DateText(docDate)) + Line(Tab2, QStringLiteral("doc_num"), number)
                         + Line(Tab2, QStringLiteral("reason_return"), reasonReturn) + QStringLiteral("\t\t<order_details>") + CRLF
                         + items.join(CRLF) + QStringLiteral("\t\t</order_details>") + CRLF
                         + Tail(QStringLiteral("return_to_circulation"));
    return SendAndRecord(our.ID_ORG, text, operDT, WF, sent, {false, 1, QStringLiteral("391"), QString()});
}

} // namespace

// ID is the id of an incoming mark. An exception leaves with the prefix in front of its message
// and is not swallowed, so a normal return means that SendAndRecord finished.
QString Outcome252(qint64 ID, const QString& Reason, const QDateTime& OPER_DT, TMyWait* WF)
{
    return Run(QStringLiteral("Ошибка (MDLPOutCome252): "), [&] { return refuse(refusal(false), ID, Reason, OPER_DT, WF); });
}

// ID is the id of an outgoing mark; the rest is shared with Outcome252 through refuse.
QString Outcome251(qint64 ID, const QString& Reason, const QDateTime& OPER_DT, TMyWait* WF)
{
    return Run(QStringLiteral("Ошибка (OutCome251): "), [&] { return refuse(refusal(true), ID, Reason, OPER_DT, WF); });
}

// ID is an incoming invoice's id when IsInvoiceID is set, else an incoming mark's.
QString Outcome391(qint64 ID, bool IsInvoiceID, const QString& WithdrawalReason, bool OnlyIsMarked, bool OnlyNew,
                   bool OnlyGoodSGTIN, const QDateTime& OPER_DT, TMyWait* WF)
{
    return Run(QStringLiteral("Ошибка (OutCome391): "), [&] {
        return outcome391(ID, IsInvoiceID, WithdrawalReason, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN, OPER_DT, WF);
    });
}

} // namespace TMDLPUtils
