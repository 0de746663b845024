// Every window that the program registers is opened on a fresh database by an administrator, and
// every visible column of its grids must carry a caption a user reads: never the database's name
// of the column (an upper-case identifier such as ID_ORGS_GROUPS or PRICE_AVG).
#include "app/ProgramWiring.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FieldCaptions.h"
#include "dbkit/DBThreadUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "services/IniFiles.h"
#include "testkit/DataModuleTest.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TestUser.h"
#include "testkit/WindowShots.h"
#include "app/tests/OpenWindows.h"

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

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

class GridCaptions : public DataModuleTest
{
protected:
    void SetUp() override
    {
        RegisterProgramLibraries();
        user->Admin = true;
        connectDM();
    }
    void TearDown() override
    {
        CloseHints();
        DataModuleTest::TearDown();
        delete user;
    }

    TestUser* user = new TestUser(qApp);
};

} // namespace

TEST_F(GridCaptions, EveryVisibleColumnOfEveryRegisteredWindowHasACaptionAUserReads)
{
    TModalAnswers noDialogs({});
    QStringList raw;
    int withGrid = 0;
    const QStringList unopened = OpenEachRegisteredWindow(dm.get(), [&](TForm* form) {
        if (form->findChildren<TkmDBGrid*>().isEmpty())
            return;
        ++withGrid;
        const QStringList found = rawColumns(form);
        if (!found.isEmpty())
            saveShot(form, (QString::fromLatin1(form->metaObject()->className()) + QStringLiteral(".png")).toLatin1().constData());
        raw << found;
    });
    EXPECT_GT(withGrid, 20);
    EXPECT_TRUE(unopened.isEmpty()) << unopened.join(u'\n').toStdString();
    EXPECT_TRUE(raw.isEmpty()) << raw.size() << " raw captions:\n" << raw.join(u'\n').toStdString();
}
