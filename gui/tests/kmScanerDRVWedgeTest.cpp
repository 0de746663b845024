// The scanner driver with windows: the keyboard wedge between the key presses and a focused
// line edit, and the delivery of codes to the receiver of the last active window that has one.
#include "core/ScopedValue.h"
#include "services/NoticeHook.h"
#include "services/kmScanerDRV.h"
#include "testkit/KeyboardDisplay.h"
#include "testkit/Printers.h"
#include "testkit/PumpUntil.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// A window with a line edit; activating it shows it and puts the focus into the edit.
struct EditWindow
{
    explicit EditWindow(const QString& Name)
    {
        window.setObjectName(Name);
        edit = new QLineEdit(&window);
    }
    void activate()
    {
        window.show();
        window.activateWindow();
        edit->setFocus();
        PumpUntil([this] { return QGuiApplication::focusObject() == edit; });
    }

    QWidget window;
    QLineEdit* edit;
};

// The wedge on the active window of the test; the clock of the wedge is the test's.
class ScanerWedge : public ::testing::Test
{
protected:
    ScanerWedge()
    {
        receiver->OnScannerEvent = [this](QObject*, QString& code) { codes << code; };
        QObject::connect(w.edit, &QLineEdit::returnPressed, [this] { ++returns; });
        w.activate();
        scaner.SetScanerType(TScanerType::stKeyboard);
        scaner.SetTimeout(100);
    }

    void setPrefix(const QString& Prefix)
    {
        TCharCodes* codes[] = {&scaner.BarCodeSettings()->PrefixCode1, &scaner.BarCodeSettings()->PrefixCode2,
                               &scaner.BarCodeSettings()->PrefixCode3};
        for (int i = 0; i < 3; ++i)
            codes[i]->SetValue(i < Prefix.size() ? Prefix.at(i).unicode() : -1);
    }
    void setPostfix(const QString& Postfix)
    {
        TCharCodes* codes[] = {&scaner.BarCodeSettings()->PostFixCode1, &scaner.BarCodeSettings()->PostFixCode2,
                               &scaner.BarCodeSettings()->PostFixCode3};
        for (int i = 0; i < 3; ++i)
            codes[i]->SetValue(i < Postfix.size() ? Postfix.at(i).unicode() : -1);
    }

    // A key press and release as the window system hands them to the active window.
    static void key(int Key, Qt::KeyboardModifiers Modifiers, quint32 ScanCode, const QString& Text)
    {
        QWindow* window = QGuiApplication::focusWindow();
        ASSERT_NE(window, nullptr);
        QKeyEvent press(QEvent::KeyPress, Key, Modifiers, ScanCode, 0, 0, Text);
        QCoreApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, Key, Modifiers, ScanCode, 0, 0, Text);
        QCoreApplication::sendEvent(window, &release);
    }
    // Characters typed at once (the clock stands still).
    static void type(const QString& Text)
    {
        for (QChar ch : Text) {
            const int k = ch == u'\r' ? int(Qt::Key_Return) : int(ch.toUpper().unicode());
            key(k, Qt::NoModifier, 0, QString(ch));
        }
    }
    static void pressLeftControl() { key(Qt::Key_Control, Qt::NoModifier, 37, QString()); }
    // The clock moves on and the wedge's timer looks at it: the timer reads the clock on each tick
    // while it holds characters.
    void silence(int Ms)
    {
        now += Ms;
        const int reads = clockReads;
        PumpUntil([&] { return clockReads > reads; }, 1000);
    }

    qint64 now = 1000000;
    int clockReads = 0;
    const TScopedSetting<TScanerClock> clock{SetScanerClock, [this] {
                                                 ++clockReads;
                                                 return now;
                                             }};
    QStringList notices;
    const TScopedSetting<NoticeFunc> noticeHook{
        SetNoticeFunc, [this](const QString& m, const QString& h, int, int) { notices << h + u'|' + m; }};
    TkmBarCodeScaner scaner;
    EditWindow w{QStringLiteral("wedge")};
    TkmBarCodeScanerReceiver* receiver = new TkmBarCodeScanerReceiver(&w.window);
    QStringList codes;
    int returns = 0;
};

} // namespace

TEST_F(ScanerWedge, ShortTypingIsGivenBackInOrderAfterTheTimeOut)
{
    scaner.SetActive(true);
    type(QStringLiteral("12345"));
    EXPECT_EQ(w.edit->text(), QString());
    // Not before more than the time-out has passed.
    silence(100);
    EXPECT_EQ(w.edit->text(), QString());
    silence(1);
    EXPECT_EQ(w.edit->text(), QStringLiteral("12345"));
    // Slow typing, one character at a time.
    type(QStringLiteral("a"));
    silence(150);
    type(QStringLiteral("b"));
    silence(150);
    EXPECT_EQ(w.edit->text(), QStringLiteral("12345ab"));
    EXPECT_EQ(codes, QStringList());
}

TEST_F(ScanerWedge, SixFastCharactersAreACode)
{
    scaner.SetActive(true);
    type(QStringLiteral("460123"));
    silence(150);
    EXPECT_EQ(codes, QStringList{QStringLiteral("460123")});
    EXPECT_EQ(w.edit->text(), QString());

    // Time-out 0 waits two seconds.
    scaner.SetTimeout(0);
    scaner.SetActive(true);
    type(QStringLiteral("4607"));
    silence(1000);
    type(QStringLiteral("89"));
    silence(1999);
    EXPECT_EQ(codes.size(), 1);
    silence(2);
    EXPECT_EQ(codes.value(1), QStringLiteral("460789"));
}

TEST_F(ScanerWedge, PrefixAndPostfixTable)
{
    struct Case
    {
        const char* prefix;
        const char* postfix;
        const char* typed;
        bool silenceAfter;
        QStringList codes;
        const char* text;   // in the edit afterwards
        int returns;        // Enter reaching the edit
    };
    const Case cases[] = {
        // A letter other than the prefix's first passes at once.
        {"~!", "", "a", false, {}, "a", 0},
        // The prefix's first character and a mismatch go back as typing at once, in order.
        {"~!", "", "~bc", false, {}, "~bc", 0},
        {"~!", "\r", "~!4601234567893\r", false, {QStringLiteral("4601234567893")}, "", 0},
        {"~!", "", "~!4601", true, {QStringLiteral("4601")}, "", 0},
        // The postfix alone is typing.
        {"", "\r", "\r", false, {}, "", 1},
        {"", "\r", "AB\r", false, {QStringLiteral("AB")}, "", 0},
        // With a postfix a silence always gives the text back.
        {"", "\r", "ABCDEFG", true, {}, "ABCDEFG", 0},
        {"", "\r\n", "AB\r\nx", true, {QStringLiteral("AB")}, "x", 0},
    };
    for (const Case& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        setPrefix(QString::fromUtf8(c.prefix));
        setPostfix(QString::fromUtf8(c.postfix));
        scaner.SetActive(true);
        w.edit->clear();
        codes.clear();
        returns = 0;
        type(typed);
        if (c.silenceAfter)
            silence(150);
        EXPECT_EQ(codes, c.codes) << c.typed;
        EXPECT_EQ(w.edit->text(), QString::fromUtf8(c.text)) << c.typed;
        EXPECT_EQ(returns, c.returns) << c.typed;
    }
}

TEST_F(ScanerWedge, LeftControlAndCtrlBracketAreOneGroupSeparator)
{
    setPostfix(QStringLiteral("\r"));
    scaner.SetActive(true);
    type(QStringLiteral("0104600"));
    pressLeftControl();
    key(Qt::Key_BracketRight, Qt::ControlModifier, 35, QStringLiteral("\x1d"));
    type(QStringLiteral("21ABC\r"));
    EXPECT_EQ(codes, QStringList{QStringLiteral("0104600\x1d" "21ABC")});
    EXPECT_EQ(w.edit->text(), QString());
}

TEST_F(ScanerWedge, RussianLayoutAndCapsLockAreTurnedBack)
{
    scaner.SetKBConvertRu2En(true);
    scaner.SetActive(true);
    type(QStringLiteral("ЙЦУКЕН"));
    silence(150);
    type(QStringLiteral("Abc123"));
    silence(150);
    EXPECT_EQ(codes, (QStringList{QStringLiteral("QWERTY"), QStringLiteral("Abc123")}));

    KeyboardDisplay display;
    if (!display.ready())
        GTEST_SKIP() << "Xvfb is not available";
    codes.clear();
    scaner.SetKBConvertCapsLock(true);
    scaner.SetActive(true);
    ASSERT_TRUE(display.SetCapsLock(true));
    type(QStringLiteral("aBcDeF1"));
    silence(150);
    ASSERT_TRUE(display.SetCapsLock(false));
    type(QStringLiteral("aBcDeF1"));
    silence(150);
    EXPECT_EQ(codes, (QStringList{QStringLiteral("AbCdEf1"), QStringLiteral("aBcDeF1")}));
}

TEST_F(ScanerWedge, RawCharactersGoToTheReceiver)
{
    QStringList raw;
    receiver->OnScannerEventRawdata = [&raw](QObject*, QString& data) { raw << data; };
    scaner.SetNeedSendRawData(true);
    scaner.SetActive(true);
    type(QStringLiteral("12"));
    EXPECT_EQ(raw, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    // The flag is taken when the driver starts.
    scaner.SetNeedSendRawData(false);
    type(QStringLiteral("3"));
    EXPECT_EQ(raw.size(), 3);
    silence(150);
    EXPECT_EQ(w.edit->text(), QStringLiteral("123"));
    EXPECT_EQ(notices, QStringList());
}

TEST_F(ScanerWedge, SwitchedOffDriverLeavesTypingAlone)
{
    scaner.SetActive(true);
    scaner.SetActive(false);
    type(QStringLiteral("123456"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("123456"));
}

namespace {

// Codes handed to the driver, and the windows whose receivers got them.
class ScanerWindows : public ::testing::Test
{
protected:
    TkmBarCodeScanerReceiver* addReceiver(EditWindow& Window)
    {
        auto* receiver = new TkmBarCodeScanerReceiver(&Window.window);
        receiver->OnScannerEvent = [this, &Window](QObject*, QString&) { got << Window.window.objectName(); };
        return receiver;
    }
    // The name of the window that got a scan.
    QString scan()
    {
        got.clear();
        scaner.DoScanData(QString(), QStringLiteral("4601234567893"));
        return got.join(u',');
    }

    TkmBarCodeScaner scaner;
    QStringList got;
};

} // namespace

TEST_F(ScanerWindows, LastActiveWindowWithReceiverGetsTheScan)
{
    EditWindow a(QStringLiteral("A")), b(QStringLiteral("B")), c(QStringLiteral("C"));
    addReceiver(a);
    addReceiver(b);
    EXPECT_EQ(scan(), QStringLiteral("A"));
    a.activate();
    b.activate();
    c.activate();
    EXPECT_EQ(scan(), QStringLiteral("B"));
    a.activate();
    EXPECT_EQ(scan(), QStringLiteral("A"));
    c.activate();
    EXPECT_EQ(scan(), QStringLiteral("A"));
    {
        EditWindow d(QStringLiteral("D"));
        d.activate();
        // A receiver made on the window with the focus puts it first.
        addReceiver(d);
        EXPECT_EQ(scan(), QStringLiteral("D"));
    }
    EXPECT_EQ(scan(), QStringLiteral("A"));
}

TEST_F(ScanerWindows, ActiveMdiChildGetsTheScan)
{
    QWidget main;
    main.setObjectName(QStringLiteral("main"));
    auto* area = new QMdiArea;
    (new QVBoxLayout(&main))->addWidget(area);
    EditWindow x(QStringLiteral("X")), y(QStringLiteral("Y"));
    QMdiSubWindow* subX = area->addSubWindow(&x.window);
    QMdiSubWindow* subY = area->addSubWindow(&y.window);
    addReceiver(x);
    addReceiver(y);
    main.show();
    EditWindow other(QStringLiteral("other"));
    addReceiver(other);

    main.activateWindow();
    area->setActiveSubWindow(subY);
    ASSERT_TRUE(PumpUntil([&] { return QGuiApplication::focusObject() == y.edit; }));
    EXPECT_EQ(scan(), QStringLiteral("Y"));
    area->setActiveSubWindow(subX);
    ASSERT_TRUE(PumpUntil([&] { return QGuiApplication::focusObject() == x.edit; }));
    EXPECT_EQ(scan(), QStringLiteral("X"));
    other.activate();
    EXPECT_EQ(scan(), QStringLiteral("other"));
    // Back to the main window: its active child is the last active window again.
    main.activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return QGuiApplication::focusObject() == x.edit; }));
    EXPECT_EQ(scan(), QStringLiteral("X"));
}

TEST_F(ScanerWindows, ControlOfTheReceiverTakesTheCode)
{
    EditWindow a(QStringLiteral("A"));
    TkmBarCodeScanerReceiver* receiver = addReceiver(a);
    receiver->SetSendToControl(a.edit);
    a.activate();
    EXPECT_EQ(scan(), QStringLiteral("A"));
    EXPECT_EQ(a.edit->text(), QStringLiteral("4601234567893"));
    delete a.edit;
    a.edit = nullptr;
    EXPECT_EQ(receiver->SendToControl(), nullptr);
    EXPECT_EQ(scan(), QStringLiteral("A"));
}
