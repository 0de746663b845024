// One e-mail message with optional file attachments, sent through an SMTP server over libcurl
// (services/CurlTransfer.h): plain, or TLS from the first byte (connection type 1) with the
// server's certificate verified against the CA store. The server, account and sender come from
// section [internet] of a settings object; the password is kept there encrypted (ReadSecret).
//
// Every SendMail builds its message afresh from the properties: text/plain without attachments,
// else multipart/mixed with the text and one part per file. Header texts and file names that are
// not plain ASCII are sent as RFC 2047 encoded words; a line break in an address, the subject or
// a file name is refused before anything is sent.
//
// The connection: the libcurl handle is kept between sends, so a connection that Connect opened
// (greeting, EHLO, log-in and a NOOP) carries every later message until Disconnect or until the
// server drops it. Connected answers whether the handle still holds a connection whose socket the
// server has not closed. A SendMail that found no connection closes the one it opened, also when
// it fails; libcurl itself drops a connection on which a message was refused.
//
// Dial-up: with RASNeedConnect, a SendMail that found no dial-up connection up hangs up at its
// end; it never dials itself (callers dial with RASConnect before).
#ifndef SERVICES_EMAILSENDERUNIT_H
#define SERVICES_EMAILSENDERUNIT_H

#include "core/TStringList.h"

#include <QString>
#include <memory>

class TCurlTransfer;
class TCustomIniFile;

class TEmailSender
{
public:
    // Port 25, connection type 0, charset "utf-8", no settings object.
    TEmailSender();
    ~TEmailSender();
    TEmailSender(const TEmailSender&) = delete;
    TEmailSender& operator=(const TEmailSender&) = delete;

    // Character set of the text and of the encoded header words.
    QString CharSet = QStringLiteral("utf-8");
    // Recipients: addresses with optional display names, separated by "," or ";".
    QString Address;
    QString Subject;
    QString Body;
    // One file name a line; blank lines are skipped, one pair of enclosing double quotes is taken
    // off. Any line (a blank one too) makes the message multipart.
    TStringList AttachFileList;
    // One more file, when not empty.
    QString AttachFile;

    QString SMTPHOST;
    // 0..65535; 0: the protocol's default port.
    int SMTPPort = 25;
    // 1: TLS from the first byte; anything else: plain.
    int SMTPConnectionType = 0;
    QString SMTPAddress;
    QString SMTPAddressName;
    QString SMTPPassword;
    // Empty: no log-in.
    QString SMTPUserName;
    bool RASNeedConnect = false;
    QString RasConnectionName;

    TCustomIniFile* Ini() const { return FIni; }
    // Reads the settings of section [internet] (nullptr reads nothing).
    void SetIni(TCustomIniFile* Value);
    // The process's mail settings (SetMailSettingsIni), else "mailsendunit.ini" in the folder of
    // the local files, which the sender then owns.
    void IniSetMain();

    bool Connected() const;
    // true connects (a port outside 0..65535 raises ERangeError first), false disconnects.
    void SetConnected(bool Value);
    void Connect() { SetConnected(true); }
    void Disconnect() { SetConnected(false); }

    // Any dial-up connection is up (core/kmRAS.h).
    bool RASConnected() const;
    // true dials RasConnectionName (unless a connection is up), false hangs up the one dialled.
    void SetRASConnected(bool Value);
    // Dials EntryName, or RasConnectionName when it is empty.
    void RASConnect(const QString& EntryName = QString());
    void RASDisconnect();

    // Builds and sends the message; errors of the server, of TLS and of the files pass on as
    // Exception, with no password in their text.
    void SendMail();

private:
    void sendMessage();
    // The handle, made when missing, set up for the current server and account.
    TCurlTransfer& prepareTransfer();
    // Runs the prepared transfer and clears what it set for one message; throws on failure.
    void perform();
    // Takes off what one message or command set on the handle.
    void clearMessageOptions();

    TCustomIniFile* FIni = nullptr;
    std::unique_ptr<TCustomIniFile> FOwnIni;
    std::unique_ptr<TCurlTransfer> FSMTP;
};

// The settings object of IniSetMain: the shell sets the workstation settings at start-up
// (nullptr: none). Returns the one before.
TCustomIniFile* SetMailSettingsIni(TCustomIniFile* Ini);
TCustomIniFile* MailSettingsIni();

// The script module TCallMethodMailSend (RegisterServices lists it).
class TfsRTTIModule;
class TfsScript;
TfsRTTIModule* CreateMailSendScripts(TfsScript* Script);

#endif // SERVICES_EMAILSENDERUNIT_H
