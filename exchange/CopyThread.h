// TkmCopyFilesThread: copies a folder of files between two file-system folders on a thread of its
// own, with the protections of the FTP transfer thread: temporary names renamed when complete,
// resuming, the locking rule and restarts. A stop (the wait window's or RequestStop) is an atomic
// flag checked between copy steps.
#ifndef EXCHANGE_COPYTHREAD_H
#define EXCHANGE_COPYTHREAD_H

#include "exchange/FtpThreadBase.h"

class TkmCopyFilesThread : public TkmTransferThread
{
    Q_OBJECT
public:
    explicit TkmCopyFilesThread(QObject* Parent = nullptr);

    // Bytes copied per step; held between 1 and the copy buffer's size.
    qint64 SendBufferSize = 16384;

protected:
    void Execute() override;
    TkmTransferThread* NewAttempt() override;
    QString WaitText() const override;
    QString DirectionText() const override;
    QString ScriptClassName() const override { return QStringLiteral("TkmCopyFilesThread"); }
    bool MayRestart() const override;
    void ReportEnd() override;
    void BeforeRestartedRun() override;
    void CountRun(int Delta) override;

private:
    void copyFolder(const QString& Source, const QString& Dest);
    void copyFile(const QString& Source, const QString& Name, const QString& Target);
    void lockingRule(const QString& Notice, const QString& Second);
    void report(qint64 FileDone);

    qint64 m_lastReportTick = 0;
    QString m_waitText;
};

// The number of folder-copy threads running now.
qint64 kmCFGetCount();

#endif // EXCHANGE_COPYTHREAD_H
