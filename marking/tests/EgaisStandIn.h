// A stand-in of the EGAIS transport module on 127.0.0.1 over plain HTTP. It lists its documents
// under "/opt/out" (root "A", one "url" per document with its "replyId", then "ver"), serves each
// at its address, deletes it on DELETE, and records every upload (path, part name, file name,
// content type, bytes), answering with a transport id and a signature unless the test sets the
// answer. Tests may also list addresses it does not serve and replace the list's answer.
#ifndef MARKING_TESTS_EGAISSTANDIN_H
#define MARKING_TESTS_EGAISSTANDIN_H

#include "testkit/TestHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct TEgaisStandInUpload
{
    QString Path;
    QString PartName;
    QString FileName;
    QString ContentType;
    QByteArray Data;
};

class EgaisStandIn
{
public:
    EgaisStandIn()
    {
        auto& s = m_server.server();
        s.Get(R"(/opt/out/?)", [this](const httplib::Request&, httplib::Response& a) {
            QMutexLocker lock(&m_mutex);
            ++m_listRequests;
            const QByteArray body = m_listOverride ? *m_listOverride : listXml();
            a.set_content(body.toStdString(), "text/xml; charset=utf-8");
        });
        s.Get(R"(/opt/out/.+)", [this](const httplib::Request& q, httplib::Response& a) {
            QMutexLocker lock(&m_mutex);
            const int i = find(QString::fromStdString(q.path));
            if (i < 0) {
                a.status = 404;
                return;
            }
            ++m_docs[size_t(i)].Fetches;
            a.set_content(m_docs[size_t(i)].Xml.toStdString(), "text/xml; charset=utf-8");
        });
        s.Delete(R"(/opt/out/.+)", [this](const httplib::Request& q, httplib::Response& a) {
            QMutexLocker lock(&m_mutex);
            const QString path = QString::fromStdString(q.path);
            const int i = find(path);
            if (i < 0) {
                a.status = 404;
                return;
            }
            m_deleted << path;
            m_docs.erase(m_docs.begin() + i);
            a.status = 200;
        });
        s.Post(R"(/.*)", [this](const httplib::Request& q, httplib::Response& a) {
            QMutexLocker lock(&m_mutex);
            for (const auto& [name, part] : q.files) {
                m_uploads.append({QString::fromStdString(q.path), QString::fromStdString(part.name),
                                  QString::fromStdString(part.filename), QString::fromStdString(part.content_type),
                                  QByteArray::fromStdString(part.content)});
            }
            const QByteArray answer = m_uploadAnswer ? *m_uploadAnswer
                                                     : QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                                                         "<A><url>") + NextTransportId()
                                                           + QByteArrayLiteral("</url><sign>5A1B2C</sign><ver>2</ver></A>");
            a.set_content(answer.toStdString(), "text/xml; charset=utf-8");
        });
        m_server.Start();
    }

    // The module's address, as [egais] EgaisUrl takes it.
    QString BaseUrl() const { return m_server.Url(); }

    // Serves Xml at "/opt/out/" + Path ("WayBill_v4/17") and lists it; returns its full address.
    QString AddDocument(const QString& Path, const QByteArray& Xml, const QString& ReplyId = QString())
    {
        QMutexLocker lock(&m_mutex);
        const QString path = QStringLiteral("/opt/out/") + Path;
        m_docs.push_back({path, m_server.Url(path), Xml, ReplyId, 0});
        return m_docs.back().Url;
    }
    // Lists an address the stand-in does not serve.
    void AddForeignUrl(const QString& Url)
    {
        QMutexLocker lock(&m_mutex);
        m_docs.push_back({QString(), Url, QByteArray(), QString(), 0});
    }
    // The answer to "/opt/out" instead of the list; nullopt restores the list.
    void SetListAnswer(std::optional<QByteArray> Body)
    {
        QMutexLocker lock(&m_mutex);
        m_listOverride = std::move(Body);
    }
    // The answer to uploads instead of a transport id and a signature; nullopt restores it.
    void SetUploadAnswer(std::optional<QByteArray> Body)
    {
        QMutexLocker lock(&m_mutex);
        m_uploadAnswer = std::move(Body);
    }
    // The transport id the next accepted upload gets ("TID-1", "TID-2" ...).
    QByteArray NextTransportId() { return "TID-" + QByteArray::number(++m_lastTransportId); }
    QString LastTransportId() const
    {
        QMutexLocker lock(&m_mutex);
        return QStringLiteral("TID-%1").arg(m_lastTransportId);
    }

    QList<TEgaisStandInUpload> Uploads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_uploads;
    }
    // Paths deleted, in order.
    QStringList Deleted() const
    {
        QMutexLocker lock(&m_mutex);
        return m_deleted;
    }
    // Full addresses still listed.
    QStringList Listed() const
    {
        QMutexLocker lock(&m_mutex);
        QStringList out;
        for (const TDoc& d : m_docs)
            out << d.Url;
        return out;
    }
    int ListRequests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_listRequests;
    }
    // How often the document at Path ("WayBill_v4/17") was fetched.
    int Fetches(const QString& Path) const
    {
        QMutexLocker lock(&m_mutex);
        const int i = find(QStringLiteral("/opt/out/") + Path);
        return i < 0 ? 0 : m_docs[size_t(i)].Fetches;
    }

private:
    struct TDoc
    {
        QString Path; // empty for a foreign address
        QString Url;
        QByteArray Xml;
        QString ReplyId;
        int Fetches = 0;
    };

    int find(const QString& Path) const
    {
        for (size_t i = 0; i < m_docs.size(); ++i) {
            if (!m_docs[i].Path.isEmpty() && m_docs[i].Path == Path)
                return int(i);
        }
        return -1;
    }

    QByteArray listXml() const
    {
        QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<A>";
        for (const TDoc& d : m_docs) {
            out += "<url";
            if (!d.ReplyId.isEmpty())
                out += " replyId=\"" + d.ReplyId.toUtf8() + '"';
            out += '>' + d.Url.toUtf8() + "</url>";
        }
        out += "<ver>2</ver></A>";
        return out;
    }

    TestHttpServer m_server;
    mutable QMutex m_mutex;
    std::vector<TDoc> m_docs;
    QStringList m_deleted;
    QList<TEgaisStandInUpload> m_uploads;
    std::optional<QByteArray> m_listOverride;
    std::optional<QByteArray> m_uploadAnswer;
    int m_lastTransportId = 0;
    int m_listRequests = 0;
};

#endif // MARKING_TESTS_EGAISSTANDIN_H
