// The barcode scanner driver: turns what a scanner sends into finished codes and hands each code
// to the window the user works in.
//
// Two kinds of scanner are served. A keyboard-wedge scanner types its characters like a keyboard:
// an application-wide event filter takes the key presses that reach the windows, collects those
// that come fast enough (or that begin with the prefix) and gives the rest back to the focused
// control as typing. A serial scanner is read by a thread of its own through QSerialPort; "COM" n
// is the device ComDevice when set, else /dev/ttyS(n-1).
//
// One driver (TkmBarCodeScaner) belongs to the data module; windows that want scans carry a
// receiver (TkmBarCodeScanerReceiver), a child object of the window. A finished code goes to the
// driver's own handler, then to the receiver of the most recently active window that has one:
// windows are ordered by the focus entering them (the application's FocusIn events), so a scan
// made while a window without a receiver is active goes to the last active window with one.
//
// Everything runs on the main thread; the serial thread hands its codes and raw chunks over by
// queued calls, in order, and drops those not delivered when the driver is switched off.
#ifndef SERVICES_KMSCANERDRV_H
#define SERVICES_KMSCANERDRV_H

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

// The kinds of barcode scanner (the workstation setting "BarcodeScanerType" keeps the ordinal).
enum class TScanerType { stNone = 0, stKeyboard = 1, stCom = 2 };

// "COM-порт", "Клавиатурный", "Не выбрано".
QString ScanerTypeCaption(TScanerType Value);

// A scan: ScanCode may be changed by a handler; later handlers see the change.
using TScannerEvent = std::function<void(QObject* Sender, QString& ScanCode)>;

// One control character of a prefix or postfix: a code 0..255, or -1 when none is set.
class TCharCodes
{
public:
    TCharCodes() = default;
    TCharCodes(const TCharCodes&) = delete;
    TCharCodes& operator=(const TCharCodes&) = delete;

    int Value() const { return FValue; }
    // A value outside -1..255 stores -1. Every call fires OnChange.
    void SetValue(int Value);
    // The printable name (CharToName): "NUL".."US", "SP", "DEL", the character itself; empty for -1.
    QString Char() const;
    // Empty: -1; "DEL" in any case: 127; one of the names "NUL".."US", "SP" (any case): 0..32;
    // other text: the code of its first character (above 255 stores -1).
    void SetChar(const QString& Value);
    // The one character whose code is Value; empty for -1.
    QString ChrCode() const;

    std::function<void()> OnChange;

private:
    int FValue = -1;
};

// The scanner's prefix and postfix (up to three characters each) and the trimming of codes.
class TBarcodeSettings
{
public:
    explicit TBarcodeSettings(QObject* Owner) : FOwner(Owner) {}
    TBarcodeSettings(const TBarcodeSettings&) = delete;
    TBarcodeSettings& operator=(const TBarcodeSettings&) = delete;

    QObject* Owner() const { return FOwner; }
    // The characters of the set codes 1, 2, 3 in order; unset codes are skipped.
    QString Prefix() const;
    QString Postfix() const;

    TCharCodes PrefixCode1, PrefixCode2, PrefixCode3;
    TCharCodes PostFixCode1, PostFixCode2, PostFixCode3;
    bool TrimZeroes = false;
    bool TrimThirteenthSymbol = false;
    bool AddLeadedZeroIf12Symbols = false;

private:
    QObject* FOwner;
};

class TKbScaner;
class TCommScanerThread;

class TkmBarCodeScaner : public QObject
{
    Q_OBJECT
public:
    explicit TkmBarCodeScaner(QObject* AOwner = nullptr);
    // Stops the running driver.
    ~TkmBarCodeScaner() override;

    // The setters of the type, port, device, rate, time-out and conversions switch the driver off
    // first; a change takes effect at the next activation.
    TScanerType ScanerType() const { return FScanerType; }
    void SetScanerType(TScanerType Value);
    int Comport() const { return FComPort; }
    void SetComport(int Value);
    // The device of the serial port (such as /dev/ttyACM0); empty: /dev/ttyS(Comport - 1).
    QString ComDevice() const { return FComDevice; }
    void SetComDevice(const QString& Value);
    // The device the serial driver opens.
    QString ComPortName() const;
    int ComBaudRate() const { return FComBaudRate; }
    void SetComBaudRate(int Value);
    bool KBConvertRu2En() const { return FKBConvertRu2En; }
    void SetKBConvertRu2En(bool Value);
    bool KBConvertCapsLock() const { return FKBConvertCapsLock; }
    void SetKBConvertCapsLock(bool Value);
    // Milliseconds of silence that end a code; 0: the keyboard wedge waits 2000 ms, the serial
    // driver waits for the postfix only.
    int Timeout() const { return FTimeout; }
    void SetTimeout(int Value);
    // Stored without switching the driver off; the drivers take it when they start.
    bool NeedSendRawData() const { return FNeedSendRawData; }
    void SetNeedSendRawData(bool Value) { FNeedSendRawData = Value; }
    TBarcodeSettings* BarCodeSettings() const { return FBarCodeSettings.get(); }
    QString RawData() const { return FRawData; }

    bool Active() const { return FActive; }
    // True starts the driver of the type (stNone starts none), after stopping one that runs; when
    // starting fails the driver stays off and the exception passes on. False stops it.
    void SetActive(bool Value);

    // Delivers a finished code: strips the prefix and postfix once more, trims by the settings,
    // then calls OnScannerEvent and the current receiver. Errors of the handlers become the notice
    // "Ошибка в процедуре DoScanData"; EAbort ends the delivery silently.
    void DoScanData(const QString& RawData, const QString& Data);
    // Delivers raw input to OnScannerEventRawdata and the current receiver.
    void DoScanRAWData(const QString& RawData);

    TScannerEvent OnScannerEvent;
    TScannerEvent OnScannerEventRawdata;

private:
    void Stop();

    std::unique_ptr<TBarcodeSettings> FBarCodeSettings;
    std::unique_ptr<TKbScaner> FKbScaner;
    std::unique_ptr<TCommScanerThread> FCommScaner;
    QString FData;
    QString FRawData;
    TScanerType FScanerType = TScanerType::stNone;
    int FComPort = 0;
    QString FComDevice;
    int FComBaudRate = 9600;
    int FTimeout = 0;
    bool FActive = false;
    bool FNeedSendRawData = false;
    bool FKBConvertCapsLock = false;
    bool FKBConvertRu2En = false;
};

// A window's receiver of scans: created with the window as its parent.
class TkmBarCodeScanerReceiver : public QObject
{
    Q_OBJECT
public:
    explicit TkmBarCodeScanerReceiver(QObject* Window);

    // A control whose "text" property takes each code; cleared when the control goes.
    QObject* SendToControl() const { return FSendToControl; }
    void SetSendToControl(QObject* Control) { FSendToControl = Control; }
    // The first driver owned by one of the application's components that are not windows (the
    // data modules); nullptr when there is none.
    static TkmBarCodeScaner* BarCodeScaner();

    // Puts the code into SendToControl, then calls OnScannerEvent. Windows may call it to inject
    // a code.
    void GenerateEventForBarCode(const QString& BarCode);
    void GenerateEventForRawdata(const QString& RAWDATA);

    // The first receiver of the most recently active window that has one; nullptr when none.
    static TkmBarCodeScanerReceiver* Current();

    TScannerEvent OnScannerEvent;
    TScannerEvent OnScannerEventRawdata;

private:
    QPointer<QObject> FSendToControl;
};

// The clock of the keyboard wedge in milliseconds (monotonic); tests drive it by hand.
using TScanerClock = std::function<qint64()>;
// Empty: the real clock. Returns the one before.
TScanerClock SetScanerClock(TScanerClock Clock);

#endif // SERVICES_KMSCANERDRV_H
