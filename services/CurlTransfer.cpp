/*
 * Drives one libcurl easy handle through repeated transfers. The setters store options on the
 * handle, beginPerform clears what the last run left, libcurl then calls the static callbacks with
 * this object as their data, and endPerform turns the code into a result with masked text. Perform
 * blocks inside libcurl, while PerformWaiting steps the same handle through a multi handle of the
 * thread. The callbacks leave their reason for ending a transfer in m_stoppedByCallback or
 * m_callbackError, which endPerform reads. The CA file setting is shared by all transfers and
 * guarded by a mutex.
 */
#include "services/CurlTransfer.h"

#include "core/Exception.h"
#include "core/kmStringUtilsCodePage.h"

#include <QIODevice>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {

QMutex caFileLock;
QString caFile;

void initCurlOnce()
{
    // A static local is initialised once even when several threads create their first transfer
    // together. The code is kept, so after a failed set-up every later constructor throws too.
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (init != CURLE_OK)
        throw Exception(QStringLiteral("Не удалось подготовить библиотеку передачи данных: ") +
                        QString::fromUtf8(curl_easy_strerror(init)));
}

void freeList(curl_slist* List) { curl_slist_free_all(List); }

} // namespace

TCurlTransfer::TCurlTransfer()
{
    initCurlOnce();
    m_curl = curl_easy_init();
    if (!m_curl)
        throw Exception(QStringLiteral("Не удалось создать сеанс передачи данных"));
    // The system's store as libcurl was built to find it.
    const char* systemCa = nullptr;
    // Asked before beginPerform can set CURLOPT_CAINFO, while the handle still has its built-in
    // default. The copy lets a later run return to that default after another CA file was in use.
    if (curl_easy_getinfo(m_curl, CURLINFO_CAINFO, &systemCa) == CURLE_OK && systemCa)
        m_systemCaFile = QByteArray(systemCa);
    applyDefaults();
    SetTimeouts(TCurlTimeouts());
}

// The lists in m_lists are destroyed after this body, so they outlive the handle that points to
// them.
TCurlTransfer::~TCurlTransfer() { curl_easy_cleanup(m_curl); }

// The handle stores the addresses of this object and its error buffer, which is why the object
// cannot be copied.
void TCurlTransfer::applyDefaults()
{
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    // A redirect is returned to the caller as the answer instead of being followed.
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &TCurlTransfer::writeCallback);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &TCurlTransfer::headerCallback);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, &TCurlTransfer::readCallback);
    curl_easy_setopt(m_curl, CURLOPT_READDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_SEEKFUNCTION, &TCurlTransfer::seekCallback);
    curl_easy_setopt(m_curl, CURLOPT_SEEKDATA, this);
    // libcurl calls the progress function only with this at 0; without it neither Stop nor
    // m_progress could end a transfer.
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &TCurlTransfer::progressCallback);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Large reads: fewer calls per megabyte of a download.
    curl_easy_setopt(m_curl, CURLOPT_BUFFERSIZE, 512L * 1024);
}

void TCurlTransfer::SetUrl(const QString& Url)
{
    m_url = Url;
    // libcurl copies string options, so the temporary UTF-8 array may go at the end of the
    // statement.
    curl_easy_setopt(m_curl, CURLOPT_URL, Url.toUtf8().constData());
}

void TCurlTransfer::SetLogin(const QString& User, const QString& Password)
{
    // Kept even when User is empty, because Masked hides this text in error messages.
    m_password = Password;
    if (User.isEmpty()) {
        curl_easy_setopt(m_curl, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(m_curl, CURLOPT_PASSWORD, nullptr);
        return;
    }
    curl_easy_setopt(m_curl, CURLOPT_USERNAME, User.toUtf8().constData());
    curl_easy_setopt(m_curl, CURLOPT_PASSWORD, Password.toUtf8().constData());
}

void TCurlTransfer::SetTimeouts(const TCurlTimeouts& Value)
{
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, long(Value.ConnectMs));
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, long(Value.StallSeconds));
    // With StallSeconds at 0 the speed limit is 0 as well, which turns the stall check off
    // whatever StallBytesPerSecond says.
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, Value.StallSeconds > 0 ? long(Value.StallBytesPerSecond) : 0L);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, long(Value.TotalMs));
}

void TCurlTransfer::SetList(CURLoption Option, const QList<QByteArray>& Items)
{
    curl_slist* list = nullptr;
    for (const QByteArray& item : Items) {
        // On failure curl_slist_append returns null and leaves the old list alone, so it needs its
        // own pointer to let the items so far be freed. The option still has its previous list
        // then.
        curl_slist* longer = curl_slist_append(list, item.constData());
        if (!longer) {
            curl_slist_free_all(list);
            throw Exception(QStringLiteral("Недостаточно памяти для списка параметров передачи"));
        }
        list = longer;
    }
    // libcurl keeps the pointer and does not copy the list. The option is therefore moved to the
    // new list, or to null for no items, before the old one is freed.
    curl_easy_setopt(m_curl, Option, list);
    m_lists.erase(Option);
    if (list)
        m_lists.emplace(Option, std::unique_ptr<curl_slist, void (*)(curl_slist*)>(list, &freeList));
}

void TCurlTransfer::SetBodyFunc(TBodyFunc Func) { m_bodyFunc = std::move(Func); }

void TCurlTransfer::SetUploadSource(QIODevice* Device, qint64 Size)
{
    m_upload = Device;
    // The start is remembered for seekCallback. The device is not owned and must live until the
    // transfer ends.
    m_uploadStart = Device ? Device->pos() : 0;
    const curl_off_t size = Device ? curl_off_t(Size) : curl_off_t(-1);
    // An upload takes its size from the first option and a POST from the second, so both are set;
    // -1 means unknown.
    curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, size);
    curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, size);
}

void TCurlTransfer::SetProgress(TProgressFunc Func) { m_progress = std::move(Func); }

// beginPerform leaves this flag alone, so a stop asked for between runs ends the next one.
// progressCallback clears it as it acts, so one call ends one transfer.
void TCurlTransfer::Stop() { m_stop = true; }

void TCurlTransfer::beginPerform()
{
    m_body.clear();
    m_rawHeaders.clear();
    m_errorBuffer[0] = '\0';
    m_stoppedByCallback = false;
    m_callbackError.clear();
    // Read at each start, so a change of the CA file takes effect from the next run.
    const QByteArray testCa = CurlCaFile().toLocal8Bit();
    const QByteArray& ca = testCa.isEmpty() ? m_systemCaFile : testCa;
    // A null array becomes a null option.
    curl_easy_setopt(m_curl, CURLOPT_CAINFO, ca.isNull() ? nullptr : ca.constData());
}

TCurlResult TCurlTransfer::endPerform(CURLcode Code)
{
    TCurlResult result;
    result.Code = Code;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &result.ResponseCode);
    if (result.Code == CURLE_OK)
        return result;
    // A progress callback that threw gives the same libcurl code; the flag tells a requested stop
    // from that error.
    result.Stopped = result.Code == CURLE_ABORTED_BY_CALLBACK && m_stoppedByCallback;
    if (result.Stopped) {
        result.ErrorText = QStringLiteral("Передача остановлена");
        return result;
    }
    // The exception's text comes first, since libcurl knows only that a callback failed. Its error
    // buffer comes next, then the general text for the code.
    const QString detail = !m_callbackError.isEmpty() ? m_callbackError
                           : m_errorBuffer[0]         ? QString::fromUtf8(m_errorBuffer)
                                                      : QString::fromUtf8(curl_easy_strerror(result.Code));
    result.ErrorText = Masked(QStringLiteral("Ошибка передачи данных (%1): %2").arg(int(result.Code)).arg(detail));
    return result;
}

TCurlResult TCurlTransfer::Perform()
{
    beginPerform();
    return endPerform(curl_easy_perform(m_curl));
}

TCurlResult TCurlTransfer::PerformWaiting(int StepMs, const std::function<bool()>& GoOn)
{
    beginPerform();
    // Closed, with the connections it keeps, when the thread ends.
    thread_local const std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi(curl_multi_init(), &curl_multi_cleanup);
    if (!multi || curl_multi_add_handle(multi.get(), m_curl) != CURLM_OK)
        throw Exception(QStringLiteral("Не удалось создать сеанс передачи данных"));
    CURLcode code = CURLE_OK;
    for (bool done = false; !done;) {
        int running = 0;
        const CURLMcode step = curl_multi_perform(multi.get(), &running);
        if (step != CURLM_OK) {
            code = CURLE_RECV_ERROR;
            // Errors of the multi handle do not reach the easy handle's buffer, so the text is put
            // there for endPerform.
            qstrncpy(m_errorBuffer, curl_multi_strerror(step), CURL_ERROR_SIZE);
            break;
        }
        int left = 0;
        // The transfer's own result arrives only as a message; curl_multi_perform reports just the
        // state of the multi handle.
        while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == m_curl) {
                code = message->data.result;
                done = true;
            }
        if (done || running == 0)
            break;
        // Asked only after the check for completion, so a transfer that has finished is not
        // reported as stopped.
        if (!GoOn()) {
            m_stoppedByCallback = true;
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Returns early when a socket has activity, so StepMs limits the wait without slowing the
        // data. A negative step counts as 0.
        if (curl_multi_poll(multi.get(), nullptr, 0, qMax(StepMs, 0), nullptr) != CURLM_OK) {
            code = CURLE_RECV_ERROR;
            break;
        }
    }
    // Every way out of the loop leads here: the easy handle must leave the multi handle before it
    // is used by Perform or cleaned up.
    curl_multi_remove_handle(multi.get(), m_curl);
    return endPerform(code);
}

QStringList TCurlTransfer::HeaderLines() const
{
    QStringList lines;
    for (QByteArray line : m_rawHeaders.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith("HTTP/")) {
            // Each status line starts a new answer: after "100 Continue" and then "200 OK" only
            // the lines of the second remain.
            lines.clear();
            continue;
        }
        if (!line.isEmpty())
            lines << Utf8OrAnsiToString(line);
    }
    return lines;
}

QString TCurlTransfer::ReasonPhrase() const
{
    QString text;
    for (const QByteArray& line : m_rawHeaders.split('\n'))
        if (line.startsWith("HTTP/"))
            text = QString::fromLatin1(line.trimmed().split(' ').mid(2).join(' '));
    return text;
}

QString TCurlTransfer::Masked(const QString& Text) const { return MaskCurlSecrets(Text, m_password); }

size_t TCurlTransfer::writeCallback(char* Data, size_t Size, size_t Count, void* Self)
{
    auto* t = static_cast<TCurlTransfer*>(Self);
    const size_t n = Size * Count;
    if (t->m_bodyFunc) {
        try {
            // Any count other than n makes libcurl end the transfer with a write error, so 0
            // stands for the body function's refusal.
            return t->m_bodyFunc(Data, n) ? n : 0;
        } catch (...) {
            // An exception must not cross libcurl's C frames: the write error ends the transfer.
            t->m_callbackError = CurrentExceptionMessage();
            return 0;
        }
    }
    t->m_body.append(Data, qsizetype(n));
    return n;
}

size_t TCurlTransfer::headerCallback(char* Data, size_t Size, size_t Count, void* Self)
{
    auto* t = static_cast<TCurlTransfer*>(Self);
    t->m_rawHeaders.append(Data, qsizetype(Size * Count));
    return Size * Count;
}

size_t TCurlTransfer::readCallback(char* Data, size_t Size, size_t Count, void* Self)
{
    auto* t = static_cast<TCurlTransfer*>(Self);
    if (!t->m_upload)
        return 0;
    const qint64 n = t->m_upload->read(Data, qint64(Size * Count));
    // A read error is -1, which as a size_t would be a huge count; the abort code ends the
    // transfer instead. 0 means the end of the body.
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

// A body sent again (after an authentication round) is read from its start again.
int TCurlTransfer::seekCallback(void* Self, curl_off_t Offset, int Origin)
{
    auto* t = static_cast<TCurlTransfer*>(Self);
    if (Origin != SEEK_SET || !t->m_upload)
        return CURL_SEEKFUNC_CANTSEEK;
    // Offsets count from where the upload began: with a start of 100, offset 0 goes to 100, not to
    // the head of the device.
    return t->m_upload->seek(t->m_uploadStart + Offset) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

int TCurlTransfer::progressCallback(void* Self, curl_off_t DownTotal, curl_off_t DownNow, curl_off_t UpTotal,
                                    curl_off_t UpNow)
{
    auto* t = static_cast<TCurlTransfer*>(Self);
    // Tested before m_progress, so Stop works without a progress function. The exchange reads and
    // clears the flag in one step, so a call from another thread is not lost between the two.
    if (t->m_stop.exchange(false)) {
        t->m_stoppedByCallback = true;
        return 1;
    }
    if (!t->m_progress)
        return 0;
    try {
        if (t->m_progress(DownTotal, DownNow, UpTotal, UpNow))
            return 0;
        t->m_stoppedByCallback = true;
    } catch (...) {
        // An exception must not cross libcurl's C frames: it ends the transfer as an error.
        t->m_callbackError = CurrentExceptionMessage();
    }
    return 1;
}

QString SetCurlCaFile(const QString& FileName)
{
    const QMutexLocker lock(&caFileLock);
    return std::exchange(caFile, FileName);
}

QString CurlCaFile()
{
    const QMutexLocker lock(&caFileLock);
    return caFile;
}

QString MaskCurlSecrets(const QString& Text, const QString& Password)
{
    static const QRegularExpression userInfo(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://[^/@\s:]*):[^/@\s]*@)"));
    static const QRegularExpression authorization(
        QStringLiteral(R"(((?:Proxy-)?Authorization\s*:)[^\r\n]*)"), QRegularExpression::CaseInsensitiveOption);
    QString masked = Text;
    if (!Password.isEmpty())
        masked.replace(Password, QStringLiteral("***"));
    // Also catches a password that is percent-encoded in the URL, which the plain replacement
    // above does not match.
    masked.replace(userInfo, QStringLiteral("\\1:***@"));
    masked.replace(authorization, QStringLiteral("\\1 ***"));
    return masked;
}

QString CurlSslVersion()
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && info->ssl_version ? QString::fromLatin1(info->ssl_version) : QString();
}
