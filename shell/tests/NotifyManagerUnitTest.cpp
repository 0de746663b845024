/*
 * Runs the notification pop-ups against a temporary Firebird database. Rows go into notify_logs
 * through a second connection, a TNotifyManager turns the unread ones into alerts on its stack,
 * and closing an alert writes regdt_read, which the tests read back through that second
 * connection. One test lets the insert event reach the manager behind NotifyManager(); the others
 * build a local manager and call ShowLastNotify themselves. Header text and column placement are
 * checked without a database.
 */
#include "shell/NotifyManagerUnit.h"

#include "core/SysUtils.h"
#include "shell/FBGetUserLocUnit.h"
#include "shell/tests/DataModuleHelper.h"
#include "shell/tests/LoginFixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// The program as it runs: a user logged in and the central data module connected; other
// workstations write notifications through attachments of their own.
class NotifyManagerTest : public AppIniTest
{
protected:
    // The order matters: the grants and the user's rows must exist before the login, and the data
    // module is created only after it. A failed login ends SetUp at the assertion, so the test
    // body is skipped, but TearDown still runs with m_dm and m_other empty.
    void SetUp() override
    {
        AppIniTest::SetUp();
        m_database = std::make_unique<TempDatabase>();
        GrantEverythingToTheAccount(m_database->db());
        exec(QStringLiteral("insert into DB_USERS_GROUPS (ID, NAME, ISDISABLED, ADMINS) values (1, 'Администраторы', 0, 1)"));
        // PASS holds the encrypted password, while the login below is given the plain one. The
        // user belongs to group 1, inserted just before.
        exec(QStringLiteral("insert into DB_USERS (ID, NAME, PASS, ID_DB_USERS_GROUPS, ISDISABLED) values (10, 'Админ', ?, 1, 0)"),
             {EncryptStr(QStringLiteral("adm"), UserPasswordKey())});
        ASSERT_TRUE(LoginUserProgram(false, false, QStringLiteral("Админ"), QStringLiteral("adm"), m_database->path(),
                                     QString(), true))
            << m_notices.texts.join(u'\n').toStdString();
        m_dm = std::make_unique<TConnectedDataModule>();
        m_other = m_database->connect();
    }

    // Alerts are closed while the database is still there, because closing marks rows as read. The
    // loop ends because Close() takes the alert off the stack at once. Closing also starts the
    // timer that brings up the next row, so the timer is stopped before events are processed and
    // the connections go, and the database goes after them.
    void TearDown() override
    {
        TNotifyManager* global = NotifyManager();
        while (global->AlertStack()->Count() > 0)
            global->AlertStack()->Items(0)->Close();
        global->AlertAfterCloseTimer()->stop();
        QApplication::processEvents();
        m_other.reset();
        m_dm.reset();
        m_database.reset();
        AppIniTest::TearDown();
    }

    void exec(const QString& sql, const QVariantList& values = {}) { FibExecSQL(sql, values, &m_database->db()); }

    // A notification written and committed by another workstation; returns its ID.
    qint64 notify(int kind, const QString& msg, const QString& sender = QString(), const QString& subject = QString(),
                  const QDateTime& created = QDateTime::currentDateTime())
    {
        // The ID is drawn from the generator first, so that it can be both written and returned;
        // rdb$database is Firebird's one-row table.
        const qint64 id = FIBQueryValue(QStringLiteral("select gen_id(GEN_NOTIFY_LOGS_ID, 1) from rdb$database"), {}, m_other.get()).toLongLong();
        insert(id, kind, msg, sender, subject, created);
        return id;
    }
    // Takes the ID from the caller, so a test can pick one the generator would not reach. An empty
    // sender or subject is stored as NULL, not as an empty string.
    void insert(qint64 id, int kind, const QString& msg, const QString& sender, const QString& subject, const QDateTime& created)
    {
        FibExecSQL(QStringLiteral("insert into notify_logs (id, notify_log_type, msg, sender, subject, regdt_create) "
                                  "values (?, ?, ?, ?, ?, ?)"),
                   {id, kind, msg, sender.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(sender),
                    subject.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(subject), created},
                   m_other.get());
    }
    // Reads through the other workstation's connection, so a mark counts only once the manager has
    // committed it.
    bool isRead(qint64 id)
    {
        return !FIBQueryValue(QStringLiteral("select regdt_read from notify_logs where id = ?"), {id}, m_other.get()).isNull();
    }
    // Keeps the stack's order, so comparing the list also checks which alert comes first.
    static QStringList messages(TNotifyManager& m)
    {
        QStringList out;
        for (TDesktopAlert* a : m.AlertStack()->Alerts())
            out << a->MessageText();
        return out;
    }

    // Its texts are printed if the login in SetUp fails.
    NoticeRecorder m_notices;
    std::unique_ptr<TempDatabase> m_database;
    std::unique_ptr<TConnectedDataModule> m_dm;
    std::unique_ptr<TFbDatabase> m_other;
};

TEST(NotifyAlertHeader, SenderAndSubjectRules)
{
    const QDateTime at(QDate(2026, 3, 5), QTime(14, 30, 0));
    // Built with the same DateTimeToStr call for every case, so the expectations do not depend on
    // one spelling of the date. It begins with a space, which stays even when neither name nor
    // subject precedes it.
    const QString when = QStringLiteral(" <") + DateTimeToStr(at) + u'>';
    struct Case
    {
        const char* sender;
        const char* subject;
        QString header;
    };
    // The time follows whichever part comes first. With a quoted name it ends the sender's line
    // and the subject gets a line of its own; without a name it stands after the subject on the
    // single line.
    const Case cases[] = {
        {"\"Иван Петров\" <ivan@shop.ru>", "Счёт", QStringLiteral("От: Иван Петров") + when + QStringLiteral("\nТема:Счёт")},
        {"\"Иван Петров\" <ivan@shop.ru>", "", QStringLiteral("От: Иван Петров") + when},
        // Without double quotes there is no name to show: the subject stands first.
        {"ivan@shop.ru", "Счёт", QStringLiteral("Тема:Счёт") + when},
        {"ivan@shop.ru", "", when},
        {"", "", when},
        // A name whose closing quote is missing is no name either.
        {"\"Иван <ivan@shop.ru>", "Счёт", QStringLiteral("Тема:Счёт") + when},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender);
        EXPECT_EQ(c.header, NotifyAlertHeader(QString::fromUtf8(c.sender), QString::fromUtf8(c.subject), at));
    }
}

TEST_F(NotifyManagerTest, AnotherWorkstationsNotificationsPopUpOneAtATime)
{
    // The data module hears the insert event and asks for one alert.
    const qint64 older = notify(0, QStringLiteral("Первое"), QString(), QString(), QDateTime::currentDateTime().addSecs(-60));
    // qWaitFor keeps the event loop running, which the database event needs in order to be
    // delivered.
    ASSERT_TRUE(QTest::qWaitFor([] { return NotifyManager()->AlertStack()->Count() == 1; }, 10000));
    const qint64 newer = notify(1, QStringLiteral("Второе"));
    // The event of the second insert finds one alert on screen already: still one.
    QTest::qWait(500);
    TNotifyManager& m = *NotifyManager();
    ASSERT_EQ(1, m.AlertStack()->Count());
    EXPECT_EQ(QStringList{QStringLiteral("Первое")}, messages(m));

    // Closing marks the row read; the newest unread row follows after the timer.
    m.AlertStack()->Items(0)->Close();
    EXPECT_TRUE(isRead(older));
    EXPECT_FALSE(isRead(newer));
    EXPECT_EQ(0, m.AlertStack()->Count());
    EXPECT_TRUE(m.AlertAfterCloseTimer()->isActive());
    EXPECT_EQ(100, m.AlertAfterCloseTimer()->interval());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.AlertStack()->Count() == 1; }, 2000));
    EXPECT_EQ(QStringList{QStringLiteral("Второе")}, messages(m));

    m.AlertStack()->Items(0)->Close();
    EXPECT_TRUE(isRead(newer));
    // Three times the timer's 100 ms, so an alert wrongly raised after the last close would have
    // appeared by now.
    QTest::qWait(300);
    EXPECT_EQ(0, m.AlertStack()->Count());
}

TEST_F(NotifyManagerTest, TheNewestUnreadShowsFirstAndShownRowsAreSkipped)
{
    const QDateTime now = QDateTime::currentDateTime();
    notify(0, QStringLiteral("старое"), QString(), QString(), now.addSecs(-120));
    notify(0, QStringLiteral("среднее"), QString(), QString(), now.addSecs(-60));
    notify(0, QStringLiteral("новое"), QString(), QString(), now);
    // Created ten seconds later than the others, so it would come first if read rows were not left
    // out.
    const qint64 read = notify(0, QStringLiteral("прочитанное"), QString(), QString(), now.addSecs(10));
    exec(QStringLiteral("update notify_logs set regdt_read = current_timestamp where id = ?"), {read});

    TNotifyManager m(&m_database->db());
    m.ShowLastNotify(1);
    EXPECT_EQ(QStringList{QStringLiteral("новое")}, messages(m));
    // The number limits the whole column, not the additions: with one alert up, asking for 2 adds
    // only the second newest. Asking for 10 below adds the one unread row that remains.
    m.ShowLastNotify(2);
    EXPECT_EQ((QStringList{QStringLiteral("новое"), QStringLiteral("среднее")}), messages(m));
    m.ShowLastNotify(10);
    EXPECT_EQ((QStringList{QStringLiteral("новое"), QStringLiteral("среднее"), QStringLiteral("старое")}), messages(m));
    // Lined up: one width, one left edge.
    const QList<TDesktopAlert*> alerts = m.AlertStack()->Alerts();
    for (TDesktopAlert* a : alerts) {
        EXPECT_EQ(alerts[0]->width(), a->width());
        EXPECT_EQ(alerts[0]->x(), a->x());
    }
}

TEST_F(NotifyManagerTest, CloseAllMarksRowsWithoutAnAlertAndKeepsEarlierReadTimes)
{
    // A fixed past time, so that a close-all that also touched rows already read would show as a
    // changed value.
    const QDateTime earlier(QDate(2025, 1, 10), QTime(9, 15, 0));
    const qint64 a = notify(0, QStringLiteral("a"));
    const qint64 b = notify(1, QStringLiteral("b"));
    const qint64 c = notify(2, QStringLiteral("c"));
    const qint64 old = notify(0, QStringLiteral("old"));
    exec(QStringLiteral("update notify_logs set regdt_read = ? where id = ?"), {earlier, old});

    TNotifyManager m(&m_database->db());
    // Only one of the three unread rows gets an alert; the other two must be marked without ever
    // having been on screen.
    m.ShowLastNotify(1);
    ASSERT_EQ(1, m.AlertStack()->Count());
    // The drop-down menu's one item.
    ASSERT_EQ(1, m.DropDownMenu()->actions().size());
    EXPECT_EQ(QStringLiteral("Закрыть все"), m.DropDownMenu()->actions()[0]->text());
    m.DropDownMenu()->actions()[0]->trigger();

    EXPECT_EQ(0, m.AlertStack()->Count());
    for (qint64 id : {a, b, c})
        EXPECT_TRUE(isRead(id)) << id;
    EXPECT_EQ(earlier, FIBQueryValue(QStringLiteral("select regdt_read from notify_logs where id = ?"), {old}, m_other.get())
                           .toDateTime());
    // The read time is the moment, not the day's midnight.
    EXPECT_NE(QTime(0, 0), FIBQueryValue(QStringLiteral("select regdt_read from notify_logs where id = ?"), {a}, m_other.get())
                               .toDateTime()
                               .time());
    QTest::qWait(300);
    EXPECT_EQ(0, m.AlertStack()->Count());
}

TEST_F(NotifyManagerTest, OnlyErrorsAndAlertsPopUpInErrorsOnlyMode)
{
    for (int kind = 0; kind <= 4; ++kind)
        notify(kind, QStringLiteral("вид %1").arg(kind));
    // The setting is switched back further down while the same manager lives, and its next
    // ShowLastNotify must follow it: the two alerts stay and the three held back join them, making
    // 5.
    AppIniFile().SetShowNotifyOnlyErrors(true);
    TNotifyManager m(&m_database->db());
    m.ShowLastNotify(10);
    QStringList shown = messages(m);
    // The rows are created almost at the same moment, so their order on the stack is not relied
    // on.
    shown.sort();
    EXPECT_EQ((QStringList{QStringLiteral("вид 1"), QStringLiteral("вид 2")}), shown);

    AppIniFile().SetShowNotifyOnlyErrors(false);
    m.ShowLastNotify(10);
    EXPECT_EQ(5, m.AlertStack()->Count());
}

TEST_F(NotifyManagerTest, AnIdBeyond32BitsIsMarkedRead)
{
    // Cut to 32 bits this would be 5000000123 - 4294967296 = 705032827, and the mark would miss
    // the row.
    const qint64 big = Q_INT64_C(5000000123);
    insert(big, 1, QStringLiteral("большой код"), QString(), QString(), QDateTime::currentDateTime());
    TNotifyManager m(&m_database->db());
    m.ShowLastNotify(1);
    ASSERT_EQ(1, m.AlertStack()->Count());
    EXPECT_EQ(big, TNotifyDesktopAlertStack::MsgId(m.AlertStack()->Items(0)));
    m.AlertStack()->Items(0)->Close();
    EXPECT_TRUE(isRead(big));
    // A row the manager did not read is left alone.
    const qint64 other = notify(0, QStringLiteral("чужое"));
    // The row was inserted after the manager's only ShowLastNotify. No event loop runs between the
    // close and this call, so the timer cannot have loaded it meanwhile.
    m.MarkNotifyAsRead(other);
    EXPECT_FALSE(isRead(other));
}

TEST_F(NotifyManagerTest, KindsColourTheAlerts)
{
    notify(1, QStringLiteral("ошибка"));
    notify(2, QStringLiteral("тревога"));
    notify(0, QStringLiteral("сведения"));
    TNotifyManager m(&m_database->db());
    m.ShowLastNotify(3);
    ASSERT_EQ(3, m.AlertStack()->Count());
    // Looked up by text, since rows created this close together have no dependable order.
    QMap<QString, TDesktopAlert*> by;
    for (TDesktopAlert* a : m.AlertStack()->Alerts())
        by[a->MessageText()] = a;
    EXPECT_EQ(QColor(255, 0, 0), by[QStringLiteral("ошибка")]->FrameColor());
    EXPECT_EQ(QColor(253, 213, 213), by[QStringLiteral("ошибка")]->WindowFrom());
    EXPECT_EQ(QColor(244, 241, 199), by[QStringLiteral("тревога")]->CaptionFrom());
    for (TDesktopAlert* a : m.AlertStack()->Alerts()) {
        EXPECT_TRUE(a->HasImage()) << a->MessageText().toStdString();
        EXPECT_EQ(0, a->DisplayDuration());  // stays until closed
        EXPECT_FALSE(a->CanClick);
        EXPECT_EQ(m.DropDownMenu(), a->PopupMenu());
    }
}

TEST_F(NotifyManagerTest, ALongMessageGrowsTheAlertWithinItsLimits)
{
    QStringList lines;
    // Sixty lines, each with a tab and a phrase repeated twelve times, overrun both the height and
    // the width limit.
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("строка %1\tс табуляцией и длинным текстом, ").arg(i) + QStringLiteral("который не помещается в окно; ").repeated(12);
    // Dated a minute back so that the short message is the newer one and takes index 0.
    notify(0, lines.join(u'\n'), QString(), QString(), QDateTime::currentDateTime().addSecs(-60));
    notify(0, QStringLiteral("коротко"));
    TNotifyManager m(&m_database->db());
    m.ShowLastNotify(2);
    ASSERT_EQ(2, m.AlertStack()->Count());
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    TDesktopAlert* shortOne = m.AlertStack()->Items(0);
    TDesktopAlert* longOne = m.AlertStack()->Items(1);
    // The limits are a quarter of the available height and half its width, in whole pixels: an
    // area of 1920 x 1080 gives 270 and 960.
    EXPECT_EQ(desktop.height() / 4, longOne->height());
    EXPECT_EQ(desktop.width() / 2, longOne->width());
    // Only the width is shared along the column; the height still follows each alert's own text.
    EXPECT_EQ(76, shortOne->height());
    // Lined up with the widest.
    EXPECT_EQ(longOne->width(), shortOne->width());
}

TEST(NotifyDesktopAlertStack, TheColumnStartsAtTheCorner)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case
    {
        TNotifyDesktopAlertStack::TCorner corner;
        bool right;
        bool bottom;
    };
    const Case cases[] = {{TNotifyDesktopAlertStack::BottomRight, true, true},
                          {TNotifyDesktopAlertStack::TopRight, true, false},
                          {TNotifyDesktopAlertStack::BottomLeft, false, true},
                          {TNotifyDesktopAlertStack::TopLeft, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.corner));
        TNotifyDesktopAlertStack stack;
        stack.SetCorner(c.corner);
        // Constructing an alert with the stack is enough to enrol it; UpdatePositions then places
        // both.
        auto* first = new TDesktopAlert(&stack);
        first->resize(300, 80);
        auto* second = new TDesktopAlert(&stack);
        second->resize(300, 120);
        stack.UpdatePositions();
        // QRect::right() is the last pixel inside, hence the + 1. On a 1920-pixel-wide area
        // starting at 0 this is 1919 + 1 - 300 = 1620.
        const int x = c.right ? area.right() + 1 - 300 : area.left();
        EXPECT_EQ(x, first->x());
        EXPECT_EQ(x, second->x());
        if (c.bottom) {
            EXPECT_EQ(area.bottom() + 1, first->y() + first->height());
            EXPECT_EQ(first->y(), second->y() + second->height());
            // 200 is the two heights together, 80 + 120: in an area 1080 high the first alert
            // starts at 1000 and the second at 880.
            EXPECT_EQ(area.bottom() + 1 - 200, second->y());
        } else {
            EXPECT_EQ(area.top(), first->y());
            EXPECT_EQ(first->y() + first->height(), second->y());
        }
    }
}

TEST_F(NotifyManagerTest, Screenshot)
{
    const QString folder = QStringLiteral("/work/notes/shots");
    if (!QDir(folder).exists())
        GTEST_SKIP() << "no folder for screenshots";
    notify(0, QStringLiteral("Получен новый прайс-лист поставщика.\nОбработано 1 250 позиций."), QStringLiteral("\"Склад\" <sklad@shop.ru>"),
           QStringLiteral("Прайс-лист"));
    notify(2, QStringLiteral("Остаток товара «Аспирин 500 мг» ниже минимального."), QString(), QStringLiteral("Остатки"));
    notify(1, QStringLiteral("Не удалось выгрузить накладную № 1234:\tнет связи с сервером."), QStringLiteral("\"Обмен\" <exchange@shop.ru>"));
    TNotifyManager m(&m_database->db());
    m.ShowLastNotify(3);
    ASSERT_EQ(3, m.AlertStack()->Count());
    QApplication::processEvents();
    // The column as it stands on the screen, put together from the alerts.
    QRect bounds;
    for (TDesktopAlert* a : m.AlertStack()->Alerts())
        bounds |= a->geometry();
    // The extra 20 pixels leave a margin of 10 on each side, matched by the offset of 10 when the
    // alerts are drawn.
    QPixmap shot(bounds.size() + QSize(20, 20));
    shot.fill(QColor(0x30, 0x50, 0x70));
    QPainter p(&shot);
    for (TDesktopAlert* a : m.AlertStack()->Alerts())
        p.drawPixmap(a->geometry().topLeft() - bounds.topLeft() + QPoint(10, 10), a->grab());
    // The painter must let go of the pixmap before it is saved.
    p.end();
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/notify29-alerts.png")));
}

} // namespace
