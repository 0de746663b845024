// Every window that the program registers is opened on a fresh database by an administrator, and
// every visible column of its grids must carry a caption a user reads: never the database's name
// of the column (an upper-case identifier such as ID_ORGS_GROUPS or PRICE_AVG).
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/FieldCaptions.h"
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
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

class TCaptionsHost : public IDMHost
{
public:
    TMemIniFile Ini{QString()};
    TCustomIniFile* AppIni() override { return &Ini; }
};

// A caption is the database's word when it is the column's own name (unless the book of captions
// gives that very word, as "GTIN"), or any upper-case Latin identifier with an underscore (a name
// of another column of the query).
bool isRawCaption(const QString& Caption, const QString& FieldName)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Z][A-Z0-9]*(_[A-Z0-9]+)+$"));
    if (Caption == FieldCaption(FieldName))
        return false;
    for (const QString& part : Caption.split(u'|')) {
        const QString p = part.trimmed();
        if (p.compare(FieldName, Qt::CaseInsensitive) == 0)
            return true;
        if (identifier.match(p).hasMatch())
            return true;
    }
    return false;
}

// "window / grid: FIELD -> caption" of every visible column whose caption is raw, in every grid
// that names its columns for a user (a grid hidden until the user opens its data included).
QStringList rawColumns(TForm* Form)
{
    QStringList found;
    for (TkmDBGrid* grid : Form->findChildren<TkmDBGrid*>()) {
        if (!grid->FieldCaptions())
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

    // Waits until the window has opened the data of its visible grids (their columns follow the
    // fields of the data), or has nothing more in hand: no background query and no short timer of
    // its own running (a window that opens nothing before the user asks).
    void settle(TForm* Form)
    {
        PumpEvents(300);
        const auto opened = [&] {
            for (TkmDBGrid* grid : Form->findChildren<TkmDBGrid*>())
                if (grid->isVisibleTo(Form) && (!grid->DataSet() || !grid->DataSet()->Active()))
                    return false;
            return true;
        };
        const auto idle = [&] {
            if (!TDBThreads::Of(dm.get())->Threads().isEmpty())
                return false;
            for (const QTimer* timer : Form->findChildren<QTimer*>())
                if (timer->isActive() && timer->interval() <= 2000)
                    return false;
            return true;
        };
        PumpUntil([&] { return idle() && (opened() || (PumpEvents(200), idle())); }, 15000);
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
        // The embedded browser needs a real display and holds no grid.
        if (name == u"TMyWebBrowserForm")
            continue;
        QPointer<TForm> form;
        try {
            form = cls.Create(nullptr);
            if (!form)
                continue;
            form->resize(1200, 800);
            form->show();
            settle(form);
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
