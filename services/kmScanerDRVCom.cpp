// The serial driver of kmScanerDRV.
#include "core/Exception.h"
#include "core/kmStringUtilsCodePage.h"
#include "services/NoticeHook.h"
#include "services/kmScanerDRV.h"
#include "services/kmScanerDRV_p.h"

#include <QElapsedTimer>
#include <QSerialPort>

// Starts the reading thread and returns once the port is open, or throws when it cannot be opened
// or set up. The settings are copied before the thread starts, so the thread reads no property of
// the driver; a later change needs a new activation.
TCommScanerThread::TCommScanerThread(TkmBarCodeScaner* Owner) : FOwner(Owner)
{
    if (!Owner)
        throw Exception(QStringLiteral("Необходимо указать предка для потока com-порта"));
    FComPortName = Owner->ComPortName();
    FBaudRate = Owner->ComBaudRate();
    if (FBaudRate < 0)
        throw ERangeError();
    const TBarcodeSettings* settings = Owner->BarCodeSettings();
    FPostfix = settings->Postfix();
    FPrefix = settings->Prefix();
    Ftimeout = Owner->Timeout();
    FNeedSendRawData = Owner->NeedSendRawData();

    FThread.reset(QThread::create([this] { Execute(); }));
    FThread->setObjectName(QStringLiteral("ScanerComPort"));
    FThread->start();
    // Waits until Execute has opened the port or failed. FOpenError is written before the
    // semaphore is released, so reading it here does not race with the thread.
    FOpened.acquire();
    if (!FOpenError.isEmpty()) {
        // The destructor does not run for an object whose constructor throws, so the thread has to
        // be waited for here.
        FThread->wait();
        FThread.reset();
        throw Exception(FOpenError);
    }
}

TCommScanerThread::~TCommScanerThread()
{
    // The flag must be set before the wait, because ReadLoop ends by it. Calls still queued to
    // this object are dropped when it is destroyed.
    FTerminated = true;
    if (FThread)
        FThread->wait();
}

void TCommScanerThread::Execute()
{
    // The port belongs to this thread from its opening to its closing.
    QSerialPort port(FComPortName);
    if (!port.open(QIODevice::ReadOnly)) {
        FOpenError = QStringLiteral("Невозможно открыть порт ") + FComPortName;
        FOpened.release();
        return;
    }
    if (!port.setBaudRate(FBaudRate) || !port.setDataBits(QSerialPort::Data8)
        || !port.setParity(QSerialPort::NoParity) || !port.setStopBits(QSerialPort::OneStop)) {
        FOpenError = QStringLiteral("Ошибка инициализации порта (функция SetCommState): ")
            + QString::number(int(port.error())) + u':' + port.errorString();
        FOpened.release();
        return;
    }
    FOpened.release();
    try {
        ReadLoop(port);
    } catch (const std::exception& e) {
        const QString message = ExceptionMessage(e);
        // The text is copied because the exception ends with the handler, and the notice is queued
        // because it has to appear on the main thread. The thread then ends without reopening the
        // port.
        QMetaObject::invokeMethod(
            this, [message] { ShowNotice(message, QStringLiteral("Ошибка работы порта:"), -1, nkError); },
            Qt::QueuedConnection);
    }
}

void TCommScanerThread::ReadLoop(QSerialPort& Port)
{
    QElapsedTimer clock;
    clock.start();
    qint64 startedReading = clock.elapsed();
    while (!FTerminated) {
        // The short wait lets the loop look at FTerminated and the time-out about every 10 ms
        // while the line is silent.
        Port.waitForReadyRead(10);
        // Silence is reported as a time-out error; it is cleared so that the next pass does not
        // meet it again.
        if (Port.error() == QSerialPort::TimeoutError)
            Port.clearError();
        else if (Port.error() != QSerialPort::NoError)
            throw Exception(Port.errorString());
        const QByteArray bytes = Port.readAll();
        if (!bytes.isEmpty()) {
            const QString chunk = AnsiToString(bytes);
            SendRawData(chunk);
            FData += chunk;
            // Restarted by each chunk, so Ftimeout measures the silence after the last bytes and
            // not the length of the code.
            startedReading = clock.elapsed();
        }
        // With a time-out of 100 and the last bytes at 500 ms, the buffer is sent from 600 ms on.
        // A postfix counts here just at the end of the buffer; SendData splits at those inside it.
        if (!FData.isEmpty()
            && ((Ftimeout > 0 && clock.elapsed() - startedReading >= Ftimeout)
                || (!FPostfix.isEmpty() && FData.endsWith(FPostfix)))) {
            SendData();
            startedReading = clock.elapsed();
        }
    }
}

void TCommScanerThread::SendData()
{
    // A piece without its leading prefix and its NUL characters.
    const auto codeOf = [this](const QString& Piece) {
        QString code = Piece;
        if (!FPrefix.isEmpty() && code.startsWith(FPrefix))
            code.remove(0, FPrefix.size());
        return code;
    };
    // Each pass takes at least one character off the buffer, so the loop ends.
    while (!FData.isEmpty()) {
        const qsizetype postfixAt = FPostfix.isEmpty() ? -1 : FData.indexOf(FPostfix);
        // The start of a second code.
        const qsizetype nextPrefixAt = FPrefix.isEmpty() ? -1 : FData.indexOf(FPrefix, FPrefix.size());
        // With postfix ";", "11;22;" is delivered as "11" and "22", and the raw text lacks the
        // postfix too. Two postfixes in a row give an empty piece, which DoScanData does not hand
        // on.
        if (postfixAt >= 0) {
            const QString piece = FData.left(postfixAt);
            Deliver(piece, codeOf(piece).remove(QChar(0)));
            FData.remove(0, postfixAt + FPostfix.size());
        } else if (FPostfix.isEmpty() && nextPrefixAt >= 0) {
            const QString piece = FData.left(nextPrefixAt);
            Deliver(piece, codeOf(piece).remove(QChar(0)));
            FData.remove(0, nextPrefixAt);
        } else {
            Deliver(FData, codeOf(FData));
            FData.clear();
        }
    }
}

void TCommScanerThread::SendRawData(const QString& Data)
{
    if (!FNeedSendRawData)
        return;
    TkmBarCodeScaner* owner = FOwner;
    QMetaObject::invokeMethod(this, [owner, Data] { owner->DoScanRAWData(Data); }, Qt::QueuedConnection);
}

void TCommScanerThread::Deliver(const QString& RawData, const QString& Data)
{
    TkmBarCodeScaner* owner = FOwner;
    // Queued to this object, the call runs on the main thread after the raw chunks queued before
    // it. It captures the owner and so does not use this object while a handler runs.
    QMetaObject::invokeMethod(this, [owner, RawData, Data] { owner->DoScanData(RawData, Data); },
                              Qt::QueuedConnection);
}
