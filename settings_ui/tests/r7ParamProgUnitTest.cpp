// The settings window over pages of the test's own: the tree, pages made once, search, saving
// and closing.
#include "settings_ui/r7ParamProgUnit.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "gui/kmControls.h"
#include "gui/tests/NoticeTestSupport.h"
#include "settings_ui/InterfaceParamsSaveUnit.h"
#include "shell/IniUnit.h"
#include "shell/ParamsFramesUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempAppFolder.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The log that the test pages write to when they are saved or closed. It outlives a single test,
// so SetUp empties it, and tests clear it between steps.
QStringList& saved()
{
    static QStringList list;
    return list;
}

// Base of most test pages. Q_INTERFACES is what lets qobject_cast find the save interface on a
// plain QWidget pointer.
class TFrameBase : public QFrame, public IInterfaceParamsSave
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceParamsSave)
public:
    explicit TFrameBase(QWidget* Parent) : QFrame(Parent)
    {
        auto* layout = new QVBoxLayout(this);
        Edit = new QLineEdit(this);
        layout->addWidget(Edit);
    }
    // metaObject() is virtual, so the entry carries the derived class: TFrameDocs with an empty
    // edit logs "TFrameDocs=". The order of entries is the order of saving.
    void Save() override { saved() << QLatin1String(metaObject()->className()) + u'=' + Edit->text(); }
    QLineEdit* Edit;
};

class TFrameFormats : public TFrameBase
{
    Q_OBJECT
public:
    // Q_INVOKABLE makes the constructor callable through the meta-object, which is all that
    // RegisterParamsFrame receives. A page class without it could not be created by the window.
    Q_INVOKABLE explicit TFrameFormats(QWidget* Parent) : TFrameBase(Parent)
    {
        // The search test looks for this label, whose text appears in no node caption.
        layout()->addWidget(new QLabel(QStringLiteral("Разделитель в датах"), this));
    }
};

class TFrameDocs : public TFrameBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFrameDocs(QWidget* Parent) : TFrameBase(Parent)
    {
        auto* combo = new QComboBox(this);
        // The search test looks for the second item. A new combo box shows its first, so a search
        // that read only the current text would miss it.
        combo->addItems({QStringLiteral("Первый"), QStringLiteral("Сквозная нумерация")});
        layout()->addWidget(combo);
    }
};

class TFrameInventory : public TFrameBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFrameInventory(QWidget* Parent) : TFrameBase(Parent) {}
};

// Throws instead of logging, so a save that reaches this page shows up as a notice and not as an
// entry in saved().
class TFrameFailing : public TFrameBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFrameFailing(QWidget* Parent) : TFrameBase(Parent) {}
    void Save() override { throw Exception(QStringLiteral("Нет доступа к хранилищу")); }
};

// Adds the restart and before-close interfaces to the save interface inherited from TFrameBase.
// TFrameBase has to stay the first base, since moc needs the QObject branch there.
class TFrameReopen : public TFrameBase, public IInterfaceParamsSaveNeedReopen, public IInterfaceParamsBeforeClose
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceParamsSaveNeedReopen IInterfaceParamsBeforeClose)
public:
    Q_INVOKABLE explicit TFrameReopen(QWidget* Parent) : TFrameBase(Parent) {}
    // An untouched page asks for no restart; typing any text into the edit turns the request on.
    bool NeedReopen() override { return !Edit->text().isEmpty(); }
    void DoBeforeClose() override { saved() << QStringLiteral("closed"); }
};

// Fails while being constructed, so the window never receives a page object. It is not a
// TFrameBase and logs nothing.
class TFrameBroken : public QFrame
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFrameBroken(QWidget* Parent) : QFrame(Parent)
    {
        throw Exception(QStringLiteral("Страница не читается"));
    }
};

// The page registry is shared by the whole process, so the fixture sets aside what was registered,
// gives each test an empty registry and puts the old entries back afterwards.
class ParamProgTest : public TempAppFolder
{
protected:
    void SetUp() override
    {
        TempAppFolder::SetUp();
        // The list is copied by value, so clearing the registry on the next line does not empty
        // it.
        m_before = ParamsFrames();
        ClearParamsFrames();
        saved().clear();
        CloseHints();
    }
    void TearDown() override
    {
        // The window goes first, because its destruction writes the splitter position to the ini
        // file, which is freed at the end. Deleting null is harmless when the window has already
        // gone.
        delete m_form.data();
        CloseHints();
        ClearParamsFrames();
        // Registered again in the kept order, since the order of registration decides the order of
        // the tree.
        for (const TParamsFramesRec& rec : m_before)
            RegisterParamsFrame(rec.FrameClass, rec.Caption);
        FreeAppIniFile();
    }

    // Makes the window at the first call and again after the last one was destroyed. tree(),
    // select() and current() come through here too, so a test registers its pages before using any
    // of them.
    Tr7ParamProgForm* form()
    {
        if (!m_form)
            m_form = new Tr7ParamProgForm;
        return m_form.data();
    }
    // The node texts of the tree, one line a node, indented two blanks a level.
    QStringList tree()
    {
        QStringList lines;
        QTreeWidgetItemIterator it(form()->TreeView);
        for (; *it; ++it) {
            int depth = 0;
            for (auto* p = (*it)->parent(); p; p = p->parent())
                ++depth;
            // For example, a node two levels below its root gets four blanks, as in "    ЕГАИС",
            // and a disabled one ends in " -".
            lines << QString(depth * 2, u' ') + (*it)->text(0) + ((*it)->isDisabled() ? QStringLiteral(" -") : QString());
        }
        return lines;
    }
    // Path is the captions from the root down joined by ": ", such as "Документы: Инвентаризация".
    // Making the node current is what opens its page.
    void select(const char* Path) { form()->TreeView->setCurrentItem(form()->FindNode(QString::fromUtf8(Path))); }
    template <class T>
    T* current()
    {
        // Gives null when the shown page is of another class, so EXPECT_TRUE(current<T>()) checks
        // the class of the page as well as its presence.
        return qobject_cast<T*>(form()->CurrentFrame());
    }

    // A QPointer, because the window may be destroyed by its own closing. It then turns null,
    // which form() and the tests rely on.
    QPointer<Tr7ParamProgForm> m_form;
    QList<TParamsFramesRec> m_before;
};

} // namespace

TEST_F(ParamProgTest, TreeFollowsTheRegistrationOrderAndNormalisedCaptions)
{
    RegisterParamsFrame(&TFrameFormats::staticMetaObject, QStringLiteral("Общие: Форматы"));
    RegisterParamsFrame(&TFrameInventory::staticMetaObject, QStringLiteral("Документы: Инвентаризация"));
    // The node already exists here, made as the parent of the page registered before. This
    // registration has to give it a page without adding a second node or moving it.
    RegisterParamsFrame(&TFrameDocs::staticMetaObject, QStringLiteral("Документы"));
    // Written without blanks after the colons, while the next caption has them. Both must end
    // under the same two parents, "Автоматизация" and "Маркировка".
    RegisterParamsFrame(&TFrameReopen::staticMetaObject,
                        QStringLiteral("Автоматизация:Маркировка:МДЛП:Регистратор выбытия"));
    RegisterParamsFrame(&TFrameFailing::staticMetaObject, QStringLiteral("Автоматизация: Маркировка: ЕГАИС"));
    EXPECT_EQ(tree(), QStringList({QStringLiteral("Общие"), QStringLiteral("  Форматы"), QStringLiteral("Документы"),
                                   QStringLiteral("  Инвентаризация"), QStringLiteral("Автоматизация"),
                                   QStringLiteral("  Маркировка"), QStringLiteral("    МДЛП"),
                                   QStringLiteral("      Регистратор выбытия"), QStringLiteral("    ЕГАИС")}));
    // The first root is selected; a level without a page shows the blank page.
    EXPECT_TRUE(current<TEmptyFrame>());
    select("Документы");
    EXPECT_TRUE(current<TFrameDocs>());
    select("Автоматизация: Маркировка");
    EXPECT_TRUE(current<TEmptyFrame>());
    select("Автоматизация: Маркировка: МДЛП: Регистратор выбытия");
    EXPECT_TRUE(current<TFrameReopen>());
}

TEST_F(ParamProgTest, PagesAreMadeOnceAndKeepTheirValues)
{
    RegisterParamsFrame(&TFrameFormats::staticMetaObject, QStringLiteral("Общие: Форматы"));
    RegisterParamsFrame(&TFrameDocs::staticMetaObject, QStringLiteral("Документы"));
    select("Общие: Форматы");
    auto* formats = current<TFrameFormats>();
    ASSERT_TRUE(formats);
    formats->Edit->setText(QStringLiteral("dd.mm.yy"));
    select("Документы");
    select("Общие: Форматы");
    // The same pointer proves that the page was kept; an equal text alone could also come from a
    // page made anew and filled again.
    EXPECT_EQ(current<TFrameFormats>(), formats);
    EXPECT_EQ(formats->Edit->text(), QStringLiteral("dd.mm.yy"));
    int made = 0;
    // Counts in the window's own list of pages, which would also reveal a second copy that is not
    // shown.
    for (QWidget* f : form()->Frames())
        made += qobject_cast<TFrameFormats*>(f) ? 1 : 0;
    EXPECT_EQ(made, 1);
}

TEST_F(ParamProgTest, APageThatFailsToOpenShowsTheNoticeAndNothing)
{
    RegisterParamsFrame(&TFrameDocs::staticMetaObject, QStringLiteral("Документы"));
    RegisterParamsFrame(&TFrameBroken::staticMetaObject, QStringLiteral("Документы: Сломанная"));
    select("Документы: Сломанная");
    // A notice's title and text are joined by "|" in one string.
    EXPECT_TRUE(notices().contains(QStringLiteral("Ошибка при открытии параметров|Страница не читается")));
    // The root "Документы" was opened when the window was made. The failed page must not replace
    // it or leave the window without a page.
    EXPECT_TRUE(current<TFrameDocs>());
}

TEST_F(ParamProgTest, SearchLooksIntoCaptionsAndPagesAndDisablesTheRest)
{
    RegisterParamsFrame(&TFrameFormats::staticMetaObject, QStringLiteral("Общие: Форматы"));
    RegisterParamsFrame(&TFrameDocs::staticMetaObject, QStringLiteral("Документы"));
    RegisterParamsFrame(&TFrameInventory::staticMetaObject, QStringLiteral("Документы: Инвентаризация"));
    // One search: the text typed, the whole tree expected after it, with " -" on disabled nodes,
    // and the path of the node expected to be current.
    struct Case
    {
        const char* Text;
        QStringList Tree;
        const char* Selected; // "" none
    };
    // The cases run in one window, so each search must also undo what the one before disabled; the
    // blank text at the end follows a search that disabled every node. Case is ignored: "инвент"
    // finds "Инвентаризация". A match keeps its parents enabled, and here the selected node is the
    // enabled root. A match on a parent's page does not enable the children, as "сквозная" shows.
    const Case cases[] = {
        // A label of a page never shown; the page is made hidden.
        {"разделитель В", {"Общие", "  Форматы", "Документы -", "  Инвентаризация -"}, "Общие"},
        // An item of a list; the child without a match is disabled.
        {"сквозная", {"Общие -", "  Форматы -", "Документы", "  Инвентаризация -"}, "Документы"},
        // A node's own text.
        {"инвент", {"Общие -", "  Форматы -", "Документы", "  Инвентаризация"}, "Документы"},
        // "%" is a plain character.
        {"%", {"Общие -", "  Форматы -", "Документы -", "  Инвентаризация -"}, ""},
        {"  ", {"Общие", "  Форматы", "Документы", "  Инвентаризация"}, "Общие"},
    };
    form();
    for (const Case& c : cases) {
        form()->EditFilter->setText(QString::fromUtf8(c.Text));
        form()->RunFilter();
        QStringList expected;
        for (const QString& line : c.Tree)
            expected << line;
        EXPECT_EQ(tree(), expected) << c.Text;
        // With no match the tree has no enabled node to expect, so the current one is left
        // unchecked.
        if (*c.Selected) {
            EXPECT_EQ(Tr7ParamProgForm::GetNodePath(form()->TreeView->currentItem()), QString::fromUtf8(c.Selected))
                << c.Text;
        }
        // RunFilter returns only when the search is over, so the state can be checked straight
        // after the call.
        EXPECT_EQ(form()->FilterState(), Tr7ParamProgForm::fsNoSearch);
    }
    EXPECT_TRUE(form()->EditFilter->isEnabled());
    EXPECT_EQ(form()->BtnFilter->text(), QStringLiteral(">"));
}

TEST_F(ParamProgTest, ClosingDuringASearchStopsItAndKeepsTheWindow)
{
    RegisterParamsFrame(&TFrameFormats::staticMetaObject, QStringLiteral("Общие: Форматы"));
    RegisterParamsFrame(&TFrameDocs::staticMetaObject, QStringLiteral("Документы"));
    form()->show();
    // Starts as true so that the test also fails if the timer never fires during the search.
    bool closedDuringSearch = true;
    // A zero timer fires only when events are processed. The close therefore happens inside
    // RunFilter, which has to let events through between its steps for this to work.
    QTimer::singleShot(0, form(), [this, &closedDuringSearch] { closedDuringSearch = form()->close(); });
    form()->EditFilter->setText(QStringLiteral("нет такого"));
    form()->RunFilter();
    EXPECT_FALSE(closedDuringSearch);
    ASSERT_TRUE(m_form);
    EXPECT_EQ(form()->FilterState(), Tr7ParamProgForm::fsNoSearch);
    // The refusal belonged to the running search alone: once it has stopped, the same call closes
    // the window.
    EXPECT_TRUE(form()->close());
}

TEST_F(ParamProgTest, SavingConfirmsThenSavesEveryMadePageInOrder)
{
    RegisterParamsFrame(&TFrameFormats::staticMetaObject, QStringLiteral("Общие: Форматы"));
    RegisterParamsFrame(&TFrameDocs::staticMetaObject, QStringLiteral("Документы"));
    RegisterParamsFrame(&TFrameFailing::staticMetaObject, QStringLiteral("Документы: Сбой"));
    RegisterParamsFrame(&TFrameInventory::staticMetaObject, QStringLiteral("Документы: Инвентаризация"));
    // Opened against the order of registration, to show that saving follows the order in which
    // pages were made. The other two pages are not made yet, so the first save must not touch
    // them.
    select("Документы");
    select("Общие: Форматы");
    {
        // Declined: nothing is written, the window stays.
        TModalAnswers answers({[](QDialog*) { return 2; }});
        form()->ActionSaveAndCloseExecute();
        EXPECT_EQ(answers.Asked, 1);
    }
    EXPECT_TRUE(saved().isEmpty());
    ASSERT_TRUE(m_form);
    // The grid style is written by every accepted save, even after a page has failed, so a missing
    // GRIDS section shows that the save did not start.
    EXPECT_FALSE(AppIniFile().SectionExists(QStringLiteral("GRIDS")));

    // Two answers for the two saves below, each of which asks once.
    TModalAnswers answers({[](QDialog*) { return 1; }, [](QDialog*) { return 1; }});
    form()->ActionSaveExecute();
    // Pages in the order they were made; the blank page saves nothing.
    EXPECT_EQ(saved(), QStringList({QStringLiteral("TFrameDocs="), QStringLiteral("TFrameFormats=")}));
    // A failing page stops the loop with its notice; the grid style and the flush still run.
    saved().clear();
    // Makes the failing page third and the next one fourth. The loop stops at the third, so
    // TFrameInventory must not appear in the log although it has been made.
    select("Документы: Сбой");
    select("Документы: Инвентаризация");
    form()->ActionSaveExecute();
    EXPECT_EQ(saved(), QStringList({QStringLiteral("TFrameDocs="), QStringLiteral("TFrameFormats=")}));
    EXPECT_TRUE(notices().contains(QStringLiteral("Ошибка при сохранении параметров|Нет доступа к хранилищу")));
    EXPECT_TRUE(AppIniFile().SectionExists(QStringLiteral("GRIDS")));
    EXPECT_FALSE(ApplicationTerminated());
}

TEST_F(ParamProgTest, ARestartRequestEndsTheProgramAfterTheSave)
{
    // The save below sets a flag of the whole process. The scoped setting keeps it from leaking
    // into later tests.
    const TScopedSetting<bool> terminated{SetApplicationTerminated, false};
    RegisterParamsFrame(&TFrameReopen::staticMetaObject, QStringLiteral("Общие"));
    // The page sits on the first root, which is selected when the window is made, so no select()
    // is needed. The text makes NeedReopen() answer true.
    current<TFrameReopen>()->Edit->setText(QStringLiteral("да"));
    TModalAnswers answers({[](QDialog*) { return 1; }});
    form()->ActionSaveAndCloseExecute();
    EXPECT_TRUE(form()->NeedReopen);
    EXPECT_TRUE(notices().contains(
        QStringLiteral("Внимание!|После смены некоторых параметров необходимо перезагрузить программу!")));
    EXPECT_TRUE(ApplicationTerminated());
    // Closing runs the pages' before-close step.
    EXPECT_TRUE(saved().contains(QStringLiteral("closed")));
}

TEST_F(ParamProgTest, TheSplitterIsKeptBetweenWindows)
{
    RegisterParamsFrame(&TFrameFormats::staticMetaObject, QStringLiteral("Общие"));
    form()->show();
    form()->Splitter1->setSizes({320, 600});
    // Measured and not assumed to be 320, because QSplitter fits the sizes it is given to the room
    // it has.
    const int width = form()->PanelLeft->width();
    delete m_form.data();
    // The default 0 cannot equal the width of a visible panel, so a missing key fails the check.
    EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("Tr7ParamProgForm"), QStringLiteral("splitter"), 0), width);
    // Instance() must forget the destroyed window; the next form() then makes a new one, which
    // reads the stored width.
    EXPECT_EQ(Tr7ParamProgForm::Instance(), nullptr);
    form()->show();
    EXPECT_EQ(form()->PanelLeft->width(), width);
}

// Regression: widening the page tree widened the window past the screen. The window fits the MDI
// area it opens in, whatever its left panel.
TEST_F(ParamProgTest, TheWindowFitsTheAreaItOpensIn)
{
    RegisterParamsFrame(&TFrameFormats::staticMetaObject, QStringLiteral("Общие"));
    TForm main;
    auto* area = new QMdiArea(&main);
    (new QVBoxLayout(&main))->addWidget(area);
    main.SetMDIArea(area);
    main.resize(1600, 1000);
    main.show();
    // Declared after main, so it is undone before main is destroyed and the application does not
    // keep a dangling main form.
    const TScopedSetting mainForm(SetApplicationMainForm, &main);
    AdjustMDIChildStyle(form());
    form()->show();
    ASSERT_NE(form()->SubWindow(), nullptr);
    form()->Splitter1->setSizes({1500, 600});
    // setSizes() does not emit splitterMoved, which Qt sends when the handle is moved, so the
    // signal is sent by hand to run the window's reaction to a drag.
    emit form()->Splitter1->splitterMoved(1500, 1);
    // Layout changes are posted as events; without handling them the sizes below would be the old
    // ones.
    QCoreApplication::processEvents();
    const int room = area->viewport()->width();
    EXPECT_LE(form()->SubWindow()->minimumSizeHint().width(), room);
    EXPECT_LE(form()->SubWindow()->width(), room);
    EXPECT_EQ(1600, main.width());
}

#include "r7ParamProgUnitTest.moc"

// A value typed and not saved is asked about however the window is closed, but by "Отмена":
// "Отменить" keeps the window with the value, "Да" saves it and closes; "Отмена" and a window
// without changes close without a question.
TEST_F(ParamProgTest, ClosingWithAnUnsavedValueAsksFirst)
{
    RegisterParamsFrame(&TFrameFormats::staticMetaObject, QStringLiteral("Общие: Форматы"));
    // Opens the page, shows the window and types a value. The typing comes last, as the edit
    // exists only once the page is made. Each call works on a new window if the last one has gone.
    const auto typed = [this] {
        select("Общие: Форматы");
        form()->show();
        current<TFrameFormats>()->Edit->setText(QStringLiteral("dd.mm.yy"));
    };
    typed();
    {
        // Answer 5 keeps the window open with the typed value; answer 1 below saves and closes.
        TModalAnswers keep({[](QDialog*) { return 5; }});
        EXPECT_FALSE(form()->close());
        EXPECT_EQ(1, keep.Asked);
    }
    ASSERT_TRUE(m_form);
    EXPECT_EQ(QStringLiteral("dd.mm.yy"), current<TFrameFormats>()->Edit->text());
    EXPECT_TRUE(saved().isEmpty());
    {
        TModalAnswers save({[](QDialog*) { return 1; }});
        EXPECT_TRUE(form()->close());
        EXPECT_EQ(1, save.Asked);
    }
    EXPECT_EQ(QStringList{QStringLiteral("TFrameFormats=dd.mm.yy")}, saved());
    // A closed window is destroyed later, by the event loop. Waiting for that matters, since
    // form() would otherwise return the closed window to the next step.
    PumpUntil([this] { return m_form.isNull(); });
    delete m_form.data();

    saved().clear();
    typed();
    {
        // No answers are prepared, because no question is expected; Asked confirms it.
        TModalAnswers none({});
        form()->ActionCloseExecute();
        EXPECT_EQ(0, none.Asked);
    }
    EXPECT_TRUE(saved().isEmpty());
    PumpUntil([this] { return m_form.isNull(); });
    delete m_form.data();

    // The page is opened but nothing is typed, so being made does not by itself count as a change.
    select("Общие: Форматы");
    form()->show();
    TModalAnswers none({});
    EXPECT_TRUE(form()->close());
    EXPECT_EQ(0, none.Asked);
}
