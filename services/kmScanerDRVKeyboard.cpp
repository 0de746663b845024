// The keyboard wedge of kmScanerDRV.
#include "core/kmStringUtilsKeyboard.h"
#include "core/kmStringUtilsRus.h"
#include "core/kmStringUtilsWords.h"
#include "services/kmScanerDRV.h"
#include "services/kmScanerDRV_p.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

// Copies a key press so that it can outlive the original event and be posted later. The separate
// type is what lets eventFilter recognise keys that were given back.
TScanerKeyEvent::TScanerKeyEvent(const QKeyEvent& Key)
    : QKeyEvent(Key.type(), Key.key(), Key.modifiers(), Key.nativeScanCode(), Key.nativeVirtualKey(),
                Key.nativeModifiers(), Key.text(), Key.isAutoRepeat(), quint16(Key.count()), Key.device())
{
}

TKbScaner::TKbScaner(TkmBarCodeScaner* Owner) : FOwner(Owner)
{
    const TBarcodeSettings* settings = Owner->BarCodeSettings();
    FPostfix = settings->Postfix();
    FPrefix = settings->Prefix();
    Ftimeout = Owner->Timeout();
    FNeedSendRawData = Owner->NeedSendRawData();
    FConvertCapsLock = Owner->KBConvertCapsLock();
    FConvertRu2En = Owner->KBConvertRu2En();
    // The timer just looks for expiry, so a pause is noticed up to about 20 ms after its limit.
    FTimer.setInterval(20);
    connect(&FTimer, &QTimer::timeout, this, [this] { OnTimer(); });
    FTimer.start();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TKbScaner::~TKbScaner()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool TKbScaner::eventFilter(QObject* Watched, QEvent* Event)
{
    // A key press reaches its window first and is passed on to the focused control from there:
    // the window's copy is the one taken.
    if (Event->type() != QEvent::KeyPress || !Watched->isWindowType())
        return false;
    const auto* key = static_cast<const QKeyEvent*>(Event);
    // Without this check the keys posted by ReleaseAsTyping could be collected again.
    if (dynamic_cast<const TScanerKeyEvent*>(key))
        return false;
    return KeyPressed(*key);
}

// Returns true when the key is taken, which keeps it from the window, and false to let it pass as
// typing.
bool TKbScaner::KeyPressed(const QKeyEvent& Key)
{
    QChar ch;
    // This key counts as GS whatever its text; a second GS in a row is not collected.
    if (Key.nativeScanCode() == LeftControlScanCode) {
        if (FData.endsWith(QChar(GS)))
            return false;
        ch = QChar(GS);
    } else if (Key.text().size() == 1) {
        ch = Key.text().at(0);
        if (ch == QChar(GS) && FData.endsWith(QChar(GS)))
            return false;
    } else {
        return false;
    }

    if (FData.isEmpty()) {
        // Ordinary typing: not the prefix's first character, or the postfix's.
        if (!FPrefix.isEmpty() && ch != FPrefix.at(0))
            return false;
        if (!FPostfix.isEmpty() && ch == FPostfix.at(0))
            return false;
    }

    // A raw-data handler may switch the driver off and so destroy this object; no member may be
    // touched after that.
    const QPointer<TKbScaner> alive(this);
    SendRaw(ch);
    if (!alive || ch.unicode() == 0)
        return true;
    FData += ch;
    // FKeys holds one key for each character of FData; the two must be filled and cleared
    // together.
    FKeys.push_back(std::make_unique<TScanerKeyEvent>(Key));
    FStartedReading = ScanerClockNow();

    // Checks up to three prefix characters at every key. With prefix "AB", typing "AC" fails at
    // the second one, and both keys go back to the control.
    for (qsizetype k = 0; k < 3; ++k) {
        if (FPrefix.size() > k && FData.size() > k && FData.at(k) != FPrefix.at(k)) {
            ReleaseAsTyping();
            return true;
        }
    }
    // The postfix alone is not a code; something must stand before it.
    if (!FPostfix.isEmpty() && FData.size() > FPostfix.size() && FData.endsWith(FPostfix))
        Finish();
    return true;
}

void TKbScaner::OnTimer()
{
    if (FData.isEmpty())
        return;
    const qint64 limit = Ftimeout != 0 ? Ftimeout : 2000;
    if (ScanerClockNow() - FStartedReading <= limit)
        return;
    // With a postfix only the postfix ends a code; without one a long enough text is a code.
    if (FPostfix.isEmpty() && FData.size() >= 6)
        Finish();
    else
        ReleaseAsTyping();
}

void TKbScaner::ReleaseAsTyping()
{
    // The buffers are emptied before the keys are sent, since their delivery can run code that
    // brings new key presses here.
    std::vector<std::unique_ptr<TScanerKeyEvent>> keys;
    keys.swap(FKeys);
    FData.clear();
    FStartedReading = 0;
    QObject* target = QGuiApplication::focusObject();
    if (!target)
        return;
    // postEvent takes ownership of the event, hence the release.
    for (std::unique_ptr<TScanerKeyEvent>& key : keys)
        QCoreApplication::postEvent(target, key.release());
    // Typed before whatever the window system brings next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::KeyPress);
}

// Strips the prefix and the first postfix found, then applies the layout and Caps Lock conversions
// that are switched on. The raw text keeps the characters as collected.
void TKbScaner::Finish()
{
    QString code = FData;
    if (!FPrefix.isEmpty() && code.startsWith(FPrefix))
        code.remove(0, FPrefix.size());
    if (!FPostfix.isEmpty()) {
        const qsizetype at = code.indexOf(FPostfix);
        if (at >= 0)
            code.remove(at, FPostfix.size());
    }
    if (FConvertRu2En && HasCyrillicChars(code))
        code = RusLayoutToLat(code);
    if (FConvertCapsLock && IsCapsLockOn())
        code = ReverseCase(code);
    const QString raw = FData;
    // State is cleared before delivery and no member is used after it, because a scan handler may
    // switch the driver off and destroy this object.
    FData.clear();
    FKeys.clear();
    FStartedReading = 0;
    FOwner->DoScanData(raw, code);
}

void TKbScaner::SendRaw(QChar Ch)
{
    if (FNeedSendRawData)
        FOwner->DoScanRAWData(QString(Ch));
}
