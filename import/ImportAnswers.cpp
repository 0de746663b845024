/*
 * Answers go out one document at a time from the list's current row. ActionEDOConfirm checks the
 * list and the script name, then hands over to AnswerCurrent, which shows a dialog, or
 * AnswerBatch, which walks the list. Both end in AnswerDocument, which runs the script hook, turns
 * success or failure into an outcome, and stores it in the local row and in import_invoices. The
 * EGAIS answer goes through a registered interface instead and then reads the row back from the
 * database. The list cursor is shared state: the methods that write to the list edit whichever row
 * is current, so it must stand on the document being handled.
 */
#include "import/ImportAnswers.h"

#include "core/Exception.h"
#include "core/Questions.h"
#include "core/ScopedValue.h"
#include "core/WaitWindow.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"
#include "import/ImportAnswersForms.h"
#include "platform/dataset/DataSet.h"
#include "scripting/FastScriptUnit.h"

#include <QLineEdit>
#include <QSet>

namespace {

const QString HookName = QStringLiteral("EDO_CONFIRM_DOC");
const QString HookNameOld = QStringLiteral("SBIS_CONFIRM_DOC");
const QString ErrorPrefix = QStringLiteral("!!!Ошибка: ");
// Begins with a carriage return because it is appended to a reason as the second line of the same
// message.
const QString Impossible = QStringLiteral("\rОперация невозможна");
const QString SingleHeader = QStringLiteral("Ошибка подтверждения документа в ЭДО");
const QString FailedHeader = QStringLiteral("Отправка не удалась");

// A column the list lacks reads as empty text, so callers can prefill dialog fields without
// checking first.
QString Text(TDataSet* list, const char* field)
{
    TField* f = list->FindField(QString::fromLatin1(field));
    return f ? f->AsString() : QString();
}

// A missing column, a null and an empty string all count as empty; text made of spaces does not.
bool IsEmptyField(TDataSet* list, const char* field)
{
    TField* f = list->FindField(QString::fromLatin1(field));
    return !f || f->IsNull() || f->AsString().isEmpty();
}

// Returns 0 for a missing or null ID, and the single-document actions treat 0 as "no document" and
// stop.
qint64 CurrentID(TDataSet* list)
{
    TField* f = list->FindField(QStringLiteral("ID"));
    return f && !f->IsNull() ? f->AsLargeInt() : 0;
}

// Skips columns the list does not have. The caller must have put the list into edit mode and must
// post afterwards.
void SetLocal(TDataSet* list, const char* field, const QVariant& value)
{
    if (TField* f = list->FindField(QString::fromLatin1(field)))
        f->SetValue(value);
}

} // namespace

void CallEDOConfirmHook(const QString& ScriptName, const TEDOAnswerArgs& Args, const QString& MissingHookText)
{
    // Each call loads and compiles the script anew, so a batch picks up no state from the script
    // object of the previous document.
    TMyFastScript script;
    script.LoadFromFile(ScriptName);
    if (!script.Compile())
        throw Exception(script.GetErrorString());
    // The script's main body runs before its hook is looked up and called, so whatever it sets up
    // is done by then.
    script.Execute();
    // The new name wins when the script defines both functions. An empty result means that neither
    // exists, and the caller's text is then completed with the script name.
    const QString hook = script.FindLocal(HookName) ? HookName : script.FindLocal(HookNameOld) ? HookNameOld : QString();
    if (hook.isEmpty())
        throw Exception(MissingHookText + ScriptName);
    // The arguments go to the hook as values: no text of theirs becomes part of a script expression.
    script.CallFunction(hook, {Args.ID, Args.Answer, Args.Comment, Args.InnOrg.trimmed(), Args.KppOrg.trimmed(),
                               Args.InnConsignee.trimmed(), Args.KppConsignee.trimmed()});
}

TImportAnswers::TImportAnswers(TFbDatabase* DB, TDataSet* List, QWidget* Parent)
    : m_db(DB), m_list(List), m_parent(Parent)
{
}

// Guards the EDO actions: the current row may be read only after this returns true. It shows the
// reason itself, so callers just return.
bool TImportAnswers::CheckList()
{
    if (!m_list || !m_list->Active()) {
        CreateHintW(QStringLiteral("Не открыты данные.") + Impossible);
        return false;
    }
    if (m_list->IsEmpty()) {
        CreateHintW(QStringLiteral("Данные пусты.") + Impossible);
        return false;
    }
    return true;
}

void TImportAnswers::ActionEDOConfirm(const QList<qint64>& SelectedIDs)
{
    if (!CheckList())
        return;
    if (EDOScript.trimmed().isEmpty()) {
        CreateHintW(QStringLiteral("Не указан скрипт подписания документа в ЭДО.") + Impossible);
        return;
    }
    // An empty selection means the current row. A selection of even one document takes the batch
    // path, which shows no answer dialog and can only confirm.
    if (SelectedIDs.isEmpty())
        AnswerCurrent();
    else
        AnswerBatch(SelectedIDs);
}

// Stores a success and a failure with the same statement, because the outcome already carries
// nulls for the columns that must be cleared. Exceptions are left to the caller.
void TImportAnswers::WriteOutcome(qint64 ID, const TEDOAnswerOutcome& Outcome)
{
    TFbTransaction tr(m_db);
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("update import_invoices set answer_dt = :par1,answer_type=:par2,answer_comment=:par3 where id = :par4"));
    // Parameters are set by position: indexes 0 to 3 match :par1 to :par4 in the order they appear
    // in the statement, so changing the SQL order means changing these too.
    q.setParam(0, Outcome.AnswerDT);
    q.setParam(1, Outcome.AnswerType);
    q.setParam(2, Outcome.AnswerComment);
    q.setParam(3, ID);
    q.execute();
    // Reached only when the update did not throw.
    scope.commit();
}

// Precondition: the list's current row is the document Args.ID. The local write goes to the
// current row while the database write goes by ID, so a mismatch would put the outcome on two
// different documents. Hook errors come back in the outcome; errors from the list or the database
// are thrown.
TEDOAnswerOutcome TImportAnswers::AnswerDocument(const TEDOAnswerArgs& Args, const QString& MissingHookText)
{
    // Taken before the hook runs, so the stored answer time is when the sending began, however
    // long the script takes.
    const QDateTime now = QDateTime::currentDateTime();
    TEDOAnswerOutcome outcome;
    // Only the hook call is guarded here. A failure such as "X" becomes an outcome with null time
    // and type and the comment "!!!Ошибка: X", and is then stored like a success.
    try {
        CallEDOConfirmHook(EDOScript, Args, MissingHookText);
        outcome.Ok = true;
        outcome.AnswerDT = now;
        // Any answer other than 1 is stored as 2, a refusal.
        outcome.AnswerType = Args.Answer == 1 ? 1 : 2;
        outcome.AnswerComment = Args.Comment.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(Args.Comment);
    } catch (...) {
        outcome.Error = CurrentExceptionMessage();
        outcome.AnswerDT = QVariant::fromValue(nullptr);
        outcome.AnswerType = QVariant::fromValue(nullptr);
        outcome.AnswerComment = ErrorPrefix + outcome.Error;
    }
    // The local row is posted first and the database is written after it. If the post throws,
    // WriteOutcome is not reached.
    m_list->Edit();
    SetLocal(m_list, "ANSWER_DT", outcome.AnswerDT);
    SetLocal(m_list, "ANSWER_TYPE", outcome.AnswerType);
    SetLocal(m_list, "ANSWER_COMMENT", outcome.AnswerComment);
    m_list->Post();
    WriteOutcome(Args.ID, outcome);
    return outcome;
}

// The checks run from cheapest to most intrusive: ID, EDO id, question about an earlier answer,
// then the dialog. Problems are thrown as exceptions so that the handler at the end shows them all
// under one header.
void TImportAnswers::AnswerCurrent()
{
    try {
        const qint64 id = CurrentID(m_list);
        if (id == 0)
            throw Exception(QStringLiteral("ID документа = 0.") + Impossible);
        if (IsEmptyField(m_list, "EDO_ID"))
            throw Exception(QStringLiteral("Документу не выставлен идентификатор системы ЭДО.\r"
                                           "Либо дождитесь выставления сертификата, либо в вашей системе не настроено "
                                           "взаимодействие с ЭДО."));
        // A failed attempt clears ANSWER_DT, so retrying after an error does not raise this
        // question; only a stored answer time does.
        if (!IsEmptyField(m_list, "ANSWER_DT")
            && AskConfirm(QStringLiteral("Подтверждение уже выполнялось!\rВы уверены?")) != 1) {
            CreateHint(QStringLiteral("Операция остановлена"));
            return;
        }
        TEDOAnswerDialogForm dialog(m_parent);
        dialog.EditInnOrg->setText(Text(m_list, "EDO_INN_ORG"));
        dialog.EditKppOrg->setText(Text(m_list, "EDO_KPP_ORG"));
        dialog.EditInnConsignee->setText(Text(m_list, "EDO_INN_CONSIGNEE"));
        dialog.EditKppConsignee->setText(Text(m_list, "EDO_KPP_CONSIGNEE"));
        // Cancelling leaves the row, the database and ResultLines untouched.
        if (ShowModal(&dialog) != QDialog::Accepted)
            return;
        // The INN and KPP come from the dialog, not from the row, so the user's corrections reach
        // the hook. They are not written back to the EDO_ columns.
        TEDOAnswerArgs args;
        args.ID = id;
        args.Answer = dialog.Answer();
        args.Comment = dialog.EditComment->text();
        args.InnOrg = dialog.EditInnOrg->text();
        args.KppOrg = dialog.EditKppOrg->text();
        args.InnConsignee = dialog.EditInnConsignee->text();
        args.KppConsignee = dialog.EditKppConsignee->text();
        const TEDOAnswerOutcome outcome =
            AnswerDocument(args, QStringLiteral("Не найдена функция EDO_CONFIRM_DOC в общем скриете "));
        // A hook failure arrives here as an outcome, while the handler below gets what was thrown
        // by the checks, the list or the database write.
        if (outcome.Ok) {
            CreateHint(QStringLiteral("Дождитесь смены статуса документа в реестре документов."),
                       QStringLiteral("Отправлено успешно."));
        } else {
            CreateHintE(outcome.Error, FailedHeader);
            // Adds to the lines already there; only the batch starts with an empty list.
            ResultLines << QStringLiteral("Отправка не удалась: ") + outcome.Error;
        }
    } catch (...) {
        CreateHintE(CurrentExceptionMessage(), SingleHeader);
    }
}

// Walks the whole list and answers the rows whose ID is selected, so documents are handled in list
// order and not in the order of the selection. A selected ID that is not in the list is skipped
// without a message.
void TImportAnswers::AnswerBatch(const QList<qint64>& SelectedIDs)
{
    if (AskConfirm(QStringLiteral("Вы хотите подтвердить автоматически несколько выделенных документов?\r"
                                  "В таком режиме можно только подтвердить и со стандартными настройками"))
        != 1)
        return;
    // Cleared only after the user agrees, so declining keeps the lines of the previous run.
    ResultLines.clear();
    const TBookmark previous = m_list->GetBookmark();
    int failures = 0;
    try {
        // The set drops repeated IDs, so the progress maximum counts distinct documents: a
        // selection of 5, 7, 5 gives 2.
        const QSet<qint64> selected(SelectedIDs.begin(), SelectedIDs.end());
        const std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет подтверждение документов"));
        if (wait)
            wait->setMax(selected.size());
        int done = 0;
        for (m_list->First(); !m_list->Eof(); m_list->Next()) {
            const qint64 id = CurrentID(m_list);
            if (!selected.contains(id))
                continue;
            if (wait)
                wait->setPosition(++done);
            // Comment, INN and KPP stay empty, so the hook gets empty texts and the stored comment
            // is null. These are the standard settings named in the question.
            TEDOAnswerArgs args;
            args.ID = id;
            args.Answer = 1;
            const TEDOAnswerOutcome outcome =
                AnswerDocument(args, QStringLiteral("Не найдена функция EDO_CONFIRM_DOC в общем скрипте "));
            // A document the hook rejects is counted and the walk goes on to the next one.
            if (!outcome.Ok) {
                ++failures;
                CreateHintE(outcome.Error, FailedHeader);
                ResultLines << QStringLiteral("Отправка не удалась: ") + outcome.Error;
            }
        }
    } catch (...) {
        // Reached by errors from outside the hook, such as a failed list or database write. They
        // end the walk, and the final message below is not shown.
        CreateHintE(CurrentExceptionMessage(), QStringLiteral("Ошибка подтверждения документов в ЭДО"));
        return;
    }
    // The wait window was destroyed with the block above, before the cursor moves back and the
    // final message appears.
    try {
        m_list->GotoBookmark(previous);
    } catch (...) {
        // The row that was current may be gone: the list stays where the walk ended.
    }
    const QString text = QStringLiteral("Дождитесь смены статуса документа в реестре документов и обновите данные в таблице");
    if (failures == 0)
        CreateHint(text, QStringLiteral("Отправлено успешно"));
    else
        CreateHintW(text, QStringLiteral("Отправлено с ошибками"));
}

// Empties EDO_ID and EDO_STATUS and leaves the ANSWER_ columns as they are. Afterwards
// AnswerCurrent refuses the document until it has an EDO_ID again.
void TImportAnswers::ActionClearEDOID()
{
    if (!CheckList())
        return;
    const qint64 id = CurrentID(m_list);
    if (id == 0) {
        CreateHintW(QStringLiteral("ID документа = 0.") + Impossible);
        return;
    }
    if (IsEmptyField(m_list, "EDO_ID")) {
        CreateHintW(QStringLiteral("ID ЭДО документа чист, операция отменена"));
        return;
    }
    if (AskConfirm(QStringLiteral("Вы уверены, что надо удалить информацию от ЭДО в этой записи?\r"
                                  "Без информации от ЭДО невозможно будет осуществить подтверждение документов "
                                  "средствами системы."))
        != 1) {
        CreateHint(QStringLiteral("Операция остановлена"));
        return;
    }
    // Here the database comes first: the local row changes only after the commit, so a failed
    // update leaves the register showing the old EDO id.
    try {
        TFbTransaction tr(m_db);
        tr.setParams(true, false, true);
        TFbTransactionScope scope(tr);
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("update import_invoices set edo_id = null, edo_status=null where id = :id"));
        q.setParam(QStringLiteral("id"), id);
        q.execute();
        scope.commit();
        m_list->Edit();
        SetLocal(m_list, "EDO_ID", QVariant::fromValue(nullptr));
        SetLocal(m_list, "EDO_STATUS", QVariant::fromValue(nullptr));
        m_list->Post();
    } catch (...) {
        CreateHintE(CurrentExceptionMessage(), QStringLiteral("Ошибка очистки ID ЭДО"));
    }
}

// Copies the database row into the current list row, so ID must belong to that row. When the query
// finds nothing, the list stays unchanged.
void TImportAnswers::ReloadCurrent(qint64 ID)
{
    TFbTransaction tr(m_db);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select * from import_invoices where id= :id"));
    q.setParam(QStringLiteral("id"), ID);
    q.execute();
    if (!q.eof()) {
        m_list->Edit();
        for (int i = 0; i < q.fieldCount(); ++i) {
            const TFbColumn& column = q.field(i);
            // Columns are matched by alias, or by name when there is no alias. Columns without a
            // counterpart in the list are ignored, and list fields the table lacks keep their
            // values.
            if (TField* f = m_list->FindField(column.alias.isEmpty() ? column.name : column.alias))
                f->SetValue(q.value(i));
        }
        m_list->Post();
    }
    scope.commit();
}

bool TImportAnswers::EgaisAvailable()
{
    return Registered<IEgaisInvoiceConfirm>() != nullptr;
}

// Makes its own list check instead of using CheckList, because its message also asks the user to
// choose a waybill.
void TImportAnswers::ActionEgaisAnswer()
{
    const QString choose = QStringLiteral("Необходимо выбрать накладную для формирования ответа по ней в ЕГАИС");
    if (!m_list || !m_list->Active() || m_list->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица не открыта или пуста. ") + choose);
        return;
    }
    IEgaisInvoiceConfirm* egais = Registered<IEgaisInvoiceConfirm>();
    if (!egais)
        return;   // the button is disabled until the EGAIS unit registers
    const qint64 id = CurrentID(m_list);
    if (id == 0) {
        CreateHintW(QStringLiteral("Неверный ID накладной (%1). Необходимо корректно выбрать накладную для формирования "
                                   "ответа по ней в ЕГАИС").arg(id));
        return;
    }
    // ANSWER_DT is the same column the EDO answer fills, so an earlier EDO answer raises this
    // question too.
    if (!IsEmptyField(m_list, "ANSWER_DT")
        && AskConfirm(QStringLiteral("По данной накладной уже был сформирован ответ!\rПродолжить?")) != 1)
        return;
    // An act is sent only for a waybill that already has its EGAIS registration number.
    if (IsEmptyField(m_list, "EGAIS_WBREGID")) {
        CreateHintW(QStringLiteral("На накладную не получен ее регистрационный номер, подтверждение невозможно. "
                                   "Дождитесь рег.номера"));
        return;
    }
    TEgaisAnswerDialogForm dialog(m_parent);
    TField* date = m_list->FindField(QStringLiteral("DATE_DOC"));
    // Prefills an editable comment: NUMBER_DOC 15 gives "Накладная № 15 от " followed by the date
    // as the list displays it.
    dialog.EditComment->setText(QStringLiteral("Накладная № ") + Text(m_list, "NUMBER_DOC") + QStringLiteral(" от ")
                                + (date ? date->DisplayText() : QString()));
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    try {
        const std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Отправка информации.."));
        QString result;
        const bool sent = egais->ExportEGAISInvoiceConfirm(id, dialog.AnswerType(), dialog.EditComment->text(), result);
        if (sent)
            CreateHint(QStringLiteral("Акт отправлен, данные зафиксированы в системе, ожидается подтверждение"));
        else
            CreateHintW(QStringLiteral("Акт не отправлен, смотрите ответ от ЕГАИС"));
        // Kept whether or not the act was sent, since the message for an unsent act points the
        // user to this text.
        ResultData = result;
        if (wait)
            wait->setText(QStringLiteral("Отправка информации.."), QStringLiteral("Обновление реестра"));
        // Runs after a refusal as well, so the row shows whatever the database now holds for the
        // document.
        ReloadCurrent(id);
    } catch (...) {
        CreateHintE(CurrentExceptionMessage());
    }
}
