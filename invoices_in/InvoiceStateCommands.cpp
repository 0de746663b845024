/*
 * Runs the user's commands that report an incoming invoice to MDLP and EGAIS. Each command passes
 * a chain of guards, from the invoice's state to the presence of a client and the user's consent;
 * the first that fails ends it with false. Only then is the client called, and its exceptions
 * become notices instead of reaching the caller.
 */
#include "invoices_in/InvoiceStateCommands.h"

#include "invoices_in/InvoiceStateClients.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmWaitUnit1.h"
#include "services/NoticeHook.h"

namespace invoiceStateCommands {
namespace {

const QString doneText = QStringLiteral(
    "Операция завершена. Результат регистрации документа смотрите в журнале отправленных в ЕГАИС документов");

} // namespace
} // namespace invoiceStateCommands

bool TInvoiceMdlpCommandBase::Refused(const TInvoiceMdlpState& State)
{
    // The first matching condition decides the text, so unsaved changes are reported before an
    // empty invoice. True means refused, with the user already told.
    QString refusal;
    if (State.Changed)
        refusal = QStringLiteral("Перед проведением операции необходимо сохранить накладную");
    else if (!State.RowsOpen)
        refusal = QStringLiteral("Накладная не открыта");
    else if (State.RowCount == 0)
        refusal = QStringLiteral("Накладная пуста");
    else if (State.MarksCount == 0)
        refusal = QStringLiteral("Нет марок в накладной");
    if (refusal.isEmpty())
        return false;
    Notice(nkWarning, refusal);
    return true;
}

IInvoiceMdlpClient* TInvoiceMdlpCommandBase::client()
{
    // A client set on the command takes precedence over the registered one; the result is null
    // when there is neither.
    return Client ? Client : Registered<IInvoiceMdlpClient>();
}

bool TInvoiceMdlpCommandBase::Unavailable(bool Available)
{
    if (!Available)
        Notice(nkWarning, QStringLiteral("Функция недоступна в данном проекте."));
    // The result is the reverse of the argument, so callers can leave on true.
    return !Available;
}

void TInvoiceMdlpCommandBase::NotImplemented()
{
    Notice(nkWarning, QStringLiteral("Для данного типа накладных взаимодействие с МДЛП пока не реализовано."),
           QStringLiteral("Обратитесь в техподдержку"));
}

void TInvoiceMdlpCommandBase::Send(const QString& WaitText, const std::function<void(TMyWait*)>& Sending)
{
    // The wait window lives inside the try block, so it is gone before a notice appears. EAbort is
    // caught first to show a stop as a warning and not as an error.
    try {
        TMyWait wait(WaitText, nullptr, nullptr, true);
        Sending(&wait);
    } catch (const EAbort&) {
        Notice(nkWarning, QStringLiteral("Операция остановлена пользователем"));
    } catch (const std::exception& e) {
        Notice(nkError, ExceptionMessage(e));
    }
}

bool TInInvoiceMdlpCommand::Execute(const TInvoiceMdlpState& State)
{
    if (Refused(State))
        return false;
    // Only a basis with invoice_type 2 goes on; a value that does not convert to a number counts
    // as 0 and is turned away.
    if (FDM.QueryValue(QStringLiteral("select invoice_type from doc_reasons where id = :id"), {State.BasisID}).toInt() != 2) {
        NotImplemented();
        return false;
    }
    if (Unavailable(client() != nullptr))
        return false;
    if (Ask(QStringLiteral("Отправить по маркам в МДЛП документ повторной постановки на учет (391)?")) != 1)
        return false;
    // Send shows failures itself and returns nothing, so the true below says that sending was
    // attempted, not that it succeeded.
    Send(QStringLiteral("Идет отправка данных по повторной постановке на учет в МДЛП"),
         [&](TMyWait* Wait) { client()->SendScheme(391, State.InvoiceID, Wait); });
    return true;
}

bool TInInvoiceEgaisCommand::Execute(bool Changed, qint64 InvoiceID, const QString& BasisComment)
{
    // An InvoiceID of 0 stands for a document not yet stored, which the client could not look up
    // by id.
    if (Changed || InvoiceID == 0) {
        Notice(nkWarning, QStringLiteral("Необходимо сначала сохранить документ"));
        return false;
    }
    IInvoiceEgaisClient* client = Client ? Client : Registered<IInvoiceEgaisClient>();
    if (!client) {
        Notice(nkWarning, QStringLiteral("Функция недоступна в данном проекте."));
        return false;
    }
    if (!FDM.QueryValue(QStringLiteral("select id from export_de where id_out_invoices = :id"), {InvoiceID}).isNull()
        && Ask(QStringLiteral("По данной накладной уже зарегистрированы документы в ЕГАИС!\r\nВы уверены, что надо "
                              "сформировать документ заново?"),
               QStringLiteral("Показать данные в ЕГАИС"))
               != 1)
        return false;
    if (Ask(QStringLiteral("Вы хотите отправить в ЕГАИС \"Акт фиксации штрихкодов на балансе организации (3.8)\"\r\n"
                           "с комментарием: \"")
            + BasisComment + QStringLiteral("\"?"))
        != 1)
        return false;
    // This header goes to both failure notices, the unsent act and the exception, so that either
    // names the operation.
    const QString header = QStringLiteral("Ошибка при передаче акта фиксации штрихкодов на балансе организации");
    try {
        // Completion is reported only for an act the client actually sent.
        if (!client->EgaisSendBarcodeFixAct(InvoiceID)) {
            Notice(nkWarning, QStringLiteral("Акт фиксации штрихкодов не отправлен"), header);
            return false;
        }
    } catch (const std::exception& e) {
        Notice(nkError, ExceptionMessage(e), header);
        return false;
    }
    Notice(nkCustom, invoiceStateCommands::doneText);
    return true;
}

bool InvoiceMdlpAvailable()
{
    // Only the registry is asked here: a client set directly on a command does not count.
    return Registered<IInvoiceMdlpClient>() != nullptr;
}

bool InvoiceEgaisAvailable()
{
    return Registered<IInvoiceEgaisClient>() != nullptr;
}
