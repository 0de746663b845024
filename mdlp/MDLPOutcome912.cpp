// Scheme 912: full disaggregation of a box. Its content, read from MDLP, is written into the marks
// of every incoming row that holds the box before the document goes out.
#include "mdlp/MDLPOutcomeFrame.h"

#include "core/SysUtils.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/MyDBIniUnit.h"

namespace TMDLPUtils {

using namespace Outcome;

namespace {

// Asks the registry what a box contains, stores that content in the incoming marks and sends a
// "unit_unpack" document for the box. unpack912 finds every record of the box and calls
// writeContent for each within one transaction, where sameValue helps to leave unchanged marks
// alone. The transaction is committed before the document is built and sent, so the stored content
// does not depend on the sending. The registry's answer also supplies the operation date and the
// subject.
bool sameValue(TField* A, TField* B)
{
    // Null equals only null. A null price and a price of 0 therefore differ and lead to an update.
    if (A->IsNull() || B->IsNull())
        return A->IsNull() && B->IsNull();
    return A->AsVariant() == B->AsVariant();
}

// Writes the content under the box record Box in Tr: packages and inner boxes become marks of its row.
void writeContent(TClientDataSet& Box, const QString& SSCC, TClientDataSet& Packages, TClientDataSet& Inner, TFbTransaction& Tr)
{
    TDM& dm = Internal::MDLPDM();
    auto b = [&Box](const char* Name) { return Box.FieldByName(QLatin1String(Name)); };
    const qint64 boxId = b("ID")->AsLargeInt();
    const qint64 row = b("ID_IN_INVOICES_ROWS")->AsLargeInt();
    // Only marks of the invoice row that holds this box record are compared, so the same box in
    // two rows gets its content written under each.
    const auto marks = dm.ReadQuery(QStringLiteral("select * from in_invoices_marks where id_in_invoices_rows = :id_in_invoices_rows and "
                                                   "(sgtin is not null or sgtin is null and boxnumber is not null)"),
                                    QVariantList{row});
    auto m = [&marks](const char* Name) { return marks->FieldByName(QLatin1String(Name)); };
    // The fields a package takes over from its box and an inner box must have empty. The SQL below
    // names them again, so a change to this list has to be made there too.
    const char* const copied[] = {"GTIN", "SERIA", "PRICE", "SUMMARY_NDS"};
    for (Packages.First(); !Packages.Eof(); Packages.Next()) {
        const QString sgtin = Packages.FieldByName(QStringLiteral("SGTIN"))->AsString();
        // A successful Locate leaves the cursor on the mark found, which is the row that m() reads
        // for the comparison and for the id of the update.
        if (marks->Locate(QStringLiteral("SGTIN"), sgtin)) {
            // An update is issued only if the box number, the parent or one of the copied fields
            // differs, so repeating the operation with the same content changes nothing.
            bool same = m("BOXNUMBER")->AsString() == SSCC && m("ID_PARENT")->AsLargeInt() == boxId;
            for (const char* f : copied)
                same = same && sameValue(m(f), b(f));
            if (!same)
                dm.ExecSQL(QStringLiteral("update in_invoices_marks set boxnumber = :boxnumber,gtin = :gtin,seria=:seria,price=:price,"
                                          "summary_nds=:summary_nds,id_parent=:id_parent where id = :id"),
                           QVariantList{SSCC, b("GTIN")->AsVariant(), b("SERIA")->AsVariant(), b("PRICE")->AsVariant(),
                                        b("SUMMARY_NDS")->AsVariant(), boxId, m("ID")->AsLargeInt()},
                           &Tr);
        } else {
            dm.ExecSQL(QStringLiteral("insert into in_invoices_marks (id_in_invoices_rows,boxnumber,sgtin,gtin,seria,price,summary_nds,"
                                      "id_parent) values (:id_in_invoices_rows,:boxnumber,:sgtin,:gtin,:seria,:price,:summary_nds,"
                                      ":id_parent) returning(id)"),
                       QVariantList{row, SSCC, sgtin, b("GTIN")->AsVariant(), b("SERIA")->AsVariant(), b("PRICE")->AsVariant(),
                                    b("SUMMARY_NDS")->AsVariant(), boxId},
                       &Tr);
        }
    }
    for (Inner.First(); !Inner.Eof(); Inner.Next()) {
        const QString inner = Inner.FieldByName(QStringLiteral("SSCC"))->AsString();
        // The box itself is passed over if it is in the list. Otherwise its own record could be
        // found below, become its own parent and lose its price and series.
        if (inner == SSCC)
            continue;
        bool found = false;
        // The box number alone is not enough to find an inner box, because packages carry the
        // number of their box too; the null SGTIN tells them apart. The break keeps the cursor on
        // the match for m().
        for (marks->First(); !marks->Eof(); marks->Next())
            if (m("SGTIN")->IsNull() && m("BOXNUMBER")->AsString() == inner) {
                found = true;
                break;
            }
        if (found) {
            // An inner box keeps no goods data of its own. If it has the right parent but a price
            // of 100, it counts as different and the update clears all four fields.
            bool same = m("ID_PARENT")->AsLargeInt() == boxId;
            for (const char* f : copied)
                same = same && m(f)->IsNull();
            if (!same)
                dm.ExecSQL(QStringLiteral("update in_invoices_marks set gtin = null,seria=null,price=null,summary_nds=null,"
                                          "id_parent=:id_parent where id = :id"),
                           QVariantList{boxId, m("ID")->AsLargeInt()}, &Tr);
        } else {
            dm.ExecSQL(QStringLiteral("insert into in_invoices_marks (id_in_invoices_rows,boxnumber,id_parent) values "
                                      "(:id_in_invoices_rows,:boxnumber,:id_parent) returning(id)"),
                       QVariantList{row, inner, boxId}, &Tr);
        }
    }
}

QString unpack912(qint64 ID_ORG, const QString& SSCC, bool WithoutDB, const QDateTime& OPER_DT, TMyWait* WF)
{
    TClientDataSet inner, packages, above;
    inner.Close();
    packages.Close();
    above.Close();
    GetSSCCDown(ID_ORG, Trim(SSCC), &inner, &packages, &above, WF);
    // One non-empty set is enough, since a box may hold only packages or only other boxes. This
    // check also guarantees a first row for the subject below.
    if (!inner.Active() || !packages.Active() || (inner.IsEmpty() && packages.IsEmpty()))
        throw EMDLP(QStringLiteral("Результат запроса вложенности SSCC не определен (возможно, SSCC отсутствует в нашем реестре КИЗ)"));
    // The null SGTIN picks the records of the box itself and leaves out the packages that lie in
    // it.
    const auto boxes = Internal::MDLPDM().ReadQuery(
        QStringLiteral("select * from in_invoices_marks where boxnumber = :sscc and sgtin is null"), QVariantList{SSCC});
    // With WithoutDB and no box records the loop below does nothing, and the document goes out
    // with an empty list of ids.
    if (boxes->IsEmpty() && !WithoutDB)
        throw EMDLP(QStringLiteral("Не найдено в приходных накладных марок с указанным SSCC, разагрегация невозможна"));
    // The content of every box record is written together, or none of it.
    QList<qint64> recorded;
    {
        TFbTransaction tr(Internal::MDLPDM().FibDB());
        tr.setParams(true, false, false);
        TFbTransactionScope scope(tr);
        for (boxes->First(); !boxes->Eof(); boxes->Next()) {
            writeContent(*boxes, SSCC, packages, inner, tr);
            recorded << boxes->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        }
        scope.commit();
    }

    QDateTime operDT = OPER_DT;
    // The registry's dates are used only when the caller gave none and the ini setting does not
    // ask for the current time.
    if (!operDT.isValid() && !TMyDBIniFile(nullptr, *Internal::MDLPDM().Ini()).GetMDLPOperDTNowIn()) {
        const QDateTime zero(QDate(1899, 12, 30), QTime());
        QDateTime latest = zero;
        for (packages.First(); !packages.Eof(); packages.Next()) {
            const QDateTime d = packages.FieldByName(QStringLiteral("LAST_TRACING_OP_DATE"))->AsDateTime();
            // Keeps the latest operation among the packages: 10:00 and 12:30 give 12:30, and the
            // document is dated 12:31. Starting from zero means that empty dates never win.
            if (d.isValid() && d > latest)
                latest = d;
        }
        // Without a usable date, as when the box holds only inner boxes, operDT stays invalid and
        // OperDateOrNow decides.
        if (latest > zero)
            operDT = latest.addSecs(60);
    }
    operDT = OperDateOrNow(operDT);
    QString subject;
    // The subject is read from the first package, or from the first inner box when there are no
    // packages. First() is needed because the loops above left both sets at their end.
    if (!packages.IsEmpty()) {
        packages.First();
        subject = packages.FieldByName(QStringLiteral("SYS_ID"))->AsString();
    } else {
        inner.First();
        subject = inner.FieldByName(QStringLiteral("SYSTEM_SUBJ_ID"))->AsString();
    }
    const QString text = Head(QStringLiteral("unit_unpack"), 912) + Line(Tab2, QStringLiteral("subject_id"), subject) + OperLine
                         + Line(Tab2, QStringLiteral("sscc"), SSCC) + Tail(QStringLiteral("unit_unpack"));
    // Only the box records are recorded; the marks written above are not.
    return SendAndRecord(ID_ORG, text, operDT, WF, recorded, {false, -1, QStringLiteral("912"), QString()});
}

} // namespace

QString Unpack912(qint64 ID_ORG, const QString& SSCC, bool WithoutDB, const QDateTime& OPER_DT, TMyWait* WF)
{
    return Run(QStringLiteral("Ошибка (MDLPUnpack912): "), [&] { return unpack912(ID_ORG, SSCC, WithoutDB, OPER_DT, WF); });
}

} // namespace TMDLPUtils
