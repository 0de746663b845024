// TkmFTPThread: copies a folder of files to or from an FTP server on a thread of its own, every
// file under a temporary name renamed when complete, resuming, locking, restarting (alternating
// between two servers). The client operations of the three engine values all run over one libcurl
// client (TFTPSend); the engine value is kept and a change of it makes a fresh client.
#ifndef EXCHANGE_FTPTHREAD_H
#define EXCHANGE_FTPTHREAD_H

#include "core/Exception.h"
#include "core/TStringList.h"
#include "exchange/FtpThreadBase.h"

#include <QDateTime>
#include <QList>
#include <QSemaphore>
#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

class TFTPSend;

enum class TFTPEngine { ftpEnIndy, ftpEnSynapse, ftpEnICS };

class ExceptionKmFtpThread : public Exception
{
public:
    using Exception::Exception;
};

// Per-file threads that one thread runs at a time; the rest wait for a free place.
constexpr int kmFTPMaxSubThreads = 4;

class TkmFTPThread : public TkmTransferThread
{
    Q_OBJECT
public:
    explicit TkmFTPThread(TFTPEngine Engine = TFTPEngine::ftpEnIndy, QObject* Parent = nullptr);
    ~TkmFTPThread() override;

    QString Host, Port, Username, Password;
    bool Passive = true;
    QString HostAlternative, PortAlternative, UsernameAlternative, PasswordAlternative;
    bool PassiveAlternative = true;
    bool ShowHints = false;
    bool CanUseList = true;
    int RestartTimeout = 1000;
    bool OneThreadPerFile = false;

    TFTPEngine Engine() const { return m_engine; }
    void SetEngine(TFTPEngine Value);
    // The client object, for the tests of an engine change.
    const TFTPSend* Client() const { return m_client.get(); }

    // --- client operations; failures raise ExceptionKmFtpThread -----------------------------
    bool Connected() const;
    void SetConnected(bool Value);
    bool Connect();
    qint64 Size(const QString& FileName);
    qint64 DirSize(const QString& DirName, const QString& Specifier = QString(), bool Recurse = true);
    void Delete(const QString& FileName);
    void List(TStrings* Dest, const QString& Specifier = QString(), bool Details = true);
    void GetFileList(TStrings* Dest, const QString& Directory, const QString& Specifier = QString());
    void GetDirList(TStrings* Dest, const QString& Directory, const QString& Specifier = QString());
    // 0 (an invalid time) when the server gives none.
    QDateTime FileDate(const QString& FileName, bool AsGMT = false);
    void MakeDir(const QString& DirName);
    void ForceDir(const QString& DirName);
    bool DirExists(const QString& DirName);
    void RemoveDir(const QString& DirName);
    void Rename(const QString& SourceFile, const QString& DestFile);
    void ChangeDir(const QString& DirName);
    void ChangeDirUp();
    void Noop();
    void Abort();
    bool FTPCanResume() const;
    QString GetCurrHost() const;
    QString GetCurrPort() const;
    QString GetCurrUsername() const;
    QString GetCurrPassword() const;
    bool GetCurrPassive() const;
    void SetCurrHost(const QString& Value);
    void SetCurrPort(const QString& Value);
    void SetCurrUsername(const QString& Value);
    void SetCurrPassword(const QString& Value);
    void SetCurrPassive(bool Value);

    // A folder name trimmed, with a trailing "\" (when it has one) or "/".
    static QString FolderName(const QString& Name);

protected:
    void Execute() override;
    void AbortTransfer() override;
    TkmTransferThread* NewAttempt() override;
    QString WaitText() const override;
    QString DirectionText() const override;
    QString ScriptClassName() const override { return QStringLiteral("TkmFtpThread"); }
    bool MayRestart() const override;
    void ReportEnd() override;
    void BeforeRestartedRun() override;
    void CountRun(int Delta) override;
    bool HintsOn() const override { return ShowHints; }
    void LogLine(const QString& Line) const override { log(Line); }

private:
    TFTPSend& client() const;
    [[noreturn]] void fail(const QString& Text, const QString& IcsText = QString()) const;
    // Typed entries of a folder; files and folders, names checked when Plain.
    struct Entry
    {
        QString Name;
        bool Directory = false;
        qint64 Size = -1;
    };
    QList<Entry> listEntries(const QString& Folder, const char* FailText);
    // Without the listing: the folder has a time or can be entered.
    bool folderPresent(const QString& Path);
    void log(const QString& Line) const;
    void download(const QString& Remote, const QString& Local);
    void downloadFile(const QString& Remote, const QString& Name, const QString& Target);
    void upload(const QString& Local, const QString& Remote);
    void uploadFile(const QString& LocalFile, const QString& Name, const QString& Target,
                    const QSet<QString>& TargetNames);
    void startSubThread(const QString& FileName, const QString& Remote, const QString& Local);
    void waitSubThreads();
    // Skips the file (returns) or raises, as LockingErrorType says.
    void lockingRule(const QString& Notice, const QString& LogLine, const QString& Second);
    bool onProgress(qint64 Done);

    TFTPEngine m_engine;
    std::unique_ptr<TFTPSend> m_client;
    bool m_connected = false;
    // The server refused MLSD: LIST from then on.
    bool m_noMachineList = false;
    bool m_isSubThread = false;
    bool m_inFile = false;
    qint64 m_lastReportBytes = 0;
    qint64 m_lastReportTick = 0;
    QString m_waitText;
    // Per-file threads of this one, and the places left for them.
    std::vector<TkmFTPThread*> m_subThreads;
    QSemaphore* m_parentPlaces = nullptr;
    std::unique_ptr<QSemaphore> m_places;
};

// The number of FTP transfer threads running now.
int kmFTPGetCount();

#endif // EXCHANGE_FTPTHREAD_H
