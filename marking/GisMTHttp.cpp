/*
 * Builds a request's header list, puts its method and body on a curl handle and decodes the
 * answer, keeping no state between calls.
 */
#include "marking/GisMTHttp.h"

#include "core/kmStringUtilsCoding.h"
#include "services/CurlTransfer.h"

#include <QBuffer>

namespace GisMTHttp {

QList<QByteArray> RequestHeaders(int Engine, const QStringList& Headers, const QByteArray& TokenHeader)
{
    QList<QByteArray> headers;
    if (Engine == 0) {
        headers << "Content-type: application/json;charset=utf-8" << "accept: */*";
        for (const QString& header : Headers) {
            // Engine 0 rebuilds the header, so "Name :value" goes out as "Name: value".
            const QStringList parts = header.split(u':');
            headers << (parts.value(0).trimmed() + QStringLiteral(": ") + parts.value(1).trimmed()).toUtf8();
        }
    } else {
        headers << "accept: */*" << "Content-Type: application/json";
        for (const QString& header : Headers)
            headers << header.toUtf8();
    }
    if (!TokenHeader.isEmpty())
        headers << TokenHeader;
    // A name with no value makes libcurl drop its own Expect header, so a larger POST doesn't wait
    // for "100 Continue".
    headers << "Expect:";
    return headers;
}

void SetBody(TCurlTransfer& Transfer, bool Post, const QByteArray& Body)
{
    CURL* h = Transfer.Handle();
    if (Post) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // The size must precede COPYPOSTFIELDS, which copies that many bytes; Body may then go
        // away before the transfer.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(Body.size()));
        curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, Body.constData());
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
}

QString AnswerText(const QByteArray& Body)
{
    QByteArray copy = Body;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return StreamToString(buffer);
}

} // namespace GisMTHttp
