// A download server for the tests of the downloader and the web update: one file served from
// memory with its Last-Modified date, with or without byte ranges, at once or (with a pause) in
// pieces so that a stop lands mid-transfer; it counts the GET requests and keeps their ranges.
#ifndef SHELL_TESTS_WEBFILESTANDIN_H
#define SHELL_TESTS_WEBFILESTANDIN_H

#include "testkit/TestHttpServer.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <chrono>
#include <thread>

class WebFileStandIn
{
public:
    explicit WebFileStandIn(const std::string& Path = "/file")
    {
        m_http.server().Get(Path, [this](const httplib::Request& req, httplib::Response& res) {
            QMutexLocker lock(&m_lock);
            if (!Ranges)
                const_cast<httplib::Request&>(req).ranges.clear(); // a server that ignores Range
            res.set_header("Last-Modified", httpDate(Date));
            if (req.method == "GET") {
                ++Gets;
                RangeHeaders << QString::fromStdString(req.get_header_value("Range"));
            }
            const QByteArray body = Body;
            const int pauseMs = PauseMs;
            if (pauseMs == 0) {
                res.set_content(body.toStdString(), "application/octet-stream");
                return;
            }
            const size_t piece = size_t(PieceBytes);
            res.set_content_provider(size_t(body.size()), "application/octet-stream",
                                     [body, pauseMs, piece](size_t offset, size_t length, httplib::DataSink& sink) {
                                         const size_t n = std::min(length, piece);
                                         if (pauseMs > 0)
                                             std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                                         return sink.write(body.constData() + offset, n);
                                     });
        });
        m_http.Start();
    }

    QString Url(const QString& Path = QStringLiteral("/file")) const { return m_http.Url(Path); }

    void Set(const QByteArray& NewBody, const QDateTime& NewDate)
    {
        QMutexLocker lock(&m_lock);
        Body = NewBody;
        Date = NewDate;
    }

    static std::string httpDate(const QDateTime& DT)
    {
        return QLocale::c().toString(DT.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toStdString();
    }

    QMutex m_lock;
    QByteArray Body;
    QDateTime Date = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    bool Ranges = true;
    int PauseMs = 0;
    qint64 PieceBytes = 1 << 20;
    int Gets = 0;
    QStringList RangeHeaders;

private:
    TestHttpServer m_http;
};

#endif // SHELL_TESTS_WEBFILESTANDIN_H
