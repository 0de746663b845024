// The full run: the MDLP journals loaded, then the incoming documents, the outgoing documents and
// the tickets parsed, each step reporting by a notice and the log "MDLPLoadAndParseDocs".
#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"

#include "datamodule/DBMainUnit.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "services/LogFileUnit.h"
#include "shell/MyDBIniUnit.h"

#include <functional>

namespace TMDLPUtils {

namespace {

using TJournalStep = std::function<void(int&, int&, int&, TMyWait*)>;
using TDriver = void (*)(qint64, bool, const QDateTime&, TMyWait*, int&, int&, int&);

// Owns the wait window and the log that all steps of one run share. Journal and Parse catch
// EAbort, ELockParam and std::exception themselves, so a failed step is reported and the caller
// can go on to the next one. A stop of the window, seen through Going, is what cuts the run short.
class TFullRun
{
public:
    TFullRun()
        : m_wait(QStringLiteral("Идет чтение и обработка документов в МДЛП"), nullptr, nullptr, true, false, wpDefault, true,
                 true),
          m_log(QStringLiteral("MDLPLoadAndParseDocs"), false, 10000000)
    {
    }

    // False once the window was stopped: the remaining steps are skipped.
    bool Going() { return !m_wait.Stopped(); }

    // Step fills the three counters by reference while it works, so whatever it had counted before
    // it threw is still there for the messages. An empty DoneText leaves out the closing notice
    // together with its log line.
    void Journal(const QString& Name, const TJournalStep& Step, const QString& DoneText)
    {
        begin(Name);
        int all = 0, add = 0, edit = 0;
        // Captures by reference, so the text is built from the counters as they stand at the call,
        // not as they were when the lambda was made.
        auto counts = [&] {
            return QStringLiteral("Прочитано: ") + QString::number(all) + QStringLiteral(", Добавлено: ") + QString::number(add)
                   + QStringLiteral(", Исправлено: ") + QString::number(edit);
        };
        // Handlers are tried from the top, so the two specific ones must stay above
        // std::exception; below it they would be shadowed if their types derive from it.
        try {
            Step(all, add, edit, &m_wait);
            // Step may return normally after a stop. Asking here, still inside the try, sends that
            // case to the same EAbort handler.
            m_wait.CheckStopAbort();
        } catch (const EAbort&) {
            CreateHintW(counts(), QStringLiteral("Операция остановлена пользователем"));
            m_log.AddStr(QStringLiteral("Операция остановлена пользователем, ") + counts());
        } catch (const ELockParam& e) {
            CreateHintW(e.message(), QStringLiteral("Операция уже проводится"));
            m_log.AddStr(e.message());
        } catch (const std::exception& e) {
            const QString text = ExceptionMessage(e) + Internal::CRLF + counts();
            CreateHintE(text, QStringLiteral("Ошибка"));
            m_log.AddStr(text);
        }
        if (!DoneText.isEmpty()) {
            CreateHintI(DoneText + u'\r' + QStringLiteral("Всего: ") + QString::number(all));
            m_log.AddStr(QStringLiteral("Прочитано документов: ") + QString::number(all));
        }
    }

    // The counters live outside the try, so the closing summary also covers a run that was cut
    // short. If Driver had set them to 10, 4 and 1 before it threw, the notice and the log show
    // 10, 4 and 1 after the error text.
    void Parse(const QString& Name, TDriver Driver, const QDateTime& DateStart, const QString& DoneText)
    {
        begin(Name);
        int total = 0, done = 0, bad = 0;
        try {
            Driver(0, false, DateStart, &m_wait, total, done, bad);
        } catch (const EAbort&) {
            CreateHintW(QStringLiteral("Операция остановлена пользователем"));
            m_log.AddStr(QStringLiteral("Операция остановлена пользователем"));
        } catch (const ELockParam& e) {
            CreateHintW(e.message());
            m_log.AddStr(e.message());
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e));
            m_log.AddStr(ExceptionMessage(e));
        }
        const QString counts = QStringLiteral("Всего: ") + QString::number(total) + QStringLiteral(", обработано: ")
                               + QString::number(done) + QStringLiteral(", ошибок: ") + QString::number(bad);
        CreateHintI(DoneText + u'\r' + counts);
        m_log.AddStr(QStringLiteral("Завершено: ") + counts);
    }

private:
    void begin(const QString& Name)
    {
        m_log.AddStr(Name);
        m_wait.SetAdvancedText(Name);
    }

    TMyWait m_wait;
    TLogFile m_log;
};

} // namespace

// The journals come before the parsing steps, and Going is asked again before each step after the
// first, because a stop can arrive during any of them.
void LoadAndParseDocs()
{
    // Read once, before the window is created, so changing the setting during a run does not
    // affect that run.
    const bool cash = TMyDBIniFile(nullptr, *Internal::MDLPDM().Ini()).GetMDLPLoadOutDocCashAuto();
    TFullRun run;
    run.Journal(QStringLiteral("Журналы входящих документов"),
                [](int& All, int& Add, int& Edit, TMyWait* WF) { LoadIncomeJournal(0, All, Add, Edit, WF); },
                QStringLiteral("Импорт журнала входящих документов завершен"));
    if (run.Going())
        run.Journal(QStringLiteral("Журналы исходящих документов (кроме ТЗ)"),
                    [](int& All, int& Add, int& Edit, TMyWait* WF) {
                        LoadOutcomeJournal(0, All, Add, Edit, TOutDocType::odtAllExceptCash, WF);
                    },
                    QString());
    if (run.Going() && cash)
        run.Journal(QStringLiteral("Журналы исходящих документов (чеки тз)"),
                    [](int& All, int& Add, int& Edit, TMyWait* WF) {
                        LoadOutcomeJournal(0, All, Add, Edit, TOutDocType::odtCash, WF);
                    },
                    QStringLiteral("Импорт журнала исходящих документов (чеки тз) завершен"));
    // The cast names the exact signature, which also selects the right function if the name is
    // overloaded. The default QDateTime is invalid, meaning no start date is given.
    if (run.Going())
        run.Parse(QStringLiteral("Обработка входящих документов"), static_cast<TDriver>(&ParseIncomeDocs), QDateTime(),
                  QStringLiteral("Процедура обработки входящих документов завершена "));
    if (run.Going())
        run.Parse(QStringLiteral("Обработка исходящих документов"), static_cast<TDriver>(&ParseOutcomeDocs), QDateTime(),
                  QStringLiteral("Процедура обработки исходящих документов  завершена "));
    // Tickets get a start date: midnight six months back. QDate clamps to the month's end, so a
    // run on 31 August starts from 28 February, or 29 in a leap year.
    if (run.Going())
        run.Parse(QStringLiteral("Обработка исходящих тикетов"), static_cast<TDriver>(&ParseOutcomeTickets),
                  QDate::currentDate().addMonths(-6).startOfDay(),
                  QStringLiteral("Процедура обработки исходящих тикетов завершена "));
}

} // namespace TMDLPUtils
