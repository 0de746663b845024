// The commands that run the journal drivers behind a wait window and report by notices.
#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"
#include "mdlp/ParseJournalDialogUnit.h"
#include "mdlp/ParseJournalTicketsDialogUnit.h"

#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"

#include <QRadioButton>

namespace TMDLPUtils {

namespace {

using TDriver = void (*)(qint64, bool, const QDateTime&, TMyWait*, int&, int&, int&);

// The parameters of a run; false when the dialog was cancelled.
bool runParameters(bool WithDialog, bool Tickets, bool& CheckAllDocs, QDateTime& DateStart)
{
    // addMonths keeps to the end of a shorter month: from 31 August it gives the last day of
    // February.
    const QDate halfYear = QDate::currentDate().addMonths(-6);
    CheckAllDocs = false;
    // These are the values of a run without the dialog: tickets start at midnight half a year
    // back, documents get an invalid QDateTime, meaning that no start is given.
    DateStart = Tickets ? halfYear.startOfDay() : QDateTime();
    if (!WithDialog)
        return true;
    std::unique_ptr<TParseJournalDialogForm> dialog =
        Tickets ? std::make_unique<TParseJournalTicketsDialogForm>() : std::make_unique<TParseJournalDialogForm>();
    // Has to come before exec(), so that the user sees the half-year default and can change it.
    if (Tickets)
        dialog->SetDateStart(halfYear);
    if (dialog->exec() != QDialog::Accepted)
        return false;
    CheckAllDocs = dialog->CheckAll->isChecked();
    const QDate d = dialog->DateStart();
    // A date left empty in the dialog becomes an invalid QDateTime here too, even for tickets,
    // where it replaces the half-year default.
    DateStart = d.isValid() ? d.startOfDay() : QDateTime();
    return true;
}

// Shared by both directions; Income chooses the driver and the texts. Exceptions derived from
// std::exception end here as notices and do not reach the caller.
void documentsCommand(bool WithDialog, bool Income)
{
    bool all = false;
    QDateTime from;
    if (!runParameters(WithDialog, false, all, from))
        return;
    // The driver takes the counters by reference, so they still hold the progress made when it
    // leaves by an exception, and the handlers can report it.
    int total = 0, done = 0, bad = 0;
    TMyWait wait(Income ? QStringLiteral("Идет обработка входящих документов") : QStringLiteral("Идет обработка исходящих документов"),
                 nullptr, nullptr, true, false, wpDefault, true, true);
    // Kept as a template: %1 is filled when a notice is built, with the value done has by then.
    const QString processed = QStringLiteral("Обработано: ") + QStringLiteral("%1");
    try {
        (Income ? static_cast<TDriver>(&ParseIncomeDocs) : static_cast<TDriver>(&ParseOutcomeDocs))(0, all, from, &wait, total, done, bad);
        CreateHintI((Income ? QStringLiteral("Обработка входящих документов завершена")
                            : QStringLiteral("Обработка исходящих документов завершена"))
                        + Internal::CRLF + processed.arg(done) + QStringLiteral(" из ") + QString::number(total)
                        + QStringLiteral(", ошибок: ") + QString::number(bad));
    } catch (const EAbort&) {
        // The stop and the lock have handlers of their own ahead of std::exception, which would
        // otherwise show them as processing errors.
        CreateHintW(QStringLiteral("Операция остановлена пользователем") + Internal::CRLF + processed.arg(done));
    } catch (const ELockParam& e) {
        CreateHintW(e.message());
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), (Income ? QStringLiteral("Ошибка обработки входящих документов")
                                                 : QStringLiteral("Ошибка обработки исходящих документов"))
                                             + Internal::CRLF + processed.arg(done));
    }
}

} // namespace

void ParseIncomeDocs(bool WithDialog)
{
    documentsCommand(WithDialog, true);
}

// The one-argument command; the work is done by the seven-argument overload of the same name
// called below.
void ParseOutcomeTickets(bool WithDialog)
{
    bool all = false;
    QDateTime from;
    if (!runParameters(WithDialog, true, all, from))
        return;
    int total = 0, done = 0, bad = 0;
    TMyWait wait(QStringLiteral("Идет обработка исходящих тикетов"), nullptr, nullptr, true, false, wpDefault, true, true);
    // Captures by reference, so each call shows the current counters. The skipped number is what
    // remains: 10 tickets with 6 done and 1 bad give 3. After a stop it also includes the tickets
    // not reached.
    auto counts = [&] {
        return QStringLiteral("Тикетов: ") + QString::number(total) + QStringLiteral(", обработано: ") + QString::number(done)
               + QStringLiteral(", ошибки: ") + QString::number(bad) + QStringLiteral(", пропущено: ")
               + QString::number(total - done - bad);
    };
    try {
        ParseOutcomeTickets(0, all, from, &wait, total, done, bad);
        CreateHintI(counts(), QStringLiteral("Обработка исходящих тикетов завершена"));
    } catch (const EAbort&) {
        CreateHintW(counts(), QStringLiteral("Операция остановлена пользователем"));
    } catch (const ELockParam& e) {
        // Shown without counts: the exception's own text is the whole message.
        CreateHintW(e.message());
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e) + Internal::CRLF + counts(), QStringLiteral("Ошибка обработки исходящих тикетов"));
    }
}

} // namespace TMDLPUtils
