// The scanner driver without windows: control characters, the delivery of codes with their
// trimming, the switches of the driver, and the serial driver on a pair of pseudo-terminals.
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "services/NoticeHook.h"
#include "services/kmScanerDRV.h"
#include "testkit/Printers.h"
#include "testkit/PumpUntil.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// The notices shown during a test, "header|message".
class ScanerNotices
{
public:
    QStringList texts;

private:
    const TScopedSetting<NoticeFunc> m_hook{
        SetNoticeFunc, [this](const QString& m, const QString& h, int, int) { texts << h + u'|' + m; }};
};

// A driver owned by a stand-in data module of the application, and a window object with a
// receiver; both record the codes they get.
class ScanerDelivery : public ::testing::Test
{
protected:
    ScanerDelivery()
    {
        scaner->OnScannerEvent = [this](QObject* sender, QString& code) {
            EXPECT_EQ(sender, scaner);
            driverCodes << code;
        };
        receiver->OnScannerEvent = [this](QObject* sender, QString& code) {
            EXPECT_EQ(sender, receiver);
            codes << code;
        };
    }
    ~ScanerDelivery() override { delete dataModule; }

    QObject* dataModule = new QObject(QCoreApplication::instance());
    TkmBarCodeScaner* scaner = new TkmBarCodeScaner(dataModule);
    QObject window;
    TkmBarCodeScanerReceiver* receiver = new TkmBarCodeScanerReceiver(&window);
    QStringList driverCodes;
    QStringList codes;
    ScanerNotices notices;
};

} // namespace

TEST(TCharCodes, ValueAndCharTable)
{
    struct Case
    {
        const char* set;   // a text for Char, or nullptr to set the value
        int value;         // the value to set when set is nullptr
        int stored;
        const char* name;  // what Char reads back (UTF-8)
    };
    const Case cases[] = {
        {nullptr, 300, -1, ""},
        {nullptr, -2, -1, ""},
        {nullptr, 255, 255, "я"},
        {nullptr, 9, 9, "HT"},
        {nullptr, 0, 0, "NUL"},
        {"del", 0, 127, "DEL"},
        {"CR", 0, 13, "CR"},
        {"sp", 0, 32, "SP"},
        {"gs", 0, 29, "GS"},
        {"", 0, -1, ""},
        {"~!", 0, 126, "~"},
        {"Й", 0, -1, ""},
    };
    for (const Case& c : cases) {
        TCharCodes code;
        code.SetValue(65);
        int changes = 0;
        code.OnChange = [&changes] { ++changes; };
        if (c.set)
            code.SetChar(QString::fromUtf8(c.set));
        else
            code.SetValue(c.value);
        const std::string what = c.set ? std::string(c.set) : std::to_string(c.value);
        EXPECT_EQ(code.Value(), c.stored) << what;
        EXPECT_EQ(code.Char(), QString::fromUtf8(c.name)) << what;
        EXPECT_EQ(changes, 1) << what;
        EXPECT_EQ(code.ChrCode(), c.stored < 0 ? QString() : QString(QChar(char16_t(c.stored)))) << what;
    }
}

TEST(TCharCodes, PrefixAndPostfixSkipUnsetCodes)
{
    TBarcodeSettings settings(nullptr);
    EXPECT_EQ(settings.Prefix(), QString());
    settings.PrefixCode2.SetChar(QStringLiteral("~"));
    settings.PrefixCode3.SetChar(QStringLiteral("!"));
    settings.PostFixCode1.SetChar(QStringLiteral("CR"));
    settings.PostFixCode3.SetChar(QStringLiteral("LF"));
    EXPECT_EQ(settings.Prefix(), QStringLiteral("~!"));
    EXPECT_EQ(settings.Postfix(), QStringLiteral("\r\n"));
    EXPECT_EQ(ScanerTypeCaption(TScanerType::stCom), QStringLiteral("COM-порт"));
    EXPECT_EQ(ScanerTypeCaption(TScanerType::stKeyboard), QStringLiteral("Клавиатурный"));
    EXPECT_EQ(ScanerTypeCaption(TScanerType::stNone), QStringLiteral("Не выбрано"));
}

TEST_F(ScanerDelivery, TrimmingTable)
{
    struct Case
    {
        bool addZero, trim13, trimZeroes;
        const char* data;
        const char* code;  // nullptr: no event
    };
    const Case cases[] = {
        {false, false, false, "4601234567893", "4601234567893"},
        {true, false, false, "460123456789", "0460123456789"},
        {true, false, false, "46012345678", "46012345678"},
        {true, false, true, "012345678901", "12345678901"},
        {true, true, false, "123456789012", "012345678901"},
        {false, true, false, "4601234567893", "460123456789"},
        {false, true, false, "46012345678931", "46012345678931"},
        {false, false, true, "000", nullptr},
        {false, false, false, "", nullptr},
        // The prefix and postfix come off once more.
        {false, false, false, "~!ABC\r", "ABC"},
        {false, false, false, "~!~!ABC\r\r", "~!ABC\r"},
        {false, false, true, "~!00\r", nullptr},
    };
    scaner->BarCodeSettings()->PrefixCode1.SetChar(QStringLiteral("~"));
    scaner->BarCodeSettings()->PrefixCode2.SetChar(QStringLiteral("!"));
    scaner->BarCodeSettings()->PostFixCode1.SetChar(QStringLiteral("CR"));
    for (const Case& c : cases) {
        TBarcodeSettings* s = scaner->BarCodeSettings();
        s->AddLeadedZeroIf12Symbols = c.addZero;
        s->TrimThirteenthSymbol = c.trim13;
        s->TrimZeroes = c.trimZeroes;
        codes.clear();
        driverCodes.clear();
        scaner->DoScanData(QStringLiteral("raw"), QString::fromUtf8(c.data));
        const QStringList expected = c.code ? QStringList{QString::fromUtf8(c.code)} : QStringList();
        EXPECT_EQ(driverCodes, expected) << c.data;
        EXPECT_EQ(codes, expected) << c.data;
        EXPECT_EQ(scaner->RawData(), QStringLiteral("raw"));
    }
    EXPECT_EQ(notices.texts, QStringList());
}

TEST_F(ScanerDelivery, DriverHandlerChangesTheCodeThatReceiversGet)
{
    scaner->OnScannerEvent = [](QObject*, QString& code) { code += QStringLiteral("-1"); };
    // A control without a text property is left alone; a control that goes is forgotten.
    auto* control = new QObject;
    receiver->SetSendToControl(control);
    scaner->DoScanData(QString(), QStringLiteral("123"));
    EXPECT_EQ(codes, QStringList{QStringLiteral("123-1")});
    EXPECT_FALSE(control->property("text").isValid());
    delete control;
    EXPECT_EQ(receiver->SendToControl(), nullptr);
    scaner->DoScanData(QString(), QStringLiteral("456"));
    EXPECT_EQ(codes.last(), QStringLiteral("456-1"));
}

TEST_F(ScanerDelivery, HandlerErrorsBecomeNotices)
{
    receiver->OnScannerEvent = [](QObject*, QString& code) {
        if (code == QStringLiteral("abort"))
            throw EAbort();
        throw Exception(QStringLiteral("Нет такого товара"));
    };
    receiver->OnScannerEventRawdata = [](QObject*, QString&) { throw EAbort(QStringLiteral("Прервано")); };
    scaner->DoScanData(QString(), QStringLiteral("abort"));
    EXPECT_EQ(notices.texts, QStringList());
    scaner->DoScanData(QString(), QStringLiteral("4601"));
    scaner->DoScanRAWData(QStringLiteral("4"));
    scaner->DoScanRAWData(QString());
    EXPECT_EQ(notices.texts, (QStringList{QStringLiteral("Ошибка в процедуре DoScanData|Нет такого товара"),
                                          QStringLiteral("Ошибка в процедуре DoScanRAWData|Прервано")}));
}

TEST_F(ScanerDelivery, ReceiverFindsTheDataModulesDriverAndWindowsWithoutReceiverAreSkipped)
{
    EXPECT_EQ(TkmBarCodeScanerReceiver::BarCodeScaner(), scaner);
    // A later window with a receiver that was never active comes after this one; a window whose
    // receiver is gone is skipped.
    QObject later;
    auto* laterReceiver = new TkmBarCodeScanerReceiver(&later);
    EXPECT_EQ(TkmBarCodeScanerReceiver::Current(), receiver);
    delete receiver;
    receiver = nullptr;
    EXPECT_EQ(TkmBarCodeScanerReceiver::Current(), laterReceiver);
}

TEST_F(ScanerDelivery, SettersOfTheDriverSwitchItOff)
{
    struct Case
    {
        const char* name;
        std::function<void(TkmBarCodeScaner&)> set;
        bool switchesOff;
    };
    const Case cases[] = {
        {"ScanerType", [](TkmBarCodeScaner& s) { s.SetScanerType(TScanerType::stKeyboard); }, true},
        {"Timeout", [](TkmBarCodeScaner& s) { s.SetTimeout(50); }, true},
        {"ComBaudRate", [](TkmBarCodeScaner& s) { s.SetComBaudRate(19200); }, true},
        {"Comport", [](TkmBarCodeScaner& s) { s.SetComport(2); }, true},
        {"ComDevice", [](TkmBarCodeScaner& s) { s.SetComDevice(QStringLiteral("/dev/ttyACM0")); }, true},
        {"KBConvertCapsLock", [](TkmBarCodeScaner& s) { s.SetKBConvertCapsLock(true); }, true},
        {"KBConvertRu2En", [](TkmBarCodeScaner& s) { s.SetKBConvertRu2En(true); }, true},
        {"NeedSendRawData", [](TkmBarCodeScaner& s) { s.SetNeedSendRawData(true); }, false},
        {"prefix", [](TkmBarCodeScaner& s) { s.BarCodeSettings()->PrefixCode1.SetValue(2); }, false},
    };
    EXPECT_EQ(scaner->ComBaudRate(), 9600);
    EXPECT_FALSE(scaner->Active());
    for (const Case& c : cases) {
        scaner->SetScanerType(TScanerType::stKeyboard);
        scaner->SetActive(true);
        ASSERT_TRUE(scaner->Active()) << c.name;
        c.set(*scaner);
        EXPECT_EQ(scaner->Active(), !c.switchesOff) << c.name;
    }
    scaner->SetScanerType(TScanerType::stNone);
    scaner->SetActive(true);
    EXPECT_TRUE(scaner->Active());
}

TEST(TkmBarCodeScaner, PortNameFromNumberOrDevice)
{
    TkmBarCodeScaner scaner;
    scaner.SetComport(1);
    EXPECT_EQ(scaner.ComPortName(), QStringLiteral("/dev/ttyS0"));
    scaner.SetComport(3);
    EXPECT_EQ(scaner.ComPortName(), QStringLiteral("/dev/ttyS2"));
    scaner.SetComDevice(QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(scaner.ComPortName(), QStringLiteral("/dev/ttyACM0"));
}

namespace {

// A window without widgets that is its own focus object.
class ScanerKeyWindow : public QWindow
{
public:
    QString typed;

protected:
    void keyPressEvent(QKeyEvent* e) override { typed += e->text(); }
};

} // namespace

TEST(TkmBarCodeScaner, TypingGivenBackToAWindowPassesTheWedge)
{
    qint64 now = 5000;
    const TScopedSetting<TScanerClock> clock{SetScanerClock, [&now] { return now; }};
    ScanerKeyWindow window;
    window.show();
    window.requestActivate();
    ASSERT_TRUE(PumpUntil([&window] { return QGuiApplication::focusObject() == &window; }));
    TkmBarCodeScaner scaner;
    scaner.SetScanerType(TScanerType::stKeyboard);
    scaner.SetTimeout(100);
    scaner.SetActive(true);
    for (const QString& text : {QStringLiteral("1"), QStringLiteral("2")}) {
        QKeyEvent press(QEvent::KeyPress, text.at(0).unicode(), Qt::NoModifier, text);
        QCoreApplication::sendEvent(&window, &press);
    }
    EXPECT_EQ(window.typed, QString());
    now += 150;
    EXPECT_TRUE(PumpUntil([&window] { return !window.typed.isEmpty(); }));
    // The characters given back reach the window once and are not collected again.
    now += 150;
    PumpEvents(70);
    EXPECT_EQ(window.typed, QStringLiteral("12"));
}

namespace {

// A pair of connected pseudo-terminals made by socat: the driver opens one end, the test writes
// to the other.
class ScanerSerialPair : public ScanerDelivery
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
            GTEST_SKIP() << "socat is not installed";
        ASSERT_TRUE(m_dir.isValid());
        m_socat.start(QStringLiteral("socat"),
                      {QStringLiteral("-d"), QStringLiteral("-d"),
                       QStringLiteral("pty,raw,echo=0,link=") + scanerEnd(),
                       QStringLiteral("pty,raw,echo=0,link=") + testEnd()});
        ASSERT_TRUE(m_socat.waitForStarted());
        ASSERT_TRUE(PumpUntil([this] { return QFileInfo::exists(scanerEnd()) && QFileInfo::exists(testEnd()); }))
            << m_socat.readAllStandardError().toStdString();
        m_writer.setFileName(testEnd());
        ASSERT_TRUE(m_writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        scaner->SetScanerType(TScanerType::stCom);
        scaner->SetComDevice(scanerEnd());
    }
    void TearDown() override
    {
        scaner->SetActive(false);
        m_writer.close();
        if (m_socat.state() != QProcess::NotRunning) {
            m_socat.terminate();
            m_socat.waitForFinished(5000);
        }
    }

    QString scanerEnd() const { return m_dir.filePath(QStringLiteral("scaner")); }
    QString testEnd() const { return m_dir.filePath(QStringLiteral("test")); }
    void send(const QByteArray& bytes) { ASSERT_EQ(m_writer.write(bytes), bytes.size()); }

    QTemporaryDir m_dir;
    QProcess m_socat;
    QFile m_writer;
};

} // namespace

TEST_F(ScanerSerialPair, PostfixCutsOneChunkIntoCodes)
{
    scaner->BarCodeSettings()->PostFixCode1.SetChar(QStringLiteral("CR"));
    scaner->SetTimeout(100);
    QStringList raw;
    scaner->SetNeedSendRawData(true);
    scaner->OnScannerEventRawdata = [&raw](QObject*, QString& data) { raw << data; };
    scaner->SetActive(true);
    ASSERT_TRUE(scaner->Active());
    send("AB\rCD\r");
    EXPECT_TRUE(PumpUntil([this] { return codes.size() >= 2; }));
    EXPECT_EQ(codes, (QStringList{QStringLiteral("AB"), QStringLiteral("CD")}));
    EXPECT_EQ(raw.join(QString()), QStringLiteral("AB\rCD\r"));
    // Bytes of the system's code page (1251) read as text.
    send("\xC0\xC1\r");
    EXPECT_TRUE(PumpUntil([this] { return codes.size() >= 3; }));
    EXPECT_EQ(codes.value(2), QStringLiteral("АБ"));
    EXPECT_EQ(notices.texts, QStringList());
}

TEST_F(ScanerSerialPair, PrefixWithoutPostfixStartsTheNextCodeOnTimeOut)
{
    scaner->BarCodeSettings()->PrefixCode1.SetChar(QStringLiteral("*"));
    scaner->SetTimeout(100);
    scaner->SetActive(true);
    send("*111*222");
    EXPECT_TRUE(PumpUntil([this] { return codes.size() >= 2; }));
    EXPECT_EQ(codes, (QStringList{QStringLiteral("111"), QStringLiteral("222")}));
}

TEST_F(ScanerSerialPair, WithoutTimeOutAndPostfixNothingIsSent)
{
    scaner->SetTimeout(0);
    scaner->SetActive(true);
    send("4601234567893");
    PumpEvents(300);
    EXPECT_EQ(codes, QStringList());
}

TEST_F(ScanerSerialPair, MissingDeviceIsNamed)
{
    const QString missing = m_dir.filePath(QStringLiteral("none"));
    scaner->SetComDevice(missing);
    try {
        scaner->SetActive(true);
        ADD_FAILURE() << "the port opened";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Невозможно открыть порт ") + missing);
    }
    EXPECT_FALSE(scaner->Active());
    scaner->SetComBaudRate(-1);
    scaner->SetComDevice(scanerEnd());
    EXPECT_THROW(scaner->SetActive(true), ERangeError);
    EXPECT_FALSE(scaner->Active());
}

TEST_F(ScanerSerialPair, LostDeviceEndsTheThreadWithANotice)
{
    scaner->SetTimeout(50);
    scaner->SetActive(true);
    send("123456");
    ASSERT_TRUE(PumpUntil([this] { return codes.size() == 1; }));
    m_writer.close();
    m_socat.terminate();
    m_socat.waitForFinished(5000);
    ASSERT_TRUE(PumpUntil([this] { return !notices.texts.isEmpty(); }));
    EXPECT_TRUE(notices.texts.first().startsWith(QStringLiteral("Ошибка работы порта:|"))) << notices.texts.first().toStdString();
    EXPECT_TRUE(scaner->Active());
}
