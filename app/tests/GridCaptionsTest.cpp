// Every window that the program registers is opened on a fresh database by an administrator, and
// every visible column of its grids must carry a caption a user reads: never the database's name
// of the column (an upper-case identifier such as ID_ORGS_GROUPS or PRICE_AVG).
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/DBThreadUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "services/IniFiles.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestUser.h"
#include "testkit/WindowShots.h"

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace {

class TCaptionsHost : public IDMHost
{
public:
    TMemIniFile Ini{QString()};
    TCustomIniFile* AppIni() override { return &Ini; }
};

// A caption is the database's word when it is the column's own name, or any upper-case Latin
// identifier with an underscore (a name of another column of the query).
bool isRawCaption(const QString& Caption, const QString& FieldName)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Z][A-Z0-9]*(_[A-Z0-9]+)+$"));
    for (const QString& part : Caption.split(u'|')) {
        const QString p = part.trimmed();
        if (p.compare(FieldName, Qt::CaseInsensitive) == 0 && p.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
            return true;
        if (identifier.match(p).hasMatch())
            return true;
    }
    return false;
}

// "window / grid: FIELD → caption" of every visible column whose caption is raw.
QStringList rawColumns(TForm* Form)
{
    QStringList found;
    for (TkmDBGrid* grid : Form->findChildren<TkmDBGrid*>()) {
        if (!grid->isVisibleTo(Form))
            continue;
        TkmDBGridColumns& columns = grid->Columns();
        for (int i = 0; i < columns.Count(); ++i) {
            const TkmColumn* c = columns[i];
            if (!c->Visible() || c->Width() <= 0)
                continue;
            const QString caption = c->Title().Caption();
            if (isRawCaption(caption, c->FieldName()))
                found << QStringLiteral("%1 / %2: %3 -> %4")
                             .arg(QString::fromLatin1(Form->metaObject()->className()), grid->objectName(),
                                  c->FieldName(), caption);
        }
    }
    return found;
}

class GridCaptions : public DatabaseTest
{
protected:
    void SetUp() override
    {
        user->Admin = true;
        dm = std::make_unique<TDM>(QCoreApplication::instance());
        dm->UIBDB()->setDatabaseName(database().path());
        dm->FibDB()->setDatabaseName(database().path());
        dm->Connect(false);
    }
    void TearDown() override
    {
        CloseHints();
        dm.reset();
        delete user;
    }

    // Waits until the window's background queries have ended.
    void settle()
    {
        PumpUntil([&] { return TDBThreads::Of(dm.get())->Threads().isEmpty(); }, 120000);
        PumpEvents(50);
    }

    TCaptionsHost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    TestUser* user = new TestUser(qApp);
    std::unique_ptr<TDM> dm;
};

} // namespace

TEST_F(GridCaptions, EveryVisibleColumnOfEveryRegisteredWindowHasACaptionAUserReads)
{
    TModalAnswers noDialogs({});
    QStringList raw;
    QStringList unopened;
    int withGrid = 0;
    for (const TFormClass& cls : FormClasses()) {
        const QString name = QString::fromLatin1(cls.MetaObject->className());
        QPointer<TForm> form;
        try {
            form = cls.Create(nullptr);
            if (!form)
                continue;
            form->show();
            settle();
        } catch (const std::exception& e) {
            unopened << name + QStringLiteral(": ") + ExceptionMessage(e);
            delete form.data();
            continue;
        }
        if (!form)
            continue;
        if (!form->findChildren<TkmDBGrid*>().isEmpty()) {
            ++withGrid;
            const QStringList found = rawColumns(form);
            if (!found.isEmpty())
                saveShot(form, (name + QStringLiteral(".png")).toLatin1().constData());
            raw << found;
        }
        form->close();
        delete form.data();
        PumpEvents();
    }
    EXPECT_GT(withGrid, 20);
    EXPECT_TRUE(unopened.isEmpty()) << unopened.join(u'\n').toStdString();
    EXPECT_TRUE(raw.isEmpty()) << raw.size() << " raw captions:\n" << raw.join(u'\n').toStdString();
}
