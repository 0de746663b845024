/*
 * Puts scanned marks on the current outgoing row and brings in marks found in later documents. A
 * scan passes an optional status check against the row's batch, then the shared adding step, and
 * only then are listeners told of the change. The owner supplies the basis and the totals setting
 * through callbacks, and gets notices, sounds and refresh requests back as signals.
 */
#include "invoices_out/OutInvoiceMarks.h"

#include "core/Questions.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "invoices_in/InvoiceMarkAdd.h"
#include "invoices_in/MarksLaterDocs.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "shell/MyDBIniUnit.h"

// Only mrsReady passes silently. mrsNotFound leaves the switch and ends in the refusal at the
// bottom, as would a value with no case of its own.
TMarkStatusReaction MarkStatusReaction(TMarkStatusType Status)
{
    using K = TMarkStatusReaction::TKind;
    switch (Status) {
    case TMarkStatusType::mrsReady:
        return {K::Add, QString()};
    case TMarkStatusType::mrsReadyPartial:
    case TMarkStatusType::mrsIsOut:
        return {K::Ask, QStringLiteral("Данная марка найдена в карточке, но она уже отгружалась.\r\n"
                                       "Добавить марку в данную позицию?")};
    case TMarkStatusType::mrsNotShipped:
        return {K::Ask, QStringLiteral("Данная марка найдена в карточке, но пока не отгружена.\r\n"
                                       "Добавить марку в данную позицию?")};
    case TMarkStatusType::mrsDisabled:
        return {K::Ask, QStringLiteral("Данная марка найдена в карточке, но отгрузка данного товара запрещена.\r\n"
                                       "Добавить марку в данную позицию?")};
    case TMarkStatusType::mrsNotFound:
        break;
    }
    return {K::Refuse, QStringLiteral("Не найдена марка в данной карточке. Отгрузка невозможна!")};
}

TOutInvoiceMarks::TOutInvoiceMarks(TDM* Dm, TClientDataSet* Rows, TClientDataSet* Marks, QObject* Parent)
    : QObject(Parent), FDM(Dm), FRows(Rows), FMarks(Marks)
{
    // Set here so that a status source exists from the start. Unlike DocReason and AutoShowSumma
    // it is called without a test for empty, so a replacement must be callable.
    StatusOf = [this](qint64 Row, const QString& Code, TMarkType Type) {
        return FDM->Marks().MarkStatus(Row, Code, Type, false);
    };
}

bool TOutInvoiceMarks::statusAllows(const QString& Mark, const QString& Sgtin, const QString& Sscc)
{
    // SGTIN wins over SSCC, and SSCC over the plain mark. Type and code are chosen in the same
    // order so that they always belong together: with an empty Sgtin and a filled Sscc the lookup
    // gets mtSSCC and the Sscc text.
    const TMarkType type = !Sgtin.isEmpty() ? TMarkType::mtSGTIN : !Sscc.isEmpty() ? TMarkType::mtSSCC : TMarkType::mtMark;
    const QString code = !Sgtin.isEmpty() ? Sgtin : !Sscc.isEmpty() ? Sscc : Mark;
    const qint64 batch = FRows->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt();
    const TMarkStatusReaction reaction = MarkStatusReaction(StatusOf(batch, code, type).Status);
    switch (reaction.Kind) {
    case TMarkStatusReaction::TKind::Add:
        return true;
    case TMarkStatusReaction::TKind::Ask:
        // Only the answer 1 is a yes; any other result keeps the mark out.
        return AskConfirm(reaction.Text) == 1;
    case TMarkStatusReaction::TKind::Refuse:
        emit notice(reaction.Text, QStringLiteral("Внимание!"), 1, 5);
        return false;
    }
    return false;
}

bool TOutInvoiceMarks::AddMarkToRow(const QString& Mark, const QString& Sgtin, const QString& Barcode, const QString& Sscc,
                                    const QString& Text, const QString& Header, int Seconds)
{
    if (!FRows->Active() || FRows->IsEmpty())
        return false;
    if (FRows->State() == dsEdit || FRows->State() == dsInsert)
        FRows->Post();
    // The setting is read again for each mark. When it is off, statusAllows is not called, so
    // neither its question nor its refusal appears.
    if (TMyDBIniFile(nullptr, *FDM->Ini()).GetMDLPNeedCheckMarksOutInvoices() && !statusAllows(Mark, Sgtin, Sscc))
        return false;
    const TMarkAddOutput output{[this](const QString& Name) { emit sound(Name); },
                                [this](const QString& T, const QString& H, int S) { emit notice(T, H, 0, S); }};
    // The basis warning comes after the count question; the mark is added all the same.
    const TMarkAdded added =
        AddMarkToInvoiceRow(FRows, FMarks, {Mark, Sgtin, Barcode, Sscc, Text, Header, Seconds}, output, [this] {
            // Without a DocReason callback the basis is checked as 0.
            const qint64 reason = DocReason ? DocReason() : 0;
            if (FDM->DocReasons().MDLPDocReasonOutIsDisabled(reason)) {
                emit sound(QStringLiteral("InvoiceMarkError"));
                emit notice(QStringLiteral("Данное основание в списке запрещенных в отгрузке товаров с марками, сохранение "
                                           "будет невозможно!"),
                            QStringLiteral("Вставка марки"), 1, 5);
            }
        });
    // Every result other than Refused counts as added and is announced, the change first and the
    // totals after it.
    if (added == TMarkAdded::Refused)
        return false;
    emit marksChanged();
    if (AutoShowSumma && AutoShowSumma())
        emit summaryNeeded();
    return true;
}

// Fills Set for a later ApplyLater and emits no change signal itself.
bool TOutInvoiceMarks::FindLater(TFoundMarks& Set, IProgress* Progress)
{
    return TMarksLaterDocs(FDM->UIBDB()).FindForRows(FRows, FMarks, false, Set, Progress);
}

// Totals are requested without asking AutoShowSumma, which governs only the adding of single
// marks.
void TOutInvoiceMarks::ApplyLater(const TFoundMarks& Set)
{
    TMarksLaterDocs::ApplyFoundMarks(Set, FMarks, FRows);
    emit marksChanged();
    emit summaryNeeded();
}
