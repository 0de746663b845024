// The token cache of the process and the sign-in by signed code.
#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"

#include "core/SysUtils.h"
#include "core/kmStringUtilsConv.h"
#include "datamodule/DBMainUnit.h"
#include "mdlp/MDLPJsonWriter.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/LogFileUnit.h"
#include "services/kmCertificateEngineUnit.h"
#include "services/kmFiles.h"
#include "services/kmStringCrypt.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSaveFile>
#include <memory>

namespace TMDLPUtils {

namespace {

// Guards the cache: its creation, every search and change.
QRecursiveMutex tokensLock;
// Null until tokens() first needs it and again after FreeMDLPTokensDataSet. It holds one row per
// organization, keyed by ID.
std::unique_ptr<TClientDataSet> tokensData;

// Serializes the cache to memory first, so a failure there leaves the file untouched. The caller
// holds tokensLock and has made sure the dataset is active.
void saveTokens()
{
    // Tokens are credentials: the file is the owner's alone from its first byte.
    QBuffer packet;
    packet.open(QIODevice::WriteOnly);
    tokensData->SaveToStream(packet);
    const QString name = MDLPTokensFileName();
    QDir().mkpath(QFileInfo(name).absolutePath());
    // QSaveFile writes to a temporary file and replaces the real one on commit(), so an
    // interrupted save keeps the previous cache.
    QSaveFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(packet.data());
    f.commit();
}

// The cache, created and loaded on first use; the caller holds tokensLock.
TClientDataSet& tokens()
{
    // The returned reference is good only while the caller keeps tokensLock, because
    // FreeMDLPTokensDataSet destroys the dataset under the same lock.
    if (!tokensData) {
        tokensData = std::make_unique<TClientDataSet>();
        const QString name = MDLPTokensFileName();
        if (QFile::exists(name)) {
            try {
                tokensData->LoadFromFile(name);
            } catch (...) {
                // A cache that cannot be read is only lost: the next request signs in again.
                LogCurrentException(QStringLiteral("MDLPTokens"));
                // Closing makes Active() false, which sends a failed load into the branch below
                // that builds an empty cache.
                tokensData->Close();
            }
        }
        // Reached both when there is no file and when loading failed. Fields and definitions are
        // cleared first so that leftovers of a partial load cannot mix with the new columns.
        if (!tokensData->Active()) {
            tokensData->ClearFields();
            tokensData->FieldDefs().Clear();
            tokensData->FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
            tokensData->FieldDefs().Add(QStringLiteral("TOKEN"), ftString, 40);
            tokensData->FieldDefs().Add(QStringLiteral("INTERVAL"), ftInteger);
            tokensData->FieldDefs().Add(QStringLiteral("STARTDT"), ftDateTime);
            tokensData->CreateDataSet();
        }
        tokensData->SetLogChanges(false);
        // Qt runs post routines when the application object is destroyed, and that is when the
        // cache reaches the disk. The routine is registered once per creation, and
        // FreeMDLPTokensDataSet removes it again.
        qAddPostRoutine(&FreeMDLPTokensDataSet);
    }
    return *tokensData;
}

// Ok is false for malformed JSON and also for valid JSON that is not an object, such as an array.
// The returned object is then empty, so callers check Ok before looking for members.
QJsonObject answerObject(const QString& Answer, bool& Ok)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Answer.toUtf8(), &error);
    Ok = error.error == QJsonParseError::NoError && doc.isObject();
    return doc.object();
}

// Accepts a member sent either as a string or as a number: 30 and "30" both give the text 30. A
// missing member or another type gives an empty string.
QString memberText(const QJsonObject& O, const QString& Name)
{
    const QJsonValue v = O.value(Name);
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return v.toString();
}

} // namespace

QString MDLPTokensFileName()
{
    return GetUserAppDataFolder() + QStringLiteral("MDLPTokens.cds");
}

// Saves the cache and drops it, at exit or on an explicit call. The dataset is released even if
// saving failed, and a later tokens() call would build it anew from the file.
void FreeMDLPTokensDataSet()
{
    const QMutexLocker locker(&tokensLock);
    if (!tokensData)
        return;
    try {
        if (tokensData->Active())
            saveTokens();
    } catch (...) {
        // A cache that cannot be saved is only lost: the next start signs in again.
        LogCurrentException(QStringLiteral("MDLPTokens"));
    }
    tokensData.reset();
    qRemovePostRoutine(&FreeMDLPTokensDataSet);
}

// Returns the cached token or an empty string; it does not sign in. An empty result tells
// queryData to call CreateToken.
QString GetCurrentToken(qint64 ID_ORG)
{
    const QMutexLocker locker(&tokensLock);
    TClientDataSet& t = tokens();
    if (!t.Locate(QStringLiteral("ID"), ID_ORG))
        return QString();
    // Whole minutes, rounded down. With STARTDT 10:00:00 and INTERVAL 30, at 10:29:59 the age is
    // 29, and 29 <= 29 still returns the token. At 10:30:00 the age is 30 and the row is deleted.
    const qint64 minutes = t.FieldByName(QStringLiteral("STARTDT"))->AsDateTime().secsTo(Internal::Now()) / 60;
    if (minutes <= t.FieldByName(QStringLiteral("INTERVAL"))->AsInteger() - 1)
        return t.FieldByName(QStringLiteral("TOKEN"))->AsString();
    t.Delete();
    return QString();
}

// Removes the organization's rows whatever token they hold; the loop also covers a cache with
// duplicate IDs.
void DeleteTokenFromDB(qint64 ID_ORG)
{
    const QMutexLocker locker(&tokensLock);
    TClientDataSet& t = tokens();
    while (t.Locate(QStringLiteral("ID"), ID_ORG))
        t.Delete();
}

// Deletes by value, so a refused token takes away only itself. If another thread has meanwhile
// stored a newer token for the organization, that row stays.
void DeleteTokenFromDB(const QString& Token)
{
    if (Token.isEmpty())
        return;
    const QMutexLocker locker(&tokensLock);
    TClientDataSet& t = tokens();
    if (t.Locate(QStringLiteral("TOKEN"), Token))
        t.Delete();
}

// Signs in with two requests: "auth" returns a one-time code, and "token" exchanges the signed
// code for the token. All settings are checked before the first request, so a missing one fails
// without any traffic.
QString CreateToken(qint64 ID_ORG, TMyWait* WaitForm)
{
    const QString id = QString::number(ID_ORG);
    const QString tail = QStringLiteral(" (CreateToken)");
    const std::unique_ptr<TClientDataSet> org =
        Internal::MDLPDM().ReadQuery(QStringLiteral("select * from orgs where id = :id"), QVariantList{ID_ORG});
    if (org->IsEmpty())
        throw EMDLP(QStringLiteral("Контрагент ") + id + QStringLiteral(" не найден в нашей базе") + tail);
    if (org->FieldByName(QStringLiteral("MDLP_SYS_ID"))->IsNull())
        throw EMDLP(QStringLiteral("Контрагент ") + id + QStringLiteral(" не имеет кода SYS_ID в системе MDLP") + tail);
    if (org->FieldByName(QStringLiteral("MDLP_CLIENT_ID"))->IsNull())
        throw EMDLP(QStringLiteral("Идентификатор клиента в учетной системе не указан для данного контрагента: ") + id + tail);
    if (org->FieldByName(QStringLiteral("MDLP_CLIENT_SECRET"))->IsNull())
        throw EMDLP(QStringLiteral("Секретный код клиента в учетной системе не указан для данного контрагента: ") + id
                    + tail);
    const QString thumbPrint = Internal::ThumbPrint(ID_ORG);
    if (thumbPrint.isEmpty())
        throw EMDLP(QStringLiteral("Не указан отпечаток ключа сертификата для данного рабочего места (либо общий для всех "
                                   "рабочих мест в этой базе")
                    + tail);
    // The orgs table keeps the secret encrypted; the plain text is needed just for the request
    // body.
    const QString secret =
        DecryptStr(org->FieldByName(QStringLiteral("MDLP_CLIENT_SECRET"))->AsString(), ProgramPasswordKey());

    const QString authBody = TMDLPJsonWriter()
                                 .Add(QStringLiteral("client_id"), org->FieldByName(QStringLiteral("MDLP_CLIENT_ID"))->AsString())
                                 .Add(QStringLiteral("client_secret"), secret)
                                 .Add(QStringLiteral("user_id"), thumbPrint)
                                 .Add(QStringLiteral("auth_type"), QStringLiteral("SIGNED_CODE"))
                                 .Text();
    // WithoutToken is true here and in the second request. Otherwise queryData would find no token
    // and call CreateToken again, without end. The address is passed in full, so queryData uses it
    // unchanged.
    const QString authAnswer = GetData(ID_ORG, GetApiAddress() + QStringLiteral("auth"), authBody, QString(), WaitForm, 0,
                                       true, false);
    bool ok = false;
    const QJsonObject auth = answerObject(authAnswer, ok);
    if (!ok)
        throw EMDLP(QStringLiteral("Неожиданный ответ от сервера: ") + authAnswer + tail);
    // Tested before the missing code, so that the server's own explanation reaches the user in
    // place of the general message.
    if (auth.contains(QStringLiteral("error_description")))
        throw EMDLP(QStringLiteral("Пришел ответ от сервера с ошибкой: ") + memberText(auth, QStringLiteral("error_description"))
                    + tail);
    if (!auth.contains(QStringLiteral("code")))
        throw EMDLP(QStringLiteral("Неожиданный ответ от сервера: ") + authAnswer + tail);
    const QString code = memberText(auth, QStringLiteral("code"));

    // The code is signed with the certificate whose thumbprint was sent as user_id, so both steps
    // must use the same thumbPrint.
    TCertificateEngine engine(thumbPrint, -1);
    const QString signature = engine.EncryptData(code);

    const QString tokenBody =
        TMDLPJsonWriter().Add(QStringLiteral("code"), code).Add(QStringLiteral("signature"), signature).Text();
    const QString tokenAnswer = GetData(ID_ORG, GetApiAddress() + QStringLiteral("token"), tokenBody, QString(),
                                        WaitForm, 0, true, false);
    const QJsonObject answer = answerObject(tokenAnswer, ok);
    if (!ok)
        throw EMDLP(QStringLiteral("Неожиданный ответ на запрос токена: ") + Internal::MaskMDLPSecrets(tokenAnswer) + tail);
    if (!answer.contains(QStringLiteral("token")))
        throw EMDLP(QStringLiteral("Неожиданный ответ назапрос токена: ") + tokenAnswer + tail);
    const QString token = memberText(answer, QStringLiteral("token"));
    // The life time is in minutes, as GetCurrentToken counts it. A missing member means 30. Text
    // that is not a whole number gives 0, and then the next GetCurrentToken finds 0 <= -1 false
    // and drops the row, so the token serves the current request alone.
    const int lifeTime = answer.contains(QStringLiteral("life_time"))
                           ? StrToIntDef(memberText(answer, QStringLiteral("life_time")).trimmed(), 0)
                           : 30;

    // The lock is taken only after both requests, so other threads can use the cache while this
    // one waits for the server.
    const QMutexLocker locker(&tokensLock);
    TClientDataSet& t = tokens();
    // Reuses the organization's row if there is one, which keeps a single row per ID.
    if (t.Locate(QStringLiteral("ID"), ID_ORG)) {
        t.Edit();
    } else {
        t.Append();
        t.FieldByName(QStringLiteral("ID"))->SetAsLargeInt(ID_ORG);
    }
    t.FieldByName(QStringLiteral("TOKEN"))->SetAsString(token);
    t.FieldByName(QStringLiteral("STARTDT"))->SetAsDateTime(Internal::Now());
    t.FieldByName(QStringLiteral("INTERVAL"))->SetAsInteger(lifeTime);
    t.Post();
    return token;
}

// Without a live cached token there is no session to end and no request is made. If the logout
// request throws, the token stays in the cache.
void CloseToken(qint64 ID_ORG, TMyWait* WaitForm)
{
    const QString token = GetCurrentToken(ID_ORG);
    if (token.isEmpty())
        return;
    // WithoutToken is false, so queryData attaches the cached token itself. The empty body makes
    // this a GET.
    GetData(ID_ORG, QStringLiteral("auth/logout"), QString(), QString(), WaitForm, 0, false, false);
    DeleteTokenFromDB(token);
}

} // namespace TMDLPUtils
