// What the two GIS MT transports (the true API and the permissive mode) share on one request:
// the headers of each engine, the JSON body, the answer's text.
#ifndef MARKING_GISMTHTTP_H
#define MARKING_GISMTHTTP_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TCurlTransfer;

namespace GisMTHttp {

// The engine's fixed headers and the caller's ("Name: value"; engine 0 trims both sides of the
// first colon), the token header when TokenHeader is not empty, and no "Expect".
QList<QByteArray> RequestHeaders(int Engine, const QStringList& Headers, const QByteArray& TokenHeader);
// A POST of Body (which may be empty) when Post, else a GET.
void SetBody(TCurlTransfer& Transfer, bool Post, const QByteArray& Body);
// The answer's text in the encoding its bytes show (UTF-8 or the ANSI code page).
QString AnswerText(const QByteArray& Body);

} // namespace GisMTHttp

#endif // MARKING_GISMTHTTP_H
