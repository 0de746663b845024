// Answers to suppliers from the register of imported invoices: the EDO answer (confirm or refuse
// the supplier's electronic document through the administrator's common script), the batch
// confirmation, clearing a document's EDO id, and the EGAIS acceptance act.
//
// The common script's hook ("EDO_CONFIRM_DOC", else "SBIS_CONFIRM_DOC") gets its seven arguments
// as values of the call, never spliced into the text of an expression, so a comment with quotes
// reaches the script as typed.
//
// TImportAnswers works on the register window's local list (a dataset with the register's
// columns ID, EDO_ID, EDO_STATUS, EDO_INN_ORG, EDO_KPP_ORG, EDO_INN_CONSIGNEE,
// EDO_KPP_CONSIGNEE, ANSWER_DT, ANSWER_TYPE, ANSWER_COMMENT, EGAIS_WBREGID, NUMBER_DOC,
// DATE_DOC) and writes each outcome to the database and to the local row alike.
#ifndef IMPORT_IMPORTANSWERS_H
#define IMPORT_IMPORTANSWERS_H

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;
class TDataSet;
class TFbDatabase;

// The EGAIS acceptance act of an imported waybill, provided by the EGAIS unit (registered with
// TRegistration<IEgaisInvoiceConfirm>); without it "Ответ в ЕГАИС" is not available.
class IEgaisInvoiceConfirm
{
public:
    virtual ~IEgaisInvoiceConfirm() = default;
    // AnswerType: 1 whole invoice confirmed, 2 full refusal, 3 confirmed with a discrepancy act,
    // 4 withdrawal. True when the act was sent; ResultText: the transport module's answer or the
    // error. On success the document holds the answer.
    virtual bool ExportEGAISInvoiceConfirm(qint64 ID, int AnswerType, const QString& Comment, QString& ResultText) = 0;
};

// The seven arguments of the hook, in their order.
struct TEDOAnswerArgs
{
    qint64 ID = 0;
    int Answer = 1;   // 1 confirm, 2 refuse
    QString Comment;  // as typed
    QString InnOrg;   // the texts below are passed trimmed
    QString KppOrg;
    QString InnConsignee;
    QString KppConsignee;
};

// Loads, compiles and runs the common script, then calls its hook with the arguments. Throws with
// the failure text: the script's own error text when it does not compile, MissingHookText + the
// script name when it has no hook, the hook's error.
void CallEDOConfirmHook(const QString& ScriptName, const TEDOAnswerArgs& Args, const QString& MissingHookText);

// The answer stored for a document: success keeps the time, the type and the comment (empty =
// null); a failure clears the time and the type and keeps "!!!Ошибка: " + the failure text.
struct TEDOAnswerOutcome
{
    bool Ok = false;
    QString Error;
    QVariant AnswerDT;
    QVariant AnswerType;
    QVariant AnswerComment;
};

class TImportAnswers
{
public:
    // DB: the register's connection; List: the register's local list (its current row is the
    // current document); Parent: the owner of the dialogs.
    TImportAnswers(TFbDatabase* DB, TDataSet* List, QWidget* Parent = nullptr);

    // The common script: the shared setting [edo] Script.
    QString EDOScript;
    // The result memo's lines (failures of the EDO answers).
    QStringList ResultLines;
    // The EGAIS answer's result text (the register's ResultData).
    QString ResultData;

    // "ЭДО-подтв.": the current document when none is selected, else the batch over the selected.
    void ActionEDOConfirm(const QList<qint64>& SelectedIDs);
    // The current document, through the answer dialog.
    void AnswerCurrent();
    // Confirms every selected document with the standard settings.
    void AnswerBatch(const QList<qint64>& SelectedIDs);
    // "Удал.ID".
    void ActionClearEDOID();
    // "Ответ в ЕГАИС"; does nothing while no EGAIS unit is registered (EgaisAvailable() false:
    // the register disables the button).
    void ActionEgaisAnswer();
    static bool EgaisAvailable();

    // Calls the hook for the current document and records the outcome (database and local row).
    TEDOAnswerOutcome AnswerDocument(const TEDOAnswerArgs& Args, const QString& MissingHookText);

private:
    bool CheckList();
    void WriteOutcome(qint64 ID, const TEDOAnswerOutcome& Outcome);
    void ReloadCurrent(qint64 ID);

    TFbDatabase* m_db;
    TDataSet* m_list;
    QWidget* m_parent;
};

#endif // IMPORT_IMPORTANSWERS_H
