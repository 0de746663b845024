// The journal loads and reloads as commands: every main organisation behind a wait window of their
// own, the outcome as a notice.
#include "mdlp/LoadJournalDialogUnit.h"
#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"

#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"

#include <QRadioButton>
#include <functional>

namespace TMDLPUtils {

namespace {

using TRun = std::function<void(int&, int&, int&, bool, TMyWait*)>;

// The four fields are filled by position in the calls below, and the first three share one type,
// so swapped texts would still compile. DoneSeconds goes to CreateHint as it stands.
struct TCommandTexts
{
    QString Wait, DoneHeader, FailHeader;
    int DoneSeconds = -1;
};

void journalCommand(bool Reload, const TCommandTexts& T, const TRun& Run)
{
    bool reloadDocs = false;
    if (Reload) {
        TLoadJournalDialogForm dialog;
        // Leaving the dialog any other way ends the command before a wait window, a lock or a
        // notice exists.
        if (dialog.exec() != QDialog::Accepted)
            return;
        reloadDocs = dialog.CheckAllWithReloadDocs->isChecked();
    }
    // Declared outside the try, so the window outlives Run, which gets its address, and closes
    // only when the function returns.
    TMyWait wait(T.Wait, nullptr, nullptr, true, false, wpDefault, true, true);
    // Kept outside the try as well: Run fills these by reference, so the handlers can still report
    // what was done before an exception.
    int all = 0, add = 0, edit = 0;
    // Captured by reference, so the text is built from the values at the moment of the call: ten
    // read, three added and one edited give 10, 3 and 1 even if the run then failed.
    auto counts = [&] {
        return QStringLiteral("Прочитано: ") + QString::number(all) + QStringLiteral(", Добавлено: ") + QString::number(add)
               + QStringLiteral(", Исправлено: ") + QString::number(edit);
    };
    try {
        Run(all, add, edit, reloadDocs, &wait);
        CreateHint(counts(), T.DoneHeader, T.DoneSeconds, mtCustom);
    } catch (const EAbort&) {
        CreateHintW(QStringLiteral("Операция остановлена пользователем\r\n") + counts(), T.FailHeader);
    } catch (const ELockParam& e) {
        // When the journal's lock is taken, withLock throws before a page is read, so the counts
        // shown are zeros. The std::exception handler has to stay last, or it would take any
        // narrower type derived from it.
        CreateHintW(e.message() + Internal::CRLF + counts(), T.FailHeader);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e) + Internal::CRLF + counts(), T.FailHeader);
    }
}

// Every kind except odtCash gets the second wording, the same split that TJournalRun::Cash makes.
QString kindWord(TOutDocType Kind)
{
    return Kind == TOutDocType::odtCash ? QStringLiteral("(чеки ТЗ)") : QStringLiteral("(без чеков ТЗ)");
}

} // namespace

void LoadIncomeJournal()
{
    // The five arguments in the lambda select the overload that does the work, and organisation 0
    // makes it cover all main organisations. The unnamed bool stays false because no dialog is
    // shown.
    journalCommand(false,
                   {QStringLiteral("Идет обновление журнала входящих документов из МДЛП"),
                    QStringLiteral("Чтение журнала входящих документов завершено"),
                    QStringLiteral("Чтение журнала входящих документов"), 0},
                   [](int& All, int& Add, int& Edit, bool, TMyWait* WF) { LoadIncomeJournal(0, All, Add, Edit, WF); });
}

void ReLoadIncomeJournal()
{
    journalCommand(true,
                   {QStringLiteral("Идет проверка входящих документов из МДЛП"),
                    QStringLiteral("Чтение журнала входящих документов завершено"),
                    QStringLiteral("Чтение журнала входящих документов"), -1},
                   [](int& All, int& Add, int& Edit, bool Docs, TMyWait* WF) { ReLoadIncomeJournal(0, All, Add, Edit, Docs, WF); });
}

void LoadOutcomeJournal(TOutDocType OutDocType)
{
    const QString w = kindWord(OutDocType);
    journalCommand(false,
                   {QStringLiteral("Идет обновление журнала исходящих документов из МДЛП ") + w,
                    QStringLiteral("Чтение журнала исходящих документов ") + w + QStringLiteral(" завершено"),
                    QStringLiteral("Чтение журнала исходящих документов ") + w, -1},
                   [OutDocType](int& All, int& Add, int& Edit, bool, TMyWait* WF) {
                       // The kind is captured by value, so the stored function doesn't depend on
                       // the parameter's lifetime.
                       LoadOutcomeJournal(0, All, Add, Edit, OutDocType, WF);
                   });
}

void ReLoadOutcomeJournal(TOutDocType OutDocType)
{
    const QString w = kindWord(OutDocType);
    journalCommand(true,
                   {QStringLiteral("Идет проверка исходящих документов из МДЛП ") + w,
                    QStringLiteral("Чтение журнала исходящих документов завершено ") + w,
                    QStringLiteral("Чтение журнала исходящих документов ") + w, 0},
                   [OutDocType](int& All, int& Add, int& Edit, bool Docs, TMyWait* WF) {
                       ReLoadOutcomeJournal(0, All, Add, Edit, Docs, OutDocType, WF);
                   });
}

} // namespace TMDLPUtils
