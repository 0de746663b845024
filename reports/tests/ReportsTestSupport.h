// What the tests of the report windows share: a program folder of their own, the data module's
// file store on the test database, modal dialogs answered in turn, and runners that record.
#ifndef REPORTS_TESTS_REPORTSTESTSUPPORT_H
#define REPORTS_TESTS_REPORTSTESTSUPPORT_H

#include "core/ScopedValue.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitFiles.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "dbkit/kmFib.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "gui/tests/GuiTestSupport.h"
#include "gui/tests/NoticeTestSupport.h"
#include "reports/RepoManagerUnit.h"
#include "services/kmFiles.h"
#include "testkit/DatabaseSqlTest.h"
#include "testkit/Printers.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

// The data module's file store, offered to the application as a data module of its own.
class TReportStore : public QObject, public TDMFiles
{
    Q_OBJECT
    Q_INTERFACES(IDBFilesInterface)
public:
    explicit TReportStore(TFbDatabase* DB) : TDMFiles(DB) {}

    void Put(const QString& Name, const QByteArray& Data)
    {
        QByteArray copy = Data;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        DBFileFromStream(Name, buffer, QDateTime(), ptZLib);
    }
    QByteArray Get(const QString& Name)
    {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        DBFileToStream(Name, buffer);
        return buffer.data();
    }
    // Stored bytes differ from the content when the file is packed.
    QByteArray Raw(const QString& Name)
    {
        return FIBQueryValue(QStringLiteral("select filedata from db_files where upper(filename)=:N"),
                             {QStringLiteral("N")}, {Name.toUpper()}, Database())
            .toByteArray();
    }
};

// Answers the modal dialogs in turn; a dialog beyond the list is cancelled (result 2).
class TDialogAnswers
{
public:
    using Step = std::function<int(QDialog*)>;
    QList<Step> Steps;
    int Shown = 0;

private:
    ScopedModalAnswerer m_answerer{[this](QDialog* d) {
        ++Shown;
        return Steps.isEmpty() ? 2 : Steps.takeFirst()(d);
    }};
};

// A runner that keeps the requests it was given; Action runs inside the run when set.
class TRecordingRunner : public IReportRunner
{
public:
    QList<TReportRunRequest> Runs;
    std::function<void()> Action;
    void Run(const TReportRunRequest& Request) override
    {
        Runs.append(Request);
        if (Action)
            Action();
    }
};

// With OST_REPORT_SHOTS set, a picture of the window is saved as <OST_REPORT_SHOTS><Name>.png.
inline void saveShot(QWidget* Window, const QString& Name)
{
    const QString prefix = qEnvironmentVariable("OST_REPORT_SHOTS");
    if (prefix.isEmpty())
        return;
    Window->show();
    PumpEvents(50);
    EXPECT_TRUE(Window->grab().toImage().save(prefix + Name + QStringLiteral(".png")));
}

// Presses the stop button of the report's wait window "Формирование отчета", as the user would,
// once it shows and Pages() pages have been made; PagesAtPress tells how many there were then.
class TReportWaitStopper : public QObject
{
public:
    TReportWaitStopper(std::function<int()> Pages, int After) : m_pages(std::move(Pages)), m_after(After)
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }
    int Presses = 0;
    int PagesAtPress = -1;

private:
    void poll()
    {
        for (IWaitWindow* w : WaitWindows()) {
            auto* wait = dynamic_cast<TMyWait*>(w);
            TWaitForm* form = wait ? wait->Form() : nullptr;
            if (Presses || !form || !form->isVisible() || form->LabText->text() != QStringLiteral("Формирование отчета"))
                continue;
            const int pages = m_pages();
            if (pages < m_after)
                continue;
            PagesAtPress = pages;
            ++Presses;
            form->BtnStop->click();
        }
    }

    std::function<int()> m_pages;
    int m_after;
    QTimer m_timer;
};

// A test on its own program folder and the test database's file store (emptied before each
// test); notices closed after it.
class ReportsTest : public DatabaseSqlTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir().mkpath(m_dir.path() + QStringLiteral("/bin"));
        FibExecSQL(QStringLiteral("delete from db_files"), {}, &db());
    }
    void TearDown() override
    {
        CloseHints();
        PumpEvents(20);
    }

    // A variant file in the local report folder.
    static void putLocal(const QString& Name, const QByteArray& Data = QByteArrayLiteral("template"))
    {
        QFile f(GetLocalReportsDir() + Name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Data);
    }
    static QStringList messages()
    {
        QStringList texts;
        for (const QString& n : notices())
            texts << n.section(u'|', 1);
        return texts;
    }
    static QByteArray readFile(const QString& Name)
    {
        QFile f(Name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    const TScopedEnv m_dataHome{"XDG_DATA_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/data"))};
    const TScopedEnv m_configHome{"XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/config"))};
    const TScopedSetting<QString> m_exeName{SetAppExeFileName, m_dir.path() + QStringLiteral("/bin/ostprice")};
    const TScopedSetting<QString> m_paramIni{SetAppParamIni, QString()};
    const TScopedSetting<QString> m_sharedDir{SetReportsSharedDir, QString()};
    const TScopedValue<std::atomic<bool>> m_print{DMAccessFlags().Print, true};
    const TScopedValue<std::atomic<bool>> m_printEdit{DMAccessFlags().PrintEdit, true};
    TReportStore store{&db()};
    const TScreenDataModuleScope listed{&store};
};

#endif // REPORTS_TESTS_REPORTSTESTSUPPORT_H
