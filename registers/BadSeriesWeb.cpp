/*
 * Fetches the regulator's answer workbook over HTTP into a temporary file and turns it into rows
 * of the caller's table. The criteria, from the caller or the dialog, become an address; the
 * answer is saved to disk, read into a second dataset and passed to FillBadSeriesFromWebWorkbook.
 * Cancel, a failed request and a missing file end in exceptions the caller has to handle, while a
 * stop during the filling shows a notice and keeps the rows read so far.
 */
#include "registers/BadSeriesWeb.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/Progress.h"
#include "core/WaitWindow.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWeb.h"
#include "dbkit/SynapseAdvUnit.h"
#include "dbkit/kmDBImport.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "registers/BadSeriesSources.h"
#include "registers/BadSeriesWebDialog.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QDir>

namespace {

// The downloaded workbook's file: a name not taken yet, removed in every case.
class TTempWorkbook
{
public:
    TTempWorkbook()
    {
        // Draws a random number below 1000000000 again and again until no file of that name exists
        // in the folder.
        const QString dir = GetLocalTempDir();
        do
            m_name = QDir(dir).filePath(QStringLiteral("tmp") + QString::number(QRandomGenerator::global()->bounded(1000000000))
                                        + QStringLiteral(".xls"));
        while (QFileInfo::exists(m_name));
    }
    ~TTempWorkbook() { QFile::remove(m_name); }
    const QString& name() const { return m_name; }

private:
    QString m_name;
};

} // namespace

void LoadBadSeriesFileFromRZND(TClientDataSet* Table, bool FromDialog, const TBadSeriesWebCriteria& Criteria)
{
    TBadSeriesWebCriteria criteria = Criteria;
    if (FromDialog && !AskBadSeriesWebCriteria(criteria))
        throw Exception(QStringLiteral("Отменено пользователем"));
    // Without a single criterion the address would hold no condition, so the period gets today as
    // its end.
    if (criteria.IsEmpty())
        criteria.DateTo = QDate::currentDate();
    const QString host = AppIniFile().GetBadSeriesRZNDHost();
    const QString url = BadSeriesWebUrl(host, criteria);

    const std::unique_ptr<IWaitWindow> wait =
        CreateWaitWindow(QStringLiteral("Идет чтение данных с сайта ") + host, true);
    // Declared outside the request's block, so the file outlives both download and reading and is
    // removed on an exception too.
    const TTempWorkbook file;
    {
        TkmHTTPSend http;
        http.ResultFileName = file.name();
        http.SetWaitForm(wait.get());
        if (!http.HTTPMethod(QStringLiteral("GET"), url)) {
            const QString text = http.MethodResultText();
            throw Exception(text.isEmpty() ? QStringLiteral("Не могу получить данные с ресурса ") + url : text);
        }
    }
    if (!QFileInfo::exists(file.name()))
        throw Exception(QStringLiteral("Файл ") + file.name() + QStringLiteral(" не найден!"));

    Table->DisableControls();
    struct TEnable
    {
        // The destructor switches the controls back on even when the reading throws.
        TClientDataSet* T;
        ~TEnable() { T->EnableControls(); }
    } enable{Table};
    TClientDataSet workbook;
    ReadXLS(&workbook, file.name(), false, true, 0, false, QString(), QString(), false, wait.get(), true);
    if (FillBadSeriesFromWebWorkbook(Table, &workbook, wait.get()))
        CreateHintW(QStringLiteral("Остановлено пользователем"));
    Table->First();
}
