// Tool bars that wrap at their separators as the window narrows, the panel around them, the
// captions choice kept per window class.
#include "gui/ToolbarHelperUnit.h"

#include "core/Exception.h"
#include "gui/DMSharedUnit.h"
#include "gui/Forms.h"
#include "gui/ToolBars.h"
#include "services/kmIniUnit.h"
#include "testkit/Printers.h"
#include "testkit/PumpUntil.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The buttons b0 b1 A b2 b3 B b4 b5, A and B separators; every button has a picture.
struct TestBar
{
    explicit TestBar(QWidget* parent)
    {
        bar = new TToolBar(parent);
        bar->setObjectName(QStringLiteral("ToolBarButtons"));
        for (const char* name : {"b0", "b1", "A", "b2", "b3", "B", "b4", "b5"}) {
            if (name[0] == 'A' || name[0] == 'B') {
                (name[0] == 'A' ? A : B) = bar->AddSeparator();
                continue;
            }
            auto* action = new QAction(DMShared()->ImageList20.value(TDMShared::iiSave), QString::fromLatin1(name), bar);
            bar->AddButton(action);
        }
    }
    int W() const { return bar->Buttons().first()->sizeHint().width(); }
    int S() const { return A->sizeHint().width(); }
    QString wraps() const
    {
        QString out;
        for (TToolButton* b : {A, B})
            if (b->Wrap())
                out += b == A ? u'A' : u'B';
        return out;
    }
    int rows() const { return bar->height() / bar->ButtonHeight(); }

    TToolBar* bar = nullptr;
    TToolButton* A = nullptr;
    TToolButton* B = nullptr;
};

// A window whose layout holds the tool bar above a filler.
class BarWindow
{
public:
    BarWindow() : bar(&window)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(bar.bar);
        auto* filler = new QWidget(&window);
        filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(filler);
        window.resize(1000, 300);
        window.show();
        settle();
    }
    // The width the wrapping sees: the window's client width less 5.
    void setAvailable(int available)
    {
        window.resize(available + 5, 300);
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            window.layout()->activate();
            PumpEvents();
        }
    }

    TForm window;
    TestBar bar;
};

// Two window classes with the same tool bar, the helper made when the window is.
class TCaptionsForm : public TForm
{
    Q_OBJECT
public:
    TCaptionsForm() : bar(this) { new TToolbarHelper(bar.bar); }
    TestBar bar;
};

class TOtherCaptionsForm : public TForm
{
    Q_OBJECT
public:
    TOtherCaptionsForm() : bar(this) { new TToolbarHelper(bar.bar); }
    TestBar bar;
};

} // namespace

TEST(TToolbarHelper, WrapsAtItsSeparatorsAsTheWindowNarrowsAndWidens)
{
    BarWindow w;
    TestBar& b = w.bar;
    new TToolbarHelper(b.bar, false, {}, QList<TToolButton*>{b.B, b.A});
    EXPECT_EQ(GetToolBarHelper(b.bar)->Separators(), (QList<TToolButton*>{b.A, b.B}));
    const int W = b.W(), S = b.S();
    ASSERT_GT(W, S);
    const struct
    {
        int available;
        const char* wraps;
        int rows;
    } steps[] = {
        {6 * W + 2 * S + 10, "", 1},
        // The row passes the limit after B: it wraps there.
        {5 * W + 2 * S, "B", 2},
        // It passes the limit at B, after A: the rest from A's next button on fits one row.
        {4 * W + 2 * S, "A", 2},
        // Past A and, on the second row, past B again.
        {4 * W + S, "AB", 3},
        // Each group's own row is too wide: the rows end at every separator.
        {2 * W + S - 1, "AB", 3},
        // Narrower than a group: its rows break between its buttons too, one button a row.
        {W + S, "AB", 6},
        {4 * W + 2 * S, "A", 2},
        {5 * W + 2 * S, "B", 2},
        {6 * W + 2 * S + 10, "", 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.available);
        w.setAvailable(s.available);
        EXPECT_EQ(b.wraps(), QString::fromLatin1(s.wraps));
        EXPECT_EQ(b.rows(), s.rows);
        EXPECT_EQ(b.bar->height(), s.rows * b.bar->ButtonHeight());
        // Every row fits the window.
        for (TToolButton* button : b.bar->Buttons())
            EXPECT_LE(button->geometry().right(), s.available) << button->Action()->text().toStdString();
    }
}

TEST(TToolbarHelper, TheRowsDependOnTheWidthOnly)
{
    // A window that is narrow from the start wraps as one that narrowed.
    BarWindow w;
    w.setAvailable(2 * w.bar.W() + w.bar.S() - 1);
    new TToolbarHelper(w.bar.bar, false, {}, true);
    w.settle();
    EXPECT_EQ(w.bar.wraps(), QStringLiteral("AB"));
    EXPECT_EQ(w.bar.rows(), 3);
}

TEST(TToolbarHelper, WithoutSeparatorsTheBarDoesNotWrapButFitsItsButtons)
{
    TForm window;
    window.resize(60, 200);
    TestBar b(&window);
    new TToolbarHelper(b.bar);
    window.show();
    PumpEvents();
    EXPECT_EQ(b.wraps(), QString());
    EXPECT_EQ(b.bar->size(), QSize(6 * b.W() + 2 * b.S(), b.bar->ButtonHeight()));
    EXPECT_GT(b.bar->width(), window.width());
}

TEST(TToolbarHelper, ThePanelKeepsItsHeightInStep)
{
    // top and bottom: heights of controls the panel's layout places above and below the bar.
    const struct
    {
        const char* what;
        int bevel, border, top, bottom, height, barTop; // height and barTop less or past the bar's height
    } cases[] = {
        {"a top-aligned label of 20", 0, 0, 20, 0, 20 + 1, 20},
        {"nothing else", 0, 0, 0, 0, 1 + 1, 1},
        {"a bottom-aligned label of 20", 0, 0, 0, 20, 1 + 20, 1},
        {"bevels of 2", 2, 0, 0, 0, 2 + 2, 2},
        {"bevels of 2 and a top-aligned label", 2, 0, 20, 0, 22 + 2, 22},
        {"a border of 3", 0, 3, 0, 0, 3 + 1 + 1 + 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TForm window;
        window.resize(800, 300);
        auto* panel = new QFrame(&window);
        if (c.bevel) {
            panel->setFrameStyle(QFrame::Box | QFrame::Plain);
            panel->setLineWidth(c.bevel);
        }
        if (c.border)
            panel->setContentsMargins(c.border, c.border, c.border, c.border);
        panel->setGeometry(0, 0, 800, 60);
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int h : {c.top, -1, c.bottom}) {
            if (h < 0) {
                layout->addStretch();
            } else if (h > 0) {
                auto* label = new QLabel(QStringLiteral("Поиск"), panel);
                label->setFixedHeight(h);
                layout->addWidget(label);
            }
        }
        TestBar b(panel);
        new TToolbarHelper(b.bar);
        window.show();
        PumpEvents();
        EXPECT_EQ(panel->height(), c.height + b.bar->height());
        EXPECT_EQ(b.bar->y(), c.barTop);
        for (QLabel* label : panel->findChildren<QLabel*>())
            EXPECT_FALSE(label->geometry().intersects(b.bar->geometry()));
    }
}

TEST(TToolbarHelper, ControlsBesideTheBarMoveWithIt)
{
    TForm window;
    window.resize(1000, 300);
    auto* panel = new QFrame(&window);
    panel->setGeometry(0, 0, 1000, 60);
    TestBar b(panel);
    const int barWidth = b.bar->width();
    auto* edit = new QLineEdit(panel);
    edit->setGeometry(barWidth + 10, 15, 120, 30);
    // The panel takes the height of the bar or of the controls beside it, whichever is taller;
    // they move by half the change of the panel's height, so they stay in its middle.
    new TToolbarHelper(b.bar, false, {}, true);
    window.show();
    PumpEvents();
    const int H = b.bar->ButtonHeight();
    EXPECT_EQ(panel->height(), 1 + std::max(H, 30) + 1);
    EXPECT_EQ(edit->x(), barWidth + 10);
    EXPECT_EQ(edit->y(), 15 + (panel->height() - 60) / 2);

    // The panel narrows: the bar wraps into three rows, narrower and taller; the edit follows
    // the bar's right edge and stays in the middle of the taller panel.
    panel->resize(4 * b.W() + b.S() + 5, panel->height());
    PumpEvents();
    ASSERT_EQ(b.wraps(), QStringLiteral("AB"));
    EXPECT_EQ(b.bar->height(), 3 * H);
    EXPECT_EQ(edit->x(), b.bar->width() + 10);
    EXPECT_EQ(panel->height(), 1 + 3 * H + 1);
    EXPECT_EQ(edit->y(), 15 + (panel->height() - 60) / 2);
    EXPECT_EQ(b.bar->y(), 1);
}

TEST(TToolbarHelper, CaptionsChoiceIsKeptPerWindowClass)
{
    QTemporaryDir dir;
    TkmIniFile ini(dir.filePath(QStringLiteral("ws.ini")));
    ASSERT_EQ(DefaultIniFile(), &ini);
    const QString key = QStringLiteral("TCaptionsForm_ToolBarButtons_ShowCaptions");
    int narrow = 0;
    {
        TCaptionsForm form;
        EXPECT_FALSE(form.bar.bar->ShowCaptions());
        narrow = form.bar.bar->width();
        TToolbarHelper* helper = GetToolBarHelper(form.bar.bar, true);
        ASSERT_EQ(form.bar.bar->PopupMenu()->actions(), QList<QAction*>{helper->ShowCaptionsItem()});
        EXPECT_EQ(helper->ShowCaptionsItem()->text(), QStringLiteral("Отображать заголовки на кнопках"));
        helper->ShowCaptionsItem()->trigger();
        EXPECT_TRUE(form.bar.bar->ShowCaptions());
        EXPECT_GT(form.bar.bar->width(), narrow);
        EXPECT_EQ(ini.ReadString(QStringLiteral("PopupmenuHelper"), key, QString()), QStringLiteral("1"));
    }
    {
        TCaptionsForm form;
        EXPECT_TRUE(form.bar.bar->ShowCaptions());
        EXPECT_TRUE(GetToolBarHelper(form.bar.bar)->ShowCaptionsItem()->isChecked());
        EXPECT_GT(form.bar.bar->width(), narrow);
        // Another window class keeps its own choice.
        TOtherCaptionsForm other;
        EXPECT_FALSE(other.bar.bar->ShowCaptions());
        GetToolBarHelper(form.bar.bar)->ShowCaptionsItem()->trigger();
        EXPECT_FALSE(form.bar.bar->ShowCaptions());
        EXPECT_EQ(form.bar.bar->width(), narrow);
    }
    TCaptionsForm form;
    EXPECT_FALSE(form.bar.bar->ShowCaptions());
    EXPECT_EQ(ini.ReadString(QStringLiteral("PopupmenuHelper"), key, QString()), QStringLiteral("0"));
    EXPECT_TRUE(ini.ReadString(QStringLiteral("PopupmenuHelper"),
                               QStringLiteral("TOtherCaptionsForm_ToolBarButtons_ShowCaptions"), QString())
                    .isEmpty());
}

TEST(TToolbarHelper, OwnerMenuAndLookUp)
{
    QToolBar plain;
    try {
        new TToolbarHelper(&plain);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Owner должен быть элементом класса TToolbar"));
    }
    EXPECT_TRUE(plain.findChildren<TToolbarHelper*>().isEmpty());

    TForm window;
    TestBar b(&window);
    EXPECT_EQ(GetToolBarHelper(b.bar), nullptr);
    try {
        GetToolBarHelper(b.bar, true);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("GetToolBarHelper: искомый объект типа TToolbarHelper не найден"));
    }

    // A menu of the bar's own gets a separator line before the choice.
    QMenu menu;
    QAction* refresh = menu.addAction(QStringLiteral("Обновить"));
    b.bar->SetPopupMenu(&menu);
    auto* helper = new TToolbarHelper(b.bar);
    EXPECT_EQ(GetToolBarHelper(b.bar, true), helper);
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[0], refresh);
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
    EXPECT_EQ(menu.actions()[2], helper->ShowCaptionsItem());
    EXPECT_EQ(b.bar->PopupMenu(), &menu);
    delete helper;
    EXPECT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(b.bar->PopupMenu(), &menu);
    // The menu a helper made goes with it.
    b.bar->SetPopupMenu(nullptr);
    delete new TToolbarHelper(b.bar);
    EXPECT_EQ(b.bar->PopupMenu(), nullptr);

    // A separator button is not a button, and the bar keeps the order of its actions.
    auto* first = new QAction(QStringLiteral("Первая"), b.bar);
    b.bar->insertAction(b.bar->Buttons().first()->Action(), first);
    EXPECT_EQ(b.bar->Buttons().first()->Action(), first);
    EXPECT_EQ(b.A->Index(), 3);
    EXPECT_EQ(b.A->Style(), tbsSeparator);
    b.bar->removeAction(first);
    EXPECT_EQ(b.bar->ButtonOf(first), nullptr);
    EXPECT_EQ(b.A->Index(), 2);
}

TEST(TToolbarHelper, AHiddenActionLeavesNoGap)
{
    TForm window;
    TestBar b(&window);
    const int width = b.bar->width();
    b.bar->Buttons()[1]->Action()->setVisible(false);
    EXPECT_EQ(b.bar->width(), width - b.W());
    EXPECT_EQ(b.A->x(), b.W());
    b.bar->Buttons()[1]->Action()->setVisible(true);
    EXPECT_EQ(b.bar->width(), width);
}

TEST(TDownTBHelper, PressesItsButtonOnceAndGoes)
{
    TForm window;
    TestBar b(&window);
    TToolButton* button = b.bar->Buttons().first();
    QPointer<TDownTBHelper> helper = new TDownTBHelper(button);
    EXPECT_FALSE(button->isDown());
    EXPECT_EQ(helper->interval(), 10);
    EXPECT_TRUE(PumpUntil([&] { return helper.isNull(); }));
    EXPECT_TRUE(button->isDown());
}

#include "ToolbarHelperUnitTest.moc"
