/*
 * Holds the parts of the driver that do not depend on the kind of scanner: settings, switching on
 * and off, trimming of finished codes and their delivery to a window. SetActive creates a keyboard
 * or serial driver object, which later calls DoScanData and DoScanRAWData with what it has read.
 * Those call the driver's own handler and then the receiver picked by
 * TkmBarCodeScanerReceiver::Current. The pick rests on a shared list of windows, filled by the
 * receivers' constructor and reordered by an application event filter as the focus moves. The
 * setters here switch the driver off, so SetActive(true) has to follow them.
 */
#include "services/kmScanerDRV.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/kmStringUtilsWords.h"
#include "services/NoticeHook.h"
#include "services/kmScanerDRV_p.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace {

TScanerClock& scanerClock()
{
    static TScanerClock clock;
    return clock;
}

// The windows that own receivers, the most recently active first: the focus entering a window or
// one of its controls makes it the most recent. Windows not active since their first receiver
// came follow in the order their receivers came. Main thread only.
QList<QPointer<QObject>>& scanerWindows()
{
    static QList<QPointer<QObject>> windows;
    return windows;
}

// Position in the activity order, 0 being the most recent, or -1 for a window not listed. Entries
// of destroyed windows hold null, so a null Window could match one of them.
qsizetype scanerWindowIndex(const QObject* Window)
{
    const QList<QPointer<QObject>>& windows = scanerWindows();
    const auto it = std::find_if(windows.begin(), windows.end(),
                                 [Window](const QPointer<QObject>& w) { return w.data() == Window; });
    return it == windows.end() ? -1 : it - windows.begin();
}

// The nearest listed window among Object and its ancestors becomes the most recent.
void scanerWindowActivated(QObject* Object)
{
    // The focus usually enters a control, so the search climbs the parents. A dialog that is not
    // listed itself counts for the listed window that owns it.
    for (QObject* o = Object; o; o = o->parent()) {
        const qsizetype i = scanerWindowIndex(o);
        if (i >= 0) {
            // Moving, unlike swapping, keeps the relative order of the other windows.
            scanerWindows().move(i, 0);
            return;
        }
    }
}

// Watches the focus entering the windows, made with the first receiver and owned by the
// application.
class ScanerFocusWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::FocusIn)
            scanerWindowActivated(Watched);
        // False lets the event go on to its target; the filter just observes.
        return false;
    }
};

void scanerWatchFocus()
{
    static QPointer<ScanerFocusWatch> watch;
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application the pointer stays null and a later call tries again. It also turns
    // null when the application deletes the watch, so a new application gets a new one.
    if (watch || !app)
        return;
    watch = new ScanerFocusWatch(app);
    app->installEventFilter(watch);
}

} // namespace

// ---- Clock -------------------------------------------------------------------------------------

qint64 ScanerClockNow()
{
    // An empty function means the steady clock, which a change of the system time does not move.
    if (const TScanerClock& clock = scanerClock())
        return clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TScanerClock SetScanerClock(TScanerClock Clock) { return std::exchange(scanerClock(), std::move(Clock)); }

QString ScanerTypeCaption(TScanerType Value)
{
    switch (Value) {
    case TScanerType::stCom:
        return QStringLiteral("COM-порт");
    case TScanerType::stKeyboard:
        return QStringLiteral("Клавиатурный");
    default:
        return QStringLiteral("Не выбрано");
    }
}

// ---- TCharCodes, TBarcodeSettings --------------------------------------------------------------

void TCharCodes::SetValue(int Value)
{
    // Out-of-range input is stored as "none set" and not clamped: 256 and -5 both give -1.
    FValue = Value < -1 || Value > 255 ? -1 : Value;
    if (OnChange)
        OnChange();
}

QString TCharCodes::Char() const { return CharToName(FValue); }

void TCharCodes::SetChar(const QString& Value)
{
    if (Value.isEmpty()) {
        SetValue(-1);
        return;
    }
    const QString name = Value.toUpper();
    if (name == QLatin1String("DEL")) {
        SetValue(127);
        return;
    }
    // The names of codes 0..32 are compared before the plain character, so "sp" stores 32 and not
    // the code of "s".
    for (int code = 0; code <= 32; ++code) {
        if (name == CharToName(code)) {
            SetValue(code);
            return;
        }
    }
    // Taken from Value and not from the upper-cased name, so "a" stores 97 and "A" 65.
    SetValue(Value.at(0).unicode());
}

// Code 0 gives a string of one NUL character, which is not empty; -1 alone gives the empty string
// that Prefix and Postfix skip.
QString TCharCodes::ChrCode() const { return FValue < 0 ? QString() : QString(QChar(char16_t(FValue))); }

QString TBarcodeSettings::Prefix() const
{
    return PrefixCode1.ChrCode() + PrefixCode2.ChrCode() + PrefixCode3.ChrCode();
}

QString TBarcodeSettings::Postfix() const
{
    return PostFixCode1.ChrCode() + PostFixCode2.ChrCode() + PostFixCode3.ChrCode();
}

// ---- TkmBarCodeScaner --------------------------------------------------------------------------

TkmBarCodeScaner::TkmBarCodeScaner(QObject* AOwner)
    : QObject(AOwner), FBarCodeSettings(std::make_unique<TBarcodeSettings>(this))
{
}

TkmBarCodeScaner::~TkmBarCodeScaner() { Stop(); }

// Destroying a driver object ends its work: the serial one waits for its thread, the keyboard one
// removes its event filter.
void TkmBarCodeScaner::Stop()
{
    FCommScaner.reset();
    FKbScaner.reset();
}

void TkmBarCodeScaner::SetActive(bool Value)
{
    // The old driver goes first, so that its port or event filter is released before a new one is
    // created.
    Stop();
    FActive = false;
    if (!Value)
        return;
    // A driver that fails to start leaves the flag off.
    switch (FScanerType) {
    case TScanerType::stKeyboard:
        FKbScaner = std::make_unique<TKbScaner>(this);
        break;
    case TScanerType::stCom:
        FCommScaner = std::make_unique<TCommScanerThread>(this);
        break;
    // No driver object is created, yet the flag below is still set.
    case TScanerType::stNone:
        break;
    }
    FActive = true;
}

void TkmBarCodeScaner::SetScanerType(TScanerType Value)
{
    SetActive(false);
    FScanerType = Value;
}

void TkmBarCodeScaner::SetComport(int Value)
{
    SetActive(false);
    FComPort = Value;
}

void TkmBarCodeScaner::SetComDevice(const QString& Value)
{
    SetActive(false);
    FComDevice = Value;
}

QString TkmBarCodeScaner::ComPortName() const
{
    // COM numbers start at 1 and ttyS numbers at 0: Comport 1 gives /dev/ttyS0.
    return FComDevice.isEmpty() ? QStringLiteral("/dev/ttyS") + QString::number(FComPort - 1) : FComDevice;
}

void TkmBarCodeScaner::SetComBaudRate(int Value)
{
    SetActive(false);
    FComBaudRate = Value;
}

void TkmBarCodeScaner::SetKBConvertRu2En(bool Value)
{
    SetActive(false);
    FKBConvertRu2En = Value;
}

void TkmBarCodeScaner::SetKBConvertCapsLock(bool Value)
{
    SetActive(false);
    FKBConvertCapsLock = Value;
}

void TkmBarCodeScaner::SetTimeout(int Value)
{
    SetActive(false);
    FTimeout = Value;
}

void TkmBarCodeScaner::DoScanData(const QString& RawData, const QString& Data)
{
    try {
        FData = Data;
        FRawData = RawData;
        const QString prefix = FBarCodeSettings->Prefix();
        const QString postfix = FBarCodeSettings->Postfix();
        if (!prefix.isEmpty() && FData.startsWith(prefix))
            FData.remove(0, prefix.size());
        if (!postfix.isEmpty() && FData.endsWith(postfix))
            FData.chop(postfix.size());
        // The order of the trims matters. With all three on, "012345678905" becomes
        // "0012345678905", is then cut to "001234567890" and ends as "1234567890".
        if (FBarCodeSettings->AddLeadedZeroIf12Symbols && FData.size() == 12)
            FData.prepend(u'0');
        if (FBarCodeSettings->TrimThirteenthSymbol && FData.size() == 13)
            FData.truncate(12);
        if (FBarCodeSettings->TrimZeroes) {
            qsizetype zeroes = 0;
            while (zeroes < FData.size() && FData.at(zeroes) == u'0')
                ++zeroes;
            FData.remove(0, zeroes);
        }
        // Nothing is delivered for a code trimmed to nothing, such as "000" with TrimZeroes.
        if (FData.isEmpty())
            return;
        // The handler gets FData by reference, so the receiver below sees its changes.
        if (OnScannerEvent)
            OnScannerEvent(this, FData);
        if (TkmBarCodeScanerReceiver* receiver = TkmBarCodeScanerReceiver::Current())
            receiver->GenerateEventForBarCode(FData);
    } catch (const EAbort&) {
        // A handler stopped the delivery on purpose: nothing to show.
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), QStringLiteral("Ошибка в процедуре DoScanData"), -1, nkError);
    }
}

void TkmBarCodeScaner::DoScanRAWData(const QString& RawData)
{
    try {
        FRawData = RawData;
        if (FRawData.isEmpty())
            return;
        if (OnScannerEventRawdata)
            OnScannerEventRawdata(this, FRawData);
        // Raw input is passed on without any trimming, after the driver's own handler may have
        // changed it.
        if (TkmBarCodeScanerReceiver* receiver = TkmBarCodeScanerReceiver::Current())
            receiver->GenerateEventForRawdata(FRawData);
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), QStringLiteral("Ошибка в процедуре DoScanRAWData"), -1, nkError);
    }
}

// ---- TkmBarCodeScanerReceiver ------------------------------------------------------------------

TkmBarCodeScanerReceiver::TkmBarCodeScanerReceiver(QObject* Window) : QObject(Window)
{
    // Each window is listed once. A further receiver for the same window leaves its place in the
    // order alone.
    if (!Window || scanerWindowIndex(Window) >= 0)
        return;
    scanerWatchFocus();
    scanerWindows().append(Window);
    // A window that has the focus already is the most recent.
    scanerWindowActivated(QGuiApplication::focusObject());
}

TkmBarCodeScaner* TkmBarCodeScanerReceiver::BarCodeScaner()
{
    for (QObject* component : ApplicationComponents()) {
        // Windows are passed over, so a scanner is looked for just among the direct children of
        // the other components.
        if (component->isWidgetType() || component->isWindowType())
            continue;
        if (auto* scaner = component->findChild<TkmBarCodeScaner*>(QString(), Qt::FindDirectChildrenOnly))
            return scaner;
    }
    return nullptr;
}

void TkmBarCodeScanerReceiver::GenerateEventForBarCode(const QString& BarCode)
{
    // The check matters because setProperty on an undeclared name would add a dynamic property to
    // the control.
    if (FSendToControl && FSendToControl->metaObject()->indexOfProperty("text") >= 0)
        FSendToControl->setProperty("text", BarCode);
    if (OnScannerEvent) {
        // The handler may change this copy; neither the caller's string nor the control's text
        // follows.
        QString code = BarCode;
        OnScannerEvent(this, code);
    }
}

void TkmBarCodeScanerReceiver::GenerateEventForRawdata(const QString& RAWDATA)
{
    if (OnScannerEventRawdata) {
        QString data = RAWDATA;
        OnScannerEventRawdata(this, data);
    }
}

TkmBarCodeScanerReceiver* TkmBarCodeScanerReceiver::Current()
{
    QList<QPointer<QObject>>& windows = scanerWindows();
    // Destroyed windows leave null pointers behind; they must go before the loop dereferences the
    // entries.
    windows.removeIf([](const QPointer<QObject>& w) { return w.isNull(); });
    for (const QPointer<QObject>& window : std::as_const(windows)) {
        // A window whose receivers have been deleted stays listed but is passed over here.
        if (auto* receiver = window->findChild<TkmBarCodeScanerReceiver*>(QString(), Qt::FindDirectChildrenOnly))
            return receiver;
    }
    return nullptr;
}
