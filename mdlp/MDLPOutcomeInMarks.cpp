/*
 * Puts one SQL text together from a fixed mark selection and the caller's fragments, runs it, and
 * hands over the resulting rows with the cursor on the first mark.
 */
#include "mdlp/MDLPOutcomeInMarks.h"

#include "mdlp/MDLPOutcomeFrame.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitMarks.h"
#include "platform/dataset/ClientDataSet.h"

namespace TMDLPUtils::Outcome {

std::unique_ptr<TClientDataSet> ReadInMarks(const TInQuery& Query, qint64 ID, bool IsInvoiceID, bool OnlyIsMarked,
                                            bool OnlyGoodSGTIN)
{
    const QString tracked = TDMMarks::IDGOODSIsMDLPSQL(QStringLiteral("t.id_goods"));
    // Columns is pasted right before "iif(", so a non-empty one must end with a comma; Joins
    // follows "t.id_cards" directly and must begin with a space.
    QString sql = QStringLiteral("select m.id,m.sent_type,m.id_in_invoices_rows,m.sgtin,m.boxnumber,m.io_status,t.id_goods,t.nds,"
                                 "t.price,t.id_in_invoices,cards.ismarking,")
                  + Query.Columns + QStringLiteral("iif(") + tracked + QStringLiteral(",1,0) as IS_MDLP from in_invoices_marks m")
                  + QStringLiteral(" join in_invoices_rows t on m.id_in_invoices_rows = t.id")
                  + QStringLiteral(" left join cards on cards.id=t.id_cards") + Query.Joins
                  + QStringLiteral(" where (m.sgtin is not null and m.boxnumber is null or m.boxnumber is not null and m.sgtin is null)")
                  + QStringLiteral(" and m.id_parent is null");
    if (OnlyIsMarked)
        sql += QStringLiteral(" and cards.ismarking=1");
    if (OnlyGoodSGTIN)
        sql += QStringLiteral(" and (m.sgtin is not null and char_length(m.sgtin)=27 or m.sgtin is null and "
                              "char_length(m.boxnumber)=18)");
    sql += Query.Conditions;
    // An invoice's untracked goods are left out here, while a single mark comes back with IS_MDLP
    // 0, so its caller can still name the goods with CheckTracked.
    if (IsInvoiceID)
        sql += QStringLiteral(" and ") + tracked;
    sql += CRLF + (IsInvoiceID ? QStringLiteral("and t.id_in_invoices = :id") : QStringLiteral("and m.id = :id"));
    // Values are bound by position: the :id condition stands last in the text, so ID goes last.
    std::unique_ptr<TClientDataSet> marks = Internal::MDLPDM().ReadQuery(sql, Query.Params + QVariantList{ID});
    if (marks->IsEmpty())
        throw EMDLP(NoMarksMessage(IsInvoiceID, ID));
    marks->First();
    return marks;
}

} // namespace TMDLPUtils::Outcome
