// The loads of the regulator's search that store the result at once (add mode).
#include "registers/BadSeriesWeb.h"

#include "core/Exception.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "registers/BadSeriesImport.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"
#include "shell/MainOstPriceUnit.h"

namespace {

// Read has to open and fill the table; its rows are then imported in one go. Exceptions from
// reading or storing, a cancelled dialog among them, end here as a notice and a log line and do
// not reach the menu command.
void RunBadSeriesWebLoad(const QString& LogName, const std::function<void(TClientDataSet*)>& Read)
{
    TLogFile log(LogName, false, 10000000);
    TClientDataSet table;
    const std::unique_ptr<IWaitWindow> wait =
        CreateWaitWindow(QStringLiteral("Загрузка забракованных серий с сайта Росздравнадзора"), true);
    try {
        log.AddStr(QStringLiteral("Старт"));
        log.AddStr(QStringLiteral("Чтение данных"));
        Read(&table);
        if (!table.Active())
            throw Exception(QStringLiteral("Полученная таблица не открыта"));
        // An empty answer is no error: the run ends before the database is needed.
        if (table.IsEmpty()) {
            CreateHintW(QStringLiteral("Данных нет"));
            log.AddStr(QStringLiteral("Данных нет"));
            return;
        }
        log.AddStr(QStringLiteral("Сохранение данных"));
        // Checked after the download, so a missing connection is reported once there are rows to
        // store.
        if (!DM)
            throw Exception(QStringLiteral("Нет соединения с базой данных"));
        const TBadSeriesImportResult r = ImportBadSeries(DM->FibDB(), &table, false, true, wait.get());
        // The text starts with the bare number of added rows, because the log and the notice each
        // put their own words in front: 5 added and 1 error give "5, удалено: 0, ошибок: 1".
        const QString counts = QString::number(r.Added) + QStringLiteral(", удалено: ") + QString::number(r.Deleted)
                               + QStringLiteral(", ошибок: ") + QString::number(r.Errors);
        log.AddStr(QStringLiteral("Завершено, добавлено: ") + counts);
        CreateHintI(QStringLiteral("Загрузка забракованных серий завершена\rДобавлено: ") + counts);
    } catch (...) {
        const QString text = CurrentExceptionMessage();
        CreateHintE(text);
        log.AddStr(QStringLiteral("Ошибка: ") + text);
    }
}

} // namespace

void LoadBadSeriesFromRZNDDialog()
{
    RunBadSeriesWebLoad(QStringLiteral("LoadBadSeriesFromRZND"), [](TClientDataSet* table) {
        const QString section = QStringLiteral("LoadBadSeriesFromRZND");
        // Until DateStart has been stored, the proposed period begins twelve months before today.
        const QDate start = AppIniFile().ReadDate(section, QStringLiteral("DateStart"),
                                                  QDate::currentDate().addMonths(-12));
        TBadSeriesWebCriteria criteria;
        criteria.DateFrom = start;
        LoadBadSeriesFileFromRZND(table, true, criteria);
        AppIniFile().WriteDate(section, QStringLiteral("DateStart"), start);
    });
}

void LoadBadSeriesFromRZNDDays(int DaysCont)
{
    RunBadSeriesWebLoad(QStringLiteral("LoadBadSeriesFromRZNDDays"), [DaysCont](TClientDataSet* table) {
        TBadSeriesWebCriteria criteria;
        // qAbs makes 30 and -30 mean the same start, 30 days back. No end date is set, and since
        // the start date already counts as a criterion, the request goes out with let_from alone.
        criteria.DateFrom = QDate::currentDate().addDays(-qAbs(DaysCont));
        LoadBadSeriesFileFromRZND(table, false, criteria);
    });
}
