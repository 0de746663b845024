// The script module TCallMethodSynapse: the routines of the HTTP and FTP helpers and their client
// classes, in the category "Synapse(Kimbra)".
#include "core/Exception.h"
#include "core/kmVariants.h"
#include "dbkit/SynapseAdvUnitScript_p.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"

#include <QIODevice>

namespace {

// The script's stream or string list of argument Index as the routines take it; nil gives none.
QIODevice* streamArg(const TfsMethodParams& Params, int Index) { return fs::paramOptional<QIODevice>(Params, Index); }

// Gives the plain TStringList, which is enough for routines that only read or fill text. fileList
// does not use it, because it needs the TfsStringList object itself as the parent of its records.
TStringList* listArg(const TfsMethodParams& Params, int Index) { return fs::paramOptional<TStringList>(Params, Index); }

// Index counts from 0 in the order of the script declaration: for "const IP, Port, FileName" the
// file name is argument 2. Reordering a declaration therefore means changing the indexes in its
// branch too.
QString textArg(const TfsMethodParams& Params, int Index) { return AsString(Params.Value(Index)); }

// The pointer is stored as QObject* whatever its real class, so that readers of the variant find
// one type and can narrow it with qobject_cast. A null pointer gives a variant holding a null
// object, not an empty variant; GetProp relies on this for SSL.
QVariant objectValue(QObject* Value) { return QVariant::fromValue<QObject*>(Value); }

// Binds script names to the C++ helpers by text. The declaration strings registered by the
// constructor and the upper-case names compared in CallMethod, GetProp and SetProp must agree, and
// the compiler does not check that. A new member needs both its declaration and a branch in the
// matching handler.
class TCallMethodSynapse : public TfsRTTIModule
{
public:
    // All registration happens here, so the script knows the routines and classes as soon as the
    // object exists. The callbacks are non-static members of this object, so it has to live for as
    // long as the script may call them.
    explicit TCallMethodSynapse(TfsScript* AScript) : TfsRTTIModule(AScript)
    {
        declareFunctions(AScript);
        declareClasses(AScript);
    }

private:
    // Registers the free routines with one shared callback. They are told apart by name in
    // callFunction, where "SynFtpGetFile" arrives as "SYNFTPGETFILE" and may lead to a C++ routine
    // of another name, here FtpGetFile.
    void declareFunctions(TfsScript* s)
    {
        const QString category = QStringLiteral("Synapse(Kimbra)");
        const TfsCallMethodEvent call = Method(&TCallMethodSynapse::CallMethod);
        // One row per routine. The parameter order in the declaration is what fixes the argument
        // indexes in callFunction; the description is display text and takes no part in the
        // dispatch.
        const struct
        {
            const char* declaration;
            const char* description;
        } functions[] = {
            {"function SynHttpPostFileForm(const URL, FieldName, FileName: string;  const Data: TStream; const "
             "FormFields:TStrings; const ResultData:  TStrings): Boolean ",
             "Передать файл по HTTP-протоколу."},
            {"function SynFtpGetFile(const IP, Port, FileName, LocalFile, User, Pass: string): Boolean",
             "Получить файл по FTP-протоколу."},
            {"function SynFtpPutFile(const IP, Port, FileName, LocalFile,  User, Pass: string): Boolean",
             "Отправить файл по FTP-протоколу."},
            {"function SynFtpInterServerTransfer(  const FromIP, FromPort, FromFile, FromUser, FromPass: string; "
             "const ToIP, ToPort, ToFile, ToUser, ToPass: string): Boolean",
             "Initiate transfer of file between two FTP servers."},
            {"function SynHttpGetText(const URL: string; const Response: TStrings): Boolean",
             "sends the GET method for URL document to an HTTP server"},
            {"function SynHttpGetBinary(const URL: string; const Response: TStream): Boolean",
             "sends the GET method for URL document to an HTTP server"},
            {"function SynHttpPostBinary(const URL: string; const Data: TStream): Boolean",
             "sends the SEND method for a URL document to an HTTP server."},
            {"function SynHttpPostURL(const URL, URLData: string; const Data: TStream): Boolean",
             "sends the POST method for a URL document to an HTTP server."},
            {"function SynHttpPostFile(const URL, FieldName, FileName: string; const Data: TStream; const "
             "ResultData: TStrings): Boolean",
             "sends the POST method for a URL document to an HTTP server"},
            {"function SynFtpGetFileList(const IP, Port, User, Pass: string; const Directory :string; ResultList "
             ":TStringList): boolean",
             "Get file list from FTP"},
            {"function SynFtpDeleteFile(const IP, Port, FileName,  User, Pass: string): Boolean", ""},
            {"function SynFtpGetFileDateTime(const IP, Port, FileName,  User, Pass: string): tdatetime",
             "Get file time from FTP"},
            {"function SynFtpFileSize(const IP, Port, FileName,  User, Pass: string): int64", "Get file size from FTP"},
        };
        // The descriptions contain Cyrillic text and so must be decoded as UTF-8; read as Latin-1
        // they would turn into wrong letters. The declarations are plain ASCII, for which Latin-1
        // gives the same result.
        for (const auto& f : functions)
            s->AddMethod(QString::fromLatin1(f.declaration), call, category, QString::fromUtf8(f.description));
    }

    // Registers the classes with bases ahead of the classes that name them: TSynaClient, then
    // THTTPSend, then TkmHTTPSend. Base classes are given by name, so keep a new class below its
    // base. A property registered with nullptr as its last argument has no setter and is read-only
    // for the script.
    void declareClasses(TfsScript* s)
    {
        const TfsCallMethodEvent call = Method(&TCallMethodSynapse::CallMethod);
        const TfsGetValueEvent get = Getter(&TCallMethodSynapse::GetProp);
        const TfsSetValueEvent set = Setter(&TCallMethodSynapse::SetProp);

        // There is no constructor here: scripts meet these records as the objects of the list that
        // SynFtpGetFileList fills, and fileList creates them. All the properties are read-only and
        // are answered by the first block of GetProp.
        TfsClassVariable* rec =
            s->AddClass(QStringLiteral("TFTPListRec"), QStringLiteral("TObject"), &TFTPListRecObject::staticMetaObject);
        // The first element has to spell out std::pair, since the element type of the list is
        // deduced from it; the other braces then convert to that type.
        for (const auto& [name, type] : {std::pair{"Filename", "string"}, {"Directory", "boolean"},
                                         {"Readable", "boolean"}, {"FileSize", "int64"}, {"FileTime", "TDateTime"},
                                         {"OriginalLine", "string"}, {"Mask", "string"}, {"Permission", "string"}})
            rec->AddProperty(QString::fromLatin1(name), QString::fromLatin1(type), get, nullptr);

        // The socket classes give scripts type names to refer to. None gets a constructor here,
        // and create has no branch for them.
        s->AddClass(QStringLiteral("TBlockSocket"), QStringLiteral("TObject"), &TBlockSocketObject::staticMetaObject);
        s->AddClass(QStringLiteral("TCustomSSL"), QStringLiteral("TObject"));
        s->AddClass(QStringLiteral("TSocksBlockSocket"), QStringLiteral("TBlockSocket"));
        // Read-only, and GetProp answers it with a nil object, so a script that reads SSL must be
        // ready for nil.
        s->AddClass(QStringLiteral("TTCPBlockSocket"), QStringLiteral("TSocksBlockSocket"))
            ->AddProperty(QStringLiteral("SSL"), QStringLiteral("TCustomSSL"), get, nullptr);

        // The connection settings are declared once on the base class. Reads and writes of them on
        // an HTTP or FTP client fall through the blocks of the derived classes to the
        // TSynaClientObject block at the end of GetProp and SetProp.
        TfsClassVariable* client = s->AddClass(QStringLiteral("TSynaClient"), QStringLiteral("TObject"),
                                               &TSynaClientObject::staticMetaObject);
        client->AddConstructor(QStringLiteral("constructor Create"), call);
        for (const char* name : {"TargetHost", "TargetPort", "UserName", "Password"})
            client->AddProperty(QString::fromLatin1(name), QStringLiteral("string"), get, set);
        client->AddProperty(QStringLiteral("Timeout"), QStringLiteral("integer"), get, set);

        // The script class is tied to the Qt meta-object of THTTPSendObject, the class that create
        // instantiates and that CallMethod and the property handlers look for with qobject_cast.
        TfsClassVariable* http = s->AddClass(QStringLiteral("THTTPSend"), QStringLiteral("TSynaClient"),
                                             &THTTPSendObject::staticMetaObject);
        for (const char* declaration :
             {"constructor Create", "procedure Clear", "procedure DecodeStatus(const Value: string)",
              "function HTTPMethod(const Method, URL: string): Boolean", "procedure Abort"})
            addMember(http, declaration, call);
        // Without a setter the script cannot swap the list, but it can edit the lines of the list
        // it gets. Those edits reach the client when callHttp copies them over at the start of
        // HTTPMethod.
        http->AddProperty(QStringLiteral("Headers"), QStringLiteral("TStrings"), get, nullptr);
        http->AddProperty(QStringLiteral("Document"), QStringLiteral("TStream"), get, nullptr);
        http->AddProperty(QStringLiteral("MimeType"), QStringLiteral("string"), get, set);
        http->AddProperty(QStringLiteral("Protocol"), QStringLiteral("string"), get, set);
        http->AddProperty(QStringLiteral("ResultCode"), QStringLiteral("integer"), get, nullptr);
        http->AddProperty(QStringLiteral("ResultString"), QStringLiteral("string"), get, nullptr);

        // HTTPMethod is declared again although THTTPSend has it, because this class runs it
        // through callKm, which also hands over the result stream and strings. Clear, DecodeStatus
        // and Abort are not repeated; callHttp has the branches for them.
        TfsClassVariable* km = s->AddClass(QStringLiteral("TkmHTTPSend"), QStringLiteral("THTTPSend"),
                                           &TkmHTTPSendObject::staticMetaObject);
        for (const char* declaration :
             {"constructor Create", "function HTTPMethod(const Method, URL: string): Boolean",
              "function HeaderContentLength :int64", "function HeaderLastModified :tdatetime",
              "function HeaderValue(const Param :string = '') :string"})
            addMember(km, declaration, call);
        km->AddProperty(QStringLiteral("WaitFormText"), QStringLiteral("string"), get, set);
        km->AddProperty(QStringLiteral("ResultFileName"), QStringLiteral("string"), get, set);
        // ResultStream and ResultStrings are objects the script supplies. SetProp keeps them on
        // the script-side object, and callKm lends them to the client for the length of one
        // HTTPMethod call.
        km->AddProperty(QStringLiteral("ResultStream"), QStringLiteral("TStream"), get, set);
        km->AddProperty(QStringLiteral("ResultStrings"), QStringLiteral("TStrings"), get, set);
        for (const char* name : {"ShowWaitForm", "UseContentSize", "ShowSpeed", "CanRedirect"})
            km->AddProperty(QString::fromLatin1(name), QStringLiteral("boolean"), get, set);
        km->AddProperty(QStringLiteral("MethodResult"), QStringLiteral("boolean"), get, nullptr);
        km->AddProperty(QStringLiteral("MethodResultText"), QStringLiteral("string"), get, nullptr);
        km->AddProperty(QStringLiteral("StoppedByUser"), QStringLiteral("boolean"), get, nullptr);

        // Besides the ready-made operations, the script gets the parts for a dialogue of its own:
        // FTPCommand, ParseRemote, DataRead and DataWrite. Their branches are in callFtp.
        TfsClassVariable* ftp = s->AddClass(QStringLiteral("TFTPSend"), QStringLiteral("TSynaClient"),
                                            &TFTPSendObject::staticMetaObject);
        for (const char* declaration : {"constructor Create", "function ReadResult: Integer",
                                        "procedure ParseRemote(Value: string)",
                                        "procedure ParseRemoteEPSV(Value: string)",
                                        "function FTPCommand(const Value: string): integer", "function Login: Boolean",
                                        "function Logout: Boolean", "procedure Abort", "procedure TelnetAbort",
                                        "function List(Directory: string; NameList: Boolean): Boolean",
                                        "function RetrieveFile(const FileName: string; Restore: Boolean): Boolean",
                                        "function StoreFile(const FileName: string; Restore: Boolean): Boolean",
                                        "function StoreUniqueFile: Boolean",
                                        "function AppendFile(const FileName: string): Boolean",
                                        "function RenameFile(const OldName, NewName: string): Boolean",
                                        "function DeleteFile(const FileName: string): Boolean",
                                        "function FileSize(const FileName: string): int64", "function NoOp: Boolean",
                                        "function ChangeWorkingDir(const Directory: string): Boolean",
                                        "function ChangeToParentDir: Boolean", "function ChangeToRootDir: Boolean",
                                        "function DeleteDir(const Directory: string): Boolean",
                                        "function CreateDir(const Directory: string): Boolean",
                                        "function GetCurrentDir: String",
                                        "function DataRead(const DestStream: TStream): Boolean",
                                        "function DataWrite(const SourceStream: TStream): Boolean"})
            addMember(ftp, declaration, call);
        // The script cannot set these: ResultString comes from the last reply, and DataIP and
        // DataPort from the last ParseRemote or ParseRemoteEPSV.
        for (const char* name : {"ResultString", "DataIP", "DataPort"})
            ftp->AddProperty(QString::fromLatin1(name), QStringLiteral("string"), get, nullptr);
        ftp->AddProperty(QStringLiteral("ResultCode"), QStringLiteral("integer"), get, nullptr);
        ftp->AddProperty(QStringLiteral("DataStream"), QStringLiteral("TStream"), get, nullptr);
        ftp->AddProperty(QStringLiteral("DirectFileName"), QStringLiteral("string"), get, set);
        for (const char* name : {"DirectFile", "BinaryMode", "PassiveMode"})
            ftp->AddProperty(QString::fromLatin1(name), QStringLiteral("boolean"), get, set);
    }

    // Lets a class list its constructor and methods in one table. The test is case-sensitive, so a
    // declaration beginning "Constructor" would be registered as an ordinary method; keep the word
    // in lower case.
    static void addMember(TfsClassVariable* Class, const char* Declaration, const TfsCallMethodEvent& Call)
    {
        const QString declaration = QString::fromLatin1(Declaration);
        if (declaration.startsWith(u"constructor"))
            Class->AddConstructor(declaration, Call);
        else
            Class->AddMethod(declaration, Call);
    }

    // Entry point for the routines, constructors and methods registered above. It picks the
    // handler from ClassType and the real class of Instance, and the handler then compares
    // MethodName, which is expected in upper case. A name with no branch ends in
    // RaiseScriptMethodNotFound.
    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params)
    {
        // A free routine comes without a class. This test has to stay first, as the lines below
        // read ClassType->Name.
        if (!ClassType)
            return callFunction(MethodName, Params);
        // Construction is decided by ClassType alone, so it is handled before Instance is looked
        // at.
        if (MethodName == u"CREATE")
            return create(ClassType);
        // Both conditions matter. callKm does not know CLEAR, DECODESTATUS or ABORT, so a call on
        // a TkmHTTPSend object that comes with another ClassType must pass on to callHttp. This
        // test has to precede the THTTPSendObject one, or HTTPMETHOD would skip the handling of
        // the result stream and strings.
        if (auto* km = qobject_cast<TkmHTTPSendObject*>(Instance); km && ClassType->Name == u"TkmHTTPSend")
            return callKm(*km, ClassType, MethodName, Params);
        if (auto* http = qobject_cast<THTTPSendObject*>(Instance))
            return callHttp(*http, ClassType, MethodName, Params);
        if (auto* ftp = qobject_cast<TFTPSendObject*>(Instance))
            return callFtp(ftp->Ftp, ClassType, MethodName, Params);
        RaiseScriptMethodNotFound(this, ClassType, MethodName);
    }

    // Makes the script-side object for a class. Class names are compared in their declared
    // spelling ("TFTPSend"), unlike method names, which are compared in upper case. The object is
    // created without a parent and handed out as a plain pointer, so nothing in this module
    // deletes it. A class without a branch cannot be created from a script.
    QVariant create(TfsClassVariable* ClassType)
    {
        const QString& name = ClassType->Name;
        if (name == u"TkmHTTPSend")
            return objectValue(new TkmHTTPSendObject);
        if (name == u"THTTPSend")
            return objectValue(new THTTPSendObject);
        if (name == u"TFTPSend")
            return objectValue(new TFTPSendObject);
        if (name == u"TSynaClient")
            return objectValue(new TSynaClientObject);
        RaiseScriptMethodNotFound(this, ClassType, QStringLiteral("CREATE"));
    }

    // Unpacks the arguments by position and wraps the result in a variant. Any change to a
    // declaration in declareFunctions must be mirrored in the indexes here.
    QVariant callFunction(const QString& Name, TfsMethodParams& P)
    {
        // Both lists are TStrings and easy to swap: argument 4 holds the form fields that are
        // sent, argument 5 receives the answer.
        if (Name == u"SYNHTTPPOSTFILEFORM")
            return SynHttpPostFileForm(textArg(P, 0), textArg(P, 1), textArg(P, 2), streamArg(P, 3), listArg(P, 4),
                                       listArg(P, 5));
        if (Name == u"SYNFTPGETFILE")
            return FtpGetFile(textArg(P, 0), textArg(P, 1), textArg(P, 2), textArg(P, 3), textArg(P, 4), textArg(P, 5));
        if (Name == u"SYNFTPPUTFILE")
            return FtpPutFile(textArg(P, 0), textArg(P, 1), textArg(P, 2), textArg(P, 3), textArg(P, 4), textArg(P, 5));
        // Ten texts in two groups of five: 0 to 4 are address, port, file, user and password of
        // the source, 5 to 9 the same for the destination. The declaration separates the groups
        // with a semicolon, but the numbering runs on.
        if (Name == u"SYNFTPINTERSERVERTRANSFER")
            return FtpInterServerTransfer(textArg(P, 0), textArg(P, 1), textArg(P, 2), textArg(P, 3), textArg(P, 4), textArg(P, 5),
                                          textArg(P, 6), textArg(P, 7), textArg(P, 8), textArg(P, 9));
        if (Name == u"SYNHTTPGETTEXT")
            return HttpGetText(textArg(P, 0), listArg(P, 1));
        if (Name == u"SYNHTTPGETBINARY")
            return HttpGetBinary(textArg(P, 0), streamArg(P, 1));
        if (Name == u"SYNHTTPPOSTBINARY")
            return HttpPostBinary(textArg(P, 0), streamArg(P, 1));
        if (Name == u"SYNHTTPPOSTURL")
            return HttpPostURL(textArg(P, 0), textArg(P, 1), streamArg(P, 2));
        if (Name == u"SYNHTTPPOSTFILE")
            return HttpPostFile(textArg(P, 0), textArg(P, 1), textArg(P, 2), streamArg(P, 3), listArg(P, 4));
        // Handled apart because the C++ routine leaves plain TFTPListRec values in the list, which
        // have to be turned into objects before the script can read their properties.
        if (Name == u"SYNFTPGETFILELIST")
            return fileList(P);
        if (Name == u"SYNFTPDELETEFILE")
            return SynFtpDeleteFile(textArg(P, 0), textArg(P, 1), textArg(P, 2), textArg(P, 3), textArg(P, 4));
        if (Name == u"SYNFTPGETFILEDATETIME")
            return SynFtpGetFileDateTime(textArg(P, 0), textArg(P, 1), textArg(P, 2), textArg(P, 3), textArg(P, 4));
        if (Name == u"SYNFTPFILESIZE")
            return SynFtpFileSize(textArg(P, 0), textArg(P, 1), textArg(P, 2), textArg(P, 3), textArg(P, 4));
        // There is no class to report for a free routine, hence the nullptr.
        RaiseScriptMethodNotFound(this, nullptr, Name);
    }

    // The entries become objects of the script list, which owns them until it is freed or listed
    // into again.
    QVariant fileList(TfsMethodParams& P)
    {
        // Taken as TfsStringList, not through listArg: its inner List goes to the FTP routine,
        // while the object itself becomes the parent of the records made below.
        auto* list = fs::paramOptional<TfsStringList>(P, 5);
        const bool ok = SynFtpGetFileList(textArg(P, 0), textArg(P, 1), textArg(P, 2), textArg(P, 3), textArg(P, 4),
                                          list ? &list->List : nullptr);
        // With a nil list nothing was fetched and there is nothing to convert; ok is false here.
        if (!list)
            return ok;
        // Frees the records of the previous listing. It must run before the loop, which adds new
        // records under the same parent: afterwards it would delete those as well. After a listing
        // of three files, a second one that finds two deletes three objects and creates two. A
        // script must not go on using a record it kept from the earlier listing. Other children of
        // the list are left alone.
        qDeleteAll(list->findChildren<TFTPListRecObject*>(Qt::FindDirectChildrenOnly));
        // Runs whatever ok says, so the lines present after a failed listing are treated the same
        // way.
        for (int i = 0; i < list->List.Count(); ++i) {
            const QVariant entry = list->List.Objects(i);
            // Replaces the record value in the object slot by an object built from it, with the
            // list as parent. The text of the line stays as it is, and a slot holding something
            // else is skipped.
            if (entry.canConvert<TFTPListRec>())
                list->List.SetObjects(i, objectValue(new TFTPListRecObject(entry.value<TFTPListRec>(), list)));
        }
        return ok;
    }

    // The headers exist twice, as the script's list in O.Headers and as the string list of the
    // client. Branches that change or use headers have to keep the two in step.
    QVariant callHttp(THTTPSendObject& O, TfsClassVariable* ClassType, const QString& Name, TfsMethodParams& P)
    {
        THTTPSend& http = O.Http();
        // Clearing the client alone would leave the old lines in the script's list, and the next
        // HTTPMETHOD would copy them back into the request.
        if (Name == u"CLEAR") {
            http.Clear();
            O.Headers->List.Clear();
            return QVariant();
        }
        if (Name == u"DECODESTATUS") {
            http.DecodeStatus(textArg(P, 0));
            return QVariant();
        }
        // Copy in, call, copy back. Without the first step the lines the script added would not
        // reach the request; without the last it would go on seeing its own lines instead of what
        // the call left in the client. The copy back is made for a failed call too.
        if (Name == u"HTTPMETHOD") {
            http.Headers = O.Headers->List.toStringList();
            const bool ok = http.HTTPMethod(textArg(P, 0), textArg(P, 1));
            O.Headers->List = TStringList(http.Headers);
            return ok;
        }
        if (Name == u"ABORT") {
            http.Abort();
            return QVariant();
        }
        RaiseScriptMethodNotFound(this, ClassType, Name);
    }

    // Covers just the methods declared on TkmHTTPSend itself; the others are found in callHttp.
    QVariant callKm(TkmHTTPSendObject& O, TfsClassVariable* ClassType, const QString& Name, TfsMethodParams& P)
    {
        TkmHTTPSend& km = O.Km();
        if (Name == u"HTTPMETHOD") {
            // The script-side object keeps the stream as a QObject, so it is narrowed to a
            // QIODevice anew for each call. An unset stream is passed in as a null object.
            km.ResultStream = fs::valueAs<QIODevice>(QVariant::fromValue<QObject*>(O.ResultStream.data()));
            // The client wants the inner TStringList, so the address of List is lent, or null when
            // the script set no list.
            km.ResultStrings = O.ResultStrings ? &O.ResultStrings->List : nullptr;
            const bool ok = km.HTTPMethod(textArg(P, 0), textArg(P, 1));
            // The client gives up both pointers after the call, as the script may free or replace
            // its objects before the next one.
            km.ResultStream = nullptr;
            km.ResultStrings = nullptr;
            // As in callHttp, the script's list is refreshed from the client whether or not the
            // call succeeded.
            O.Headers->List = TStringList(km.Headers);
            return ok;
        }
        if (Name == u"HEADERCONTENTLENGTH")
            return km.HeaderContentLength();
        if (Name == u"HEADERLASTMODIFIED")
            return km.HeaderLastModified();
        if (Name == u"HEADERVALUE")
            return km.HeaderValue(textArg(P, 0));
        RaiseScriptMethodNotFound(this, ClassType, Name);
    }

    // Works directly on the TFTPSend inside the script object. No state has to be copied before or
    // after a call, since the property handlers read and write the same fields.
    QVariant callFtp(TFTPSend& F, TfsClassVariable* ClassType, const QString& Name, TfsMethodParams& P)
    {
        // Returns the stored code of the last reply and does not wait for a new one; the
        // ResultCode property reads the same field.
        if (Name == u"READRESULT")
            return F.ReadResult();
        // Gives the script nothing back directly: the parsed address is read from DataIP and
        // DataPort. In a 227 reply the last two numbers are the high and low byte of the port, so
        // an ending ",4,1)" means 4 * 256 + 1 = 1025.
        if (Name == u"PARSEREMOTE") {
            F.ParseRemote(textArg(P, 0));
            return QVariant();
        }
        if (Name == u"PARSEREMOTEEPSV") {
            F.ParseRemoteEPSV(textArg(P, 0));
            return QVariant();
        }
        // Steps of a script-driven download: FTPCommand("PASV"), ParseRemote on the reply,
        // FTPCommand("RETR name"), then DataRead. The last step depends on the transfer that the
        // RETR began, so the order cannot be changed.
        if (Name == u"FTPCOMMAND")
            return F.FTPCommand(textArg(P, 0));
        if (Name == u"LOGIN")
            return F.Login();
        if (Name == u"LOGOUT")
            return F.Logout();
        // Both names stop the transfer in the same way, as TelnetAbort does nothing but call
        // Abort.
        if (Name == u"ABORT" || Name == u"TELNETABORT") {
            F.Abort();
            return QVariant();
        }
        if (Name == u"LIST")
            return F.List(textArg(P, 0), AsBoolean(P.Value(1)));
        if (Name == u"RETRIEVEFILE")
            return F.RetrieveFile(textArg(P, 0), AsBoolean(P.Value(1)));
        if (Name == u"STOREFILE")
            return F.StoreFile(textArg(P, 0), AsBoolean(P.Value(1)));
        if (Name == u"STOREUNIQUEFILE")
            return F.StoreUniqueFile();
        if (Name == u"APPENDFILE")
            return F.AppendFile(textArg(P, 0));
        if (Name == u"RENAMEFILE")
            return F.RenameFile(textArg(P, 0), textArg(P, 1));
        if (Name == u"DELETEFILE")
            return F.DeleteFile(textArg(P, 0));
        if (Name == u"FILESIZE")
            return F.FileSize(textArg(P, 0));
        if (Name == u"NOOP")
            return F.NoOp();
        if (Name == u"CHANGEWORKINGDIR")
            return F.ChangeWorkingDir(textArg(P, 0));
        if (Name == u"CHANGETOPARENTDIR")
            return F.ChangeToParentDir();
        if (Name == u"CHANGETOROOTDIR")
            return F.ChangeToRootDir();
        if (Name == u"DELETEDIR")
            return F.DeleteDir(textArg(P, 0));
        if (Name == u"CREATEDIR")
            return F.CreateDir(textArg(P, 0));
        // Answers from the directory remembered in the client, without asking the server.
        if (Name == u"GETCURRENTDIR")
            return F.GetCurrentDir();
        if (Name == u"DATAREAD")
            return F.DataRead(streamArg(P, 0));
        if (Name == u"DATAWRITE")
            return F.DataWrite(streamArg(P, 0));
        RaiseScriptMethodNotFound(this, ClassType, Name);
    }

    // Looks the name up from the most specific class to the most general. A block that does not
    // know the name lets control run on to the next: TargetHost on a TkmHTTPSend matches nothing
    // among its own names or those of THTTPSend and is answered by the TSynaClientObject block. A
    // name found nowhere ends in RaiseScriptPropertyNotFound.
    QVariant GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& Name)
    {
        if (auto* rec = qobject_cast<TFTPListRecObject*>(Instance)) {
            const TFTPListRec& r = rec->Rec;
            if (Name == u"FILENAME")
                return r.FileName;
            if (Name == u"DIRECTORY")
                return r.Directory;
            if (Name == u"READABLE")
                return r.Readable;
            if (Name == u"FILESIZE")
                return r.FileSize;
            if (Name == u"FILETIME")
                return r.FileTime;
            if (Name == u"ORIGINALLINE")
                return r.OriginalLine;
            if (Name == u"MASK")
                return r.Mask;
            if (Name == u"PERMISSION")
                return r.Permission;
        }
        // No SSL object is kept for a socket, so the value is a null object.
        if (Name == u"SSL" && qobject_cast<TBlockSocketObject*>(Instance))
            return objectValue(nullptr);
        if (auto* km = qobject_cast<TkmHTTPSendObject*>(Instance)) {
            const TkmHTTPSend& k = km->Km();
            if (Name == u"WAITFORMTEXT")
                return k.WaitFormText();
            if (Name == u"RESULTFILENAME")
                return k.ResultFileName;
            // Hands back the very object the script assigned, kept as a QObject for this purpose;
            // the client's own pointer is null between calls.
            if (Name == u"RESULTSTREAM")
                return objectValue(km->ResultStream.data());
            if (Name == u"RESULTSTRINGS")
                return objectValue(km->ResultStrings.data());
            if (Name == u"SHOWWAITFORM")
                return k.ShowWaitForm;
            if (Name == u"USECONTENTSIZE")
                return k.UseContentSize;
            if (Name == u"SHOWSPEED")
                return k.ShowSpeed;
            if (Name == u"CANREDIRECT")
                return k.CanRedirect;
            if (Name == u"METHODRESULT")
                return k.MethodResult();
            if (Name == u"METHODRESULTTEXT")
                return k.MethodResultText();
            if (Name == u"STOPPEDBYUSER")
                return k.StoppedByUser();
        }
        if (auto* http = qobject_cast<THTTPSendObject*>(Instance)) {
            THTTPSend& h = http->Http();
            // This is the script's copy of the headers, not the client's; callHttp and callKm
            // bring it up to date after a request.
            if (Name == u"HEADERS")
                return objectValue(http->Headers);
            if (Name == u"DOCUMENT")
                return objectValue(http->DocumentStream());
            if (Name == u"MIMETYPE")
                return h.MimeType;
            if (Name == u"PROTOCOL")
                return h.Protocol;
            if (Name == u"RESULTCODE")
                return h.ResultCode;
            if (Name == u"RESULTSTRING")
                return h.ResultString;
        }
        if (auto* ftp = qobject_cast<TFTPSendObject*>(Instance)) {
            TFTPSend& f = ftp->Ftp;
            if (Name == u"RESULTCODE")
                return f.ResultCode;
            if (Name == u"RESULTSTRING")
                return f.ResultString;
            if (Name == u"DATAIP")
                return f.DataIP;
            if (Name == u"DATAPORT")
                return f.DataPort;
            // Comes from the script object rather than from the client, because the script needs a
            // QObject to hold.
            if (Name == u"DATASTREAM")
                return objectValue(ftp->DataStream());
            if (Name == u"DIRECTFILENAME")
                return f.DirectFileName;
            if (Name == u"DIRECTFILE")
                return f.DirectFile;
            if (Name == u"BINARYMODE")
                return f.BinaryMode;
            if (Name == u"PASSIVEMODE")
                return f.PassiveMode;
        }
        // Has to come after the blocks of the derived classes so that their own names are tried
        // first; it serves the settings that all clients share.
        if (auto* client = qobject_cast<TSynaClientObject*>(Instance)) {
            const TSynaClient& c = client->Client();
            if (Name == u"TARGETHOST")
                return c.TargetHost;
            if (Name == u"TARGETPORT")
                return c.TargetPort;
            if (Name == u"USERNAME")
                return c.UserName;
            if (Name == u"PASSWORD")
                return c.Password;
            if (Name == u"TIMEOUT")
                return c.Timeout;
        }
        RaiseScriptPropertyNotFound(this, ClassType, Name);
    }

    // Follows the order of GetProp. Each accepted name returns at once, so reaching the end means
    // that no class of the object has a writable property of that name; a read-only one such as
    // ResultCode would end there as well.
    void SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& Name, const QVariant& Value)
    {
        if (auto* km = qobject_cast<TkmHTTPSendObject*>(Instance)) {
            TkmHTTPSend& k = km->Km();
            if (Name == u"WAITFORMTEXT")
                return k.SetWaitFormText(AsString(Value));
            if (Name == u"RESULTFILENAME") {
                k.ResultFileName = AsString(Value);
                return;
            }
            // The check stands before the assignment, so that a value it refuses by raising leaves
            // the earlier stream in place.
            if (Name == u"RESULTSTREAM") {
                // The script's object is kept (the property gives it back); what it is checked now.
                fs::valueAs<QIODevice>(Value);
                // Kept as a QObject, not as the device, so that GetProp returns the same object;
                // callKm takes the device from it when a request starts.
                km->ResultStream = fs::valueAs<QObject>(Value);
                return;
            }
            // Keeps the whole list object; callKm later lends its inner List to the client.
            if (Name == u"RESULTSTRINGS") {
                km->ResultStrings = fs::valueAs<TfsStringList>(Value);
                return;
            }
            // Picks the address of the matching flag, so that one assignment serves all four. For
            // "CANREDIRECT" the first three comparisons fail and the fourth gives &k.CanRedirect.
            // For "MIMETYPE" the result is null, and the name goes on to the THTTPSendObject
            // block.
            bool* flag = Name == u"SHOWWAITFORM"     ? &k.ShowWaitForm
                         : Name == u"USECONTENTSIZE" ? &k.UseContentSize
                         : Name == u"SHOWSPEED"      ? &k.ShowSpeed
                         : Name == u"CANREDIRECT"    ? &k.CanRedirect
                                                     : nullptr;
            if (flag) {
                *flag = AsBoolean(Value);
                return;
            }
        }
        if (auto* http = qobject_cast<THTTPSendObject*>(Instance)) {
            if (Name == u"MIMETYPE") {
                http->Http().MimeType = AsString(Value);
                return;
            }
            if (Name == u"PROTOCOL") {
                http->Http().Protocol = AsString(Value);
                return;
            }
        }
        if (auto* ftp = qobject_cast<TFTPSendObject*>(Instance)) {
            TFTPSend& f = ftp->Ftp;
            if (Name == u"DIRECTFILENAME") {
                f.DirectFileName = AsString(Value);
                return;
            }
            // Same selection by address as for the TkmHTTPSend flags; a null result sends names
            // such as "USERNAME" on to the block of the base client.
            bool* flag = Name == u"DIRECTFILE"    ? &f.DirectFile
                         : Name == u"BINARYMODE"  ? &f.BinaryMode
                         : Name == u"PASSIVEMODE" ? &f.PassiveMode
                                                  : nullptr;
            if (flag) {
                *flag = AsBoolean(Value);
                return;
            }
        }
        if (auto* client = qobject_cast<TSynaClientObject*>(Instance)) {
            TSynaClient& c = client->Client();
            // TargetPort is among the texts because the client keeps the port as a string; Timeout
            // is the one integer and is handled separately below.
            QString* field = Name == u"TARGETHOST"   ? &c.TargetHost
                             : Name == u"TARGETPORT" ? &c.TargetPort
                             : Name == u"USERNAME"   ? &c.UserName
                             : Name == u"PASSWORD"   ? &c.Password
                                                     : nullptr;
            if (field) {
                *field = AsString(Value);
                return;
            }
            if (Name == u"TIMEOUT") {
                c.Timeout = AsInteger(Value);
                return;
            }
        }
        RaiseScriptPropertyNotFound(this, ClassType, Name);
    }
};

} // namespace

// The class is local to this source file, so modules are made through this function. The caller
// receives a plain pointer to a module that has already registered itself with Script.
TfsRTTIModule* CreateSynapseScriptModule(TfsScript* Script) { return new TCallMethodSynapse(Script); }
