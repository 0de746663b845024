// The FTP side of the HTTP and FTP helpers of dbkit/SynapseAdvUnit.h: the client TFTPSend over one
// libcurl transfer (one control connection per object, kept between commands), the entries of a
// full listing in Unix and DOS forms, and the one-call routines. Remote names are only ever sent
// to the server: no routine turns one into a local path.
#ifndef DBKIT_SYNAPSEADVUNITFTP_H
#define DBKIT_SYNAPSEADVUNITFTP_H

#include "core/TStringList.h"
#include "dbkit/SynapseAdvUnit.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class TCurlTransfer;
namespace synapse {
class TFtpControl;
}

// One entry of a full listing.
struct TFTPListRec
{
    QString FileName;
    bool Directory = false;
    bool Readable = false;
    qint64 FileSize = 0;
    QDateTime FileTime;
    // The listing line as received.
    QString OriginalLine;
    // The form the line was read by ("unix", "dos").
    QString Mask;
    // The permission text of a Unix line ("rw-r--r--").
    QString Permission;
};
Q_DECLARE_METATYPE(TFTPListRec)

// Reads one line of a full listing, in the Unix ("-rw-r--r-- 1 u g 12 Jan 02 10:00 name") or DOS
// ("01-02-24  10:00AM  12 name", "<DIR>" for folders) form; false for a line of neither form
// ("total 12"). Dates without a year fall in the last twelve months before Now.
bool ParseFtpListLine(const QString& Line, TFTPListRec& Rec, const QDateTime& Now = QDateTime::currentDateTime());

// TargetPort "21" and Timeout 300000 ms after creation; an empty UserName logs in anonymously.
class TFTPSend : public TSynaClient
{
public:
    TFTPSend();
    ~TFTPSend() override;
    TFTPSend(const TFTPSend&) = delete;
    TFTPSend& operator=(const TFTPSend&) = delete;

    bool BinaryMode = true;
    bool PassiveMode = true;
    // Transfers go to and from DirectFileName instead of DataStream.
    bool DirectFile = false;
    QString DirectFileName;

    // The last reply: its code, its last line and all its lines.
    int ResultCode = 0;
    QString ResultString;
    QStringList FullResult;
    // The data of the last listing or retrieval, or what StoreFile sends (from its start).
    QBuffer DataStream;
    // The entries of the last full listing.
    QList<TFTPListRec> FtpList;
    // The data address of the last ParseRemote / ParseRemoteEPSV.
    QString DataIP;
    QString DataPort;

    // Connects and logs in; false when the server refuses.
    bool Login();
    // Logs out and closes the connection.
    bool Logout();
    // Sends one command on the control connection; its reply code (0 when no reply came). The
    // commands of a data transfer (RETR, STOR, STOU, APPE, LIST, NLST, MLSD) and those that set it
    // up (PASV, EPSV, PORT, EPRT, REST) go on a control connection of the client's own, opened and
    // logged in at the first of them: a transfer command first opens the data connection (to the
    // address of the last PASV reply read by ParseRemote, else by a PASV of its own; PORT when
    // PassiveMode is off), then DataRead or DataWrite carries the data.
    int FTPCommand(const QString& Value);
    // The code of the last reply.
    int ReadResult() const { return ResultCode; }
    // Reads the data address of a "227 ... (h1,h2,h3,h4,p1,p2)" / "229 ... (|||port|)" reply.
    void ParseRemote(const QString& Value);
    void ParseRemoteEPSV(const QString& Value);
    // Stops a transfer in progress; any thread.
    void Abort();
    void TelnetAbort() { Abort(); }

    // Lists Directory (the current one when empty) into DataStream; a full listing also fills
    // FtpList.
    bool List(const QString& Directory, bool NameList);
    // Retrieves FileName into DataStream (or DirectFileName); Restore continues what is there.
    bool RetrieveFile(const QString& FileName, bool Restore);
    // Stores DataStream (or DirectFileName) as FileName; Restore continues the remote file.
    bool StoreFile(const QString& FileName, bool Restore);
    // Stores DataStream (or DirectFileName) under a name the server chooses (STOU); the server's
    // 150 reply, which names the file, is kept in UniqueFileReply.
    bool StoreUniqueFile();
    QString UniqueFileReply;
    bool AppendFile(const QString& FileName);
    bool RenameFile(const QString& OldName, const QString& NewName);
    bool DeleteFile(const QString& FileName);
    // -1 when the server does not give the size.
    qint64 FileSize(const QString& FileName);
    bool NoOp();
    bool ChangeWorkingDir(const QString& Directory);
    bool ChangeToParentDir();
    bool ChangeToRootDir();
    bool DeleteDir(const QString& Directory);
    bool CreateDir(const QString& Directory);
    QString GetCurrentDir() const { return m_cwd; }
    // The data of the transfer that FTPCommand began: read to its end into DestStream, or the whole
    // of SourceStream (from its start) sent; then the transfer's closing reply. False without a
    // transfer begun, or when the reply is no success.
    bool DataRead(QIODevice* DestStream);
    bool DataWrite(QIODevice* SourceStream);

    // The last failure without a reply (connection, time-out); never holds a password.
    QString ErrorText;
    // A full listing asks MLSD instead of LIST; DataStream gets its lines, FtpList stays empty.
    bool MachineList = false;
    // Called as transfers move (bytes of the running transfer); false stops it.
    std::function<bool(qint64 DownTotal, qint64 DownNow, qint64 UpTotal, qint64 UpNow)> OnProgress;

private:
    void prepare(const QString& Path);
    bool perform();
    bool commands(const QStringList& Commands, int Expected);
    bool changeDir(const QString& Command);
    QString absolute(const QString& Name) const;
    // What a store sends: the direct file opened into File, or the data stream; null, with the
    // error set, when the file cannot be opened.
    QIODevice* uploadSource(QFile& File);
    QString url(const QString& Path) const;
    // The path of a 257 reply; empty when it has none.
    static QString quotedPath(const QString& Reply);

    bool control();
    bool openData();
    bool acceptData();
    void takeReply(int Code, const QStringList& Lines);
    void closeData();

    std::unique_ptr<TCurlTransfer> m_transfer;
    std::unique_ptr<synapse::TFtpControl> m_control;
    std::unique_ptr<QTcpSocket> m_data;
    std::unique_ptr<QTcpServer> m_listener;
    // A PASV of the script's own was answered on the control connection of ours.
    bool m_scriptPassive = false;
    bool m_loggedIn = false;
    QString m_cwd;
    // The reply codes of the commands of the last commands().
    QList<int> m_replyCodes;
};

// The one-call routines: each opens its own client, logs in (User empty: anonymous) and out.
// 0 when the log-in fails, -1 when the server refuses the size.
qint64 SynFtpFileSize(const QString& IP, const QString& Port, const QString& FileName, const QString& User,
                      const QString& Pass);
// The time of FileName in a full listing of its folder; null when the log-in fails or no entry
// has exactly that name.
QDateTime SynFtpGetFileDateTime(const QString& IP, const QString& Port, const QString& FileName,
                                const QString& User, const QString& Pass);
// false at once without a list; otherwise the list is cleared and gets a line per entry of the
// full listing of Directory with the entry (TFTPListRec) as its object.
bool SynFtpGetFileList(const QString& IP, const QString& Port, const QString& User, const QString& Pass,
                       const QString& Directory, TStringList* ResultList);
bool SynFtpDeleteFile(const QString& IP, const QString& Port, const QString& FileName, const QString& User,
                      const QString& Pass);
// Retrieves FileName into LocalFile; LocalFile is replaced only when the whole file came.
bool FtpGetFile(const QString& IP, const QString& Port, const QString& FileName, const QString& LocalFile,
                const QString& User, const QString& Pass);
// Stores LocalFile as FileName.
bool FtpPutFile(const QString& IP, const QString& Port, const QString& FileName, const QString& LocalFile,
                const QString& User, const QString& Pass);
// Copies FromFile of one server to ToFile of another, the data going straight from server to
// server (passive on the source, PORT on the destination).
bool FtpInterServerTransfer(const QString& FromIP, const QString& FromPort, const QString& FromFile,
                            const QString& FromUser, const QString& FromPass, const QString& ToIP,
                            const QString& ToPort, const QString& ToFile, const QString& ToUser,
                            const QString& ToPass);

#endif // DBKIT_SYNAPSEADVUNITFTP_H
