// Shared by the units of the MDLP client: the request log, the data module, the settings it reads,
// the stop checks and the prefixing of exceptions.
#ifndef MDLP_MDLPUTILSUNIT_P_H
#define MDLP_MDLPUTILSUNIT_P_H

#include "core/Exception.h"
#include "mdlp/MDLPUtilsUnit.h"

#include <QDateTime>
#include <QString>
#include <exception>
#include <memory>
#include <utility>

class TDM;
class TFbQuery;
class TFbTransaction;
class TMyWait;

namespace TMDLPUtils::Internal {

inline const QString CRLF = QStringLiteral("\r\n");

// One line of the log "MDLPQueryData", written only when the flag "DEBUG" lay beside the executable
// at the first use; client secrets, signatures and tokens are masked.
void MDLPLog(const QString& Text);
// Whether MDLPLog writes: a text of megabytes is built only then.
bool MDLPLogOn();
// The text with the values of the members client_secret, signature, sign, token and document (a
// sent document carries the session token in its Base64) replaced by
// "***", and every token of the cache hidden.
QString MaskMDLPSecrets(const QString& Text);
// The program's data module; EMDLP without one.
TDM& MDLPDM();
// The certificate thumbprint of the organisation: this workstation's, else the database's.
QString ThumbPrint(qint64 ID_ORG);
// The token clock (tests replace it).
QDateTime Now();
TMDLPTimings Timings();
// The calling thread is a worker that has been told to end.
bool CallingThreadStopped();
// The wait can be stopped and was; on the main thread pending events are handled first.
bool WaitStopped(TMyWait* WF);
// Raises the stop of WF (none: nothing).
void CheckStop(TMyWait* WF);
// Waits Ms milliseconds handling events on the main thread; ends early on a stop of WF, the
// application's end or the worker's end.
void Delay(int Ms, TMyWait* WF);
// The demangled class name of an exception.
QString ExceptionClassName(const std::exception& E);

// The IO status that an event of DocType with the result Result (0: none yet) gives a mark whose
// status is Status (0: none) and that lies in a box (HasParent) or not; 0 when the status stays.
int IOStatusAfterEvent(bool IsOut, const QString& DocType, int Result, int Status, bool HasParent);

// The events of marks that have none yet, recorded as CheckMarksIO records them (the event, then
// the status it gives), through statements prepared once on the caller's transaction.
class TNewMarkEvents
{
public:
    TNewMarkEvents(TFbTransaction& Tr, bool IsOut);
    ~TNewMarkEvents();
    TNewMarkEvents(const TNewMarkEvents&) = delete;
    TNewMarkEvents& operator=(const TNewMarkEvents&) = delete;
    // The mark was inserted in the transaction: it has no event, no status, no box and no contents.
    void Record(qint64 ID_MARK, qint16 IO_TYPE, const QString& DOC_ID, const QString& REQUEST_ID, const QDateTime& DOC_DT,
                const QString& DOC_TYPE, const QDateTime& OPER_DT);

private:
    bool m_isOut;
    std::unique_ptr<TFbQuery> m_insert, m_status;
};

// Runs Body; an exception that leaves it gets Prefix in front of its message (the class kept; an
// exception of another family becomes an Exception).
template <typename F>
auto WithPrefix(const QString& Prefix, F&& Body) -> decltype(Body())
{
    try {
        return std::forward<F>(Body)();
    } catch (Exception& e) {
        e.setMessage(Prefix + e.message());
        throw;
    } catch (const std::exception& e) {
        throw Exception(Prefix + ExceptionMessage(e));
    }
}

} // namespace TMDLPUtils::Internal

#endif // MDLP_MDLPUTILSUNIT_P_H
