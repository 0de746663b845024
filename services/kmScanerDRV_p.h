// The two drivers of kmScanerDRV, owned by TkmBarCodeScaner.
#ifndef SERVICES_KMSCANERDRV_P_H
#define SERVICES_KMSCANERDRV_P_H

#include <QKeyEvent>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <vector>

class QSerialPort;
class TkmBarCodeScaner;

// The time of the keyboard wedge's clock (SetScanerClock).
qint64 ScanerClockNow();

// A press that the wedge posts back as typing; the wedge lets it pass.
class TScanerKeyEvent : public QKeyEvent
{
public:
    explicit TScanerKeyEvent(const QKeyEvent& Key);
};

// The keyboard wedge: an application-wide filter of the key presses that reach the windows.
// A press with text plays a typed character, a press of the left Control key plays GS (code 29).
// Collected presses are swallowed; given back as typing, they are posted again, in order, to the
// focus object as TScanerKeyEvent, which the filter lets pass.
class TKbScaner : public QObject
{
public:
    explicit TKbScaner(TkmBarCodeScaner* Owner);
    ~TKbScaner() override;

    // The native scan code of the left Control key (its X11 key code).
    static constexpr quint32 LeftControlScanCode = 37;
    // The group separator that the left Control key or Ctrl+] types.
    static constexpr char16_t GS = 29;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Returns whether the press is swallowed.
    bool KeyPressed(const QKeyEvent& Key);
    // Every 20 ms: ends a code or gives the text back after a silence.
    void OnTimer();
    // T: the collected presses go back to the focus object as typing.
    void ReleaseAsTyping();
    // F: the collected text is finished as a code.
    void Finish();
    // R: one character as raw data.
    void SendRaw(QChar Ch);

    TkmBarCodeScaner* FOwner;
    QTimer FTimer;
    QString FData;
    // The presses behind FData's characters, one each.
    std::vector<std::unique_ptr<TScanerKeyEvent>> FKeys;
    QString FPostfix;
    QString FPrefix;
    qint64 Ftimeout = 0;
    bool FNeedSendRawData = false;
    qint64 FStartedReading = 0;
    bool FConvertCapsLock = false;
    bool FConvertRu2En = false;
};

// The serial driver: a thread of its own reads the port through QSerialPort, cuts the input into
// codes at the prefix, the postfix or a silence, and queues each code and raw chunk for the owner
// on the main thread. The object lives on the main thread; queued calls not yet run when it is
// destroyed are dropped.
class TCommScanerThread : public QObject
{
public:
    // Opens and sets up the port; throws "Невозможно открыть порт " + the device, or the failed
    // step, and then no thread is left running.
    explicit TCommScanerThread(TkmBarCodeScaner* Owner);
    // Asks the thread to end and waits for it; the port is closed by then.
    ~TCommScanerThread() override;

private:
    // On the thread.
    void Execute();
    void ReadLoop(QSerialPort& Port);
    void SendData();
    void SendRawData(const QString& Data);
    void Deliver(const QString& RawData, const QString& Data);

    TkmBarCodeScaner* FOwner;
    QString FComPortName;
    int FBaudRate = 0;
    QString FPostfix;
    QString FPrefix;
    qint64 Ftimeout = 0;
    bool FNeedSendRawData = false;
    std::unique_ptr<QThread> FThread;
    std::atomic<bool> FTerminated{false};
    // Released by the thread once the port is open and set up, or has failed (FOpenError).
    QSemaphore FOpened;
    QString FOpenError;
    // On the thread only.
    QString FData;
};

#endif // SERVICES_KMSCANERDRV_P_H
