/*
 * Checks the HTTP client class TkmHTTPSend and the ready-made routines around it against servers
 * on the local machine. The HttpSend fixture answers through httplib and covers redirects, error
 * statuses, headers, dates and aborting. The multipart tests use RawHttpPeer instead, which takes
 * a single request on a plain socket so that the body can be compared byte for byte. A separate
 * test covers HTTPS with a matching and another CA file. A rule that runs through the TkmHTTPSend
 * tests is that a failed request leaves the caller's file, stream and list as they were.
 */
#include "core/ScopedValue.h"
#include "core/kmStringUtilsCodePage.h"
#include "dbkit/SynapseAdvUnit.h"
#include "services/CurlTransfer.h"
#include "testkit/TestHttpServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A file that can't be opened gives empty bytes. The tests compare with texts that aren't empty,
// so a missing file fails them.
QByteArray fileBytes(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT leaves only this helper, not the test that called it. The file is closed, and so
// written out, when f goes out of scope.
void writeBytes(const QString& Path, const QByteArray& Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

// One request taken on 127.0.0.1 as raw bytes, answered with a fixed status and body: the test
// sees exactly what went over the wire.
class RawHttpPeer
{
public:
    // The port stays 0 in the zeroed address, so the system picks a free one and getsockname reads
    // it back. The socket already listens when the constructor returns, so a client may connect
    // before the thread has reached accept.
    RawHttpPeer(int Status, QByteArray Body) : m_status(Status), m_body(std::move(Body))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(m_listen, 1) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            ADD_FAILURE() << "the raw HTTP peer cannot listen";
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // The thread uses the listening socket and the members, so it is joined before the socket is
    // closed. If no client ever came, this waits until the poll in serve() runs out after 20
    // seconds.
    ~RawHttpPeer()
    {
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listen);
    }

    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/upload").arg(m_port); }
    // After the answer: the request's head (up to the blank line) and its body.
    const QByteArray& Head()
    {
        // Joining makes sure serve() has finished writing the members before they are read. It
        // also means that the request must have been made before this is called. On a second call
        // the thread is no longer joinable and the stored bytes are returned at once.
        if (m_thread.joinable())
            m_thread.join();
        return m_head;
    }
    const QByteArray& Body()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_requestBody;
    }

private:
    // Takes one connection, reads the head, learns the body's length from it, reads until that
    // many bytes are there, and sends the fixed answer.
    void serve()
    {
        pollfd p{m_listen, POLLIN, 0};
        // The time limit keeps a test whose client never connects from hanging in accept.
        if (::poll(&p, 1, 20000) != 1)
            return;
        const int s = ::accept(m_listen, nullptr, nullptr);
        QByteArray in;
        char buf[65536];
        qsizetype headEnd = -1;
        qsizetype length = 0;
        while (true) {
            // Runs its block once, when the blank line first appears. A blank line split between
            // two reads is still found, because the search covers everything received so far.
            if (headEnd < 0 && (headEnd = in.indexOf("\r\n\r\n")) >= 0) {
                // The 2 extra bytes keep the line break of the last header, so a test can look for
                // a header together with its CR LF wherever it stands.
                m_head = in.left(headEnd + 2);
                for (const QByteArray& line : m_head.split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
            }
            // The blank line takes 4 bytes: with headEnd 100 and a length of 50 the request is
            // complete at 154 bytes. Waiting for the client to close instead would block, since it
            // keeps the connection open for the answer.
            if (headEnd >= 0 && in.size() >= headEnd + 4 + length)
                break;
            const ssize_t n = ::recv(s, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            in.append(buf, n);
        }
        m_requestBody = in.mid(headEnd + 4, length);
        // The answer carries no Content-Type, so the client gets no character set with it.
        // MSG_NOSIGNAL turns a connection the client has already closed into an error result
        // instead of a SIGPIPE that would end the test program.
        const QByteArray answer = "HTTP/1.1 " + QByteArray::number(m_status) + " X\r\nContent-Length: " +
                                  QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body;
        ::send(s, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
        ::close(s);
    }

    int m_status;
    QByteArray m_body;
    int m_listen = -1;
    int m_port = 0;
    QByteArray m_head;
    QByteArray m_requestBody;
    std::thread m_thread;
};

// Takes everything after "boundary=" (9 characters) to the end of the line, so it expects the
// boundary as the last parameter and without quotes. Gives empty bytes if there is no such header
// or parameter.
QByteArray boundaryOf(const QByteArray& Head)
{
    for (const QByteArray& line : Head.split('\n'))
        if (line.toLower().startsWith("content-type:")) {
            const qsizetype at = line.indexOf("boundary=");
            return at < 0 ? QByteArray() : line.mid(at + 9).trimmed();
        }
    return QByteArray();
}

// Redirect chains: /r/<n>/<last> answers 302 to /r/<n+1>/<last> until n reaches last, then 200.
class HttpSend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        http.server().Get(R"(/r/(\d+)/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            // Counts each request that arrives, so a test can tell how many redirects were really
            // followed.
            ++requests;
            const int n = std::stoi(req.matches[1]);
            const int last = std::stoi(req.matches[2]);
            if (n < last) {
                res.status = 302;
                // Relative and absolute forms by turns.
                const std::string next = "/r/" + std::to_string(n + 1) + "/" + std::to_string(last);
                // An odd n gives the relative form, an even n the absolute one. /r/1/4 is sent to
                // "/r/2/4", then to the full address of /r/3/4, then to "/r/4/4", which answers
                // "end 4".
                res.set_header("Location", n % 2 ? next : http.Url(QString::fromStdString(next)).toStdString());
                res.set_content("moved", "text/plain");
                return;
            }
            res.set_content("end " + std::to_string(n), "text/plain");
        });
        http.server().Get("/located", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.set_header("Location", "/elsewhere");
            res.set_content("here", "text/plain");
        });
        http.server().Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("body of " + std::string(req.matches[1]), "text/plain");
        });
        http.server().Get("/dated", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Last-Modified", "Tue, 15 Nov 1994 08:12:31 GMT");
            // The blanks around the value are there for the header test: the single value is
            // expected trimmed, the full listing with them.
            res.set_header("X-Mixed-Case", "  value  ");
            res.set_content("dated body", "text/plain");
        });
        http.server().Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            // The provider never reports an end, so the answer lasts until the client closes the
            // connection and the write fails. The pause limits it to about 3 MB a second, which
            // keeps an aborted download small.
            res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                static const std::string piece(32768, 'z');
                return sink.write(piece.data(), piece.size());
            });
        });
        // Puts the content type in front of the body, so one comparison checks both.
        http.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("got " + req.get_header_value("Content-Type") + " " + req.body, "text/plain");
        });
        ASSERT_TRUE(http.Start());
    }

    QString url(const char* Path) const { return http.Url(QString::fromLatin1(Path)); }

    TestHttpServer http;
    // Atomic because the handlers add to it on the server's threads while the test reads and
    // resets it.
    std::atomic<int> requests = 0;
    QTemporaryDir dir;
};

} // namespace

TEST_F(HttpSend, FollowsLocationOf3xxAnswersForAtMostFifteenRequests)
{
    struct Case
    {
        const char* path;
        bool canRedirect;
        int requests;
        int status;
        bool ok;
        const char* body;
    };
    // A chain from 1 to last needs last requests: /r/1/15 is 14 redirects and the final answer,
    // the longest one that still succeeds. In /r/1/17 the 15th request is /r/15/17, which is
    // itself answered with 302, and that counts as a failure.
    const Case cases[] = {
        {"/r/1/4", true, 4, 200, true, "end 4"},
        {"/r/1/15", true, 15, 200, true, "end 15"},
        // Sixteen redirects: the 15th request's redirect is the last answer.
        {"/r/1/17", true, 15, 302, false, "moved"},
        {"/r/1/4", false, 1, 302, false, "moved"},
        // "Location:" of a 200 answer is not followed.
        {"/located", true, 1, 200, true, "here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.canRedirect ? "" : " without redirects"));
        // The fixture lives through all cases, so the count has to start again for each.
        requests = 0;
        TkmHTTPSend h;
        h.CanRedirect = c.canRedirect;
        TStringList lines;
        // A marker that shows whether the list was replaced or left alone.
        lines.Add(QStringLiteral("old"));
        h.ResultStrings = &lines;
        EXPECT_EQ(h.HTTPMethod(QStringLiteral("GET"), url(c.path)), c.ok);
        EXPECT_EQ(h.MethodResult(), c.ok);
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(h.ResultCode, c.status);
        // Document holds the body of the last answer even if the request failed, unlike the list,
        // which is filled on success only.
        EXPECT_EQ(h.Document.data(), c.body);
        EXPECT_EQ(lines.Text(), c.ok ? QString::fromLatin1(c.body) + QStringLiteral("\r\n") : QStringLiteral("old\r\n"));
        if (!c.ok) {
            EXPECT_EQ(h.MethodResultText(), QStringLiteral("Ошибка HTTP 302 Found"));
        }
    }
}

TEST_F(HttpSend, AnErrorStatusLeavesTheFileStreamAndListAlone)
{
    const QString file = dir.filePath(QStringLiteral("result.txt"));
    for (const char* path : {"/status/404", "/status/500"}) {
        SCOPED_TRACE(path);
        // All three targets are filled again for each status, so that the second pass doesn't rest
        // on what the first one left.
        writeBytes(file, "kept");
        QByteArray streamed("stream kept");
        QBuffer stream(&streamed);
        stream.open(QIODevice::ReadWrite);
        TStringList lines{QStringLiteral("list kept")};
        TkmHTTPSend h;
        h.ResultFileName = file;
        h.ResultStream = &stream;
        h.ResultStrings = &lines;
        EXPECT_FALSE(h.HTTPMethod(QStringLiteral("GET"), url(path)));
        EXPECT_FALSE(h.MethodResult());
        // "/status/" has 8 characters, so mid(8) of "/status/404" is "404".
        EXPECT_EQ(h.ResultCode, QByteArray(path).mid(8).toInt());
        EXPECT_TRUE(h.MethodResultText().contains(QString::fromLatin1(path).mid(8)));
        // The error page can still be read here, although none of the three targets gets it.
        EXPECT_EQ(h.Document.data(), "body of " + QByteArray(path).mid(8));
        EXPECT_EQ(fileBytes(file), "kept");
        EXPECT_EQ(streamed, "stream kept");
        EXPECT_EQ(lines.Text(), QStringLiteral("list kept\r\n"));
    }
    // A 2xx answer replaces them.
    TkmHTTPSend h;
    h.ResultFileName = file;
    // 201 instead of 200 shows that success isn't tied to a single code.
    EXPECT_TRUE(h.HTTPMethod(QStringLiteral("GET"), url("/status/201")));
    EXPECT_EQ(fileBytes(file), "body of 201");
}

TEST_F(HttpSend, ReadsHeadersAndDatesTheFile)
{
    const QString file = dir.filePath(QStringLiteral("dated.txt"));
    TkmHTTPSend h;
    h.ResultFileName = file;
    ASSERT_TRUE(h.HTTPMethod(QStringLiteral("GET"), url("/dated")));
    EXPECT_EQ(fileBytes(file), "dated body");
    // The header gives GMT. The expected time is built in UTC and converted, so the test holds in
    // any local time zone.
    const QDateTime modified(QDate(1994, 11, 15), QTime(8, 12, 31), Qt::UTC);
    EXPECT_EQ(h.HeaderLastModified(), modified.toLocalTime());
    // The saved file takes its modification time from the header, not from the moment it was
    // written.
    EXPECT_EQ(QFileInfo(file).lastModified(), modified.toLocalTime());

    struct Case
    {
        const char* param;
        const char* value;
    };
    // The name is matched without regard to case, surrounding blanks or a colon at its end, but as
    // a whole: "X-Mixed" doesn't find "X-Mixed-Case". A missing header gives an empty text. "dated
    // body" has 10 characters, hence the content length.
    const Case cases[] = {
        {"x-mixed-case", "value"}, {" X-MIXED-CASE: ", "value"}, {"content-length", "10"}, {"X-Absent", ""},
        {"X-Mixed", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(h.HeaderValue(QString::fromLatin1(c.param)), QString::fromLatin1(c.value)) << c.param;
    EXPECT_EQ(h.HeaderContentLength(), 10);
    // Without a name all header lines come back as received. The three blanks before "value" are
    // the one that follows the colon and the two the server put into the value. The status line
    // isn't among them.
    const QString all = h.HeaderValue();
    EXPECT_TRUE(all.contains(QStringLiteral("X-Mixed-Case:   value  \r\n"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Last-Modified: Tue, 15 Nov 1994 08:12:31 GMT\r\n")));
    EXPECT_FALSE(all.contains(QStringLiteral("HTTP/1.1")));

    // The other date forms; without the header, nothing.
    const QDateTime sixNov(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    // A two-digit year, which has to be read as 1994, and the form with the year at the end and
    // the day padded with a blank. Headers can be assigned directly, so no request is needed for
    // them.
    for (const char* line : {"Last-Modified: Sunday, 06-Nov-94 08:49:37 GMT", "last-modified: Sun Nov  6 08:49:37 1994"}) {
        h.Headers = QStringList{QString::fromLatin1(line)};
        EXPECT_EQ(h.HeaderLastModified(), sixNov.toLocalTime()) << line;
    }
    // The new request replaces the lines set by hand above, so the old date must not show through.
    ASSERT_TRUE(h.HTTPMethod(QStringLiteral("GET"), url("/status/200")));
    EXPECT_FALSE(h.HeaderLastModified().isValid());
    // A length that isn't a number is read as 0.
    h.Headers = QStringList{QStringLiteral("Content-Length: many")};
    EXPECT_EQ(h.HeaderContentLength(), 0);
}

TEST_F(HttpSend, ReadyMadeRoutinesGiveTheAnswerOnlyFor2xx)
{
    TStringList lines{QStringLiteral("old")};
    EXPECT_TRUE(HttpGetText(url("/status/200"), &lines));
    EXPECT_EQ(lines.Text(), QStringLiteral("body of 200\r\n"));
    // The list still holds the answer of the call before, which a failed call must not touch.
    EXPECT_FALSE(HttpGetText(url("/status/404"), &lines));
    EXPECT_EQ(lines.Text(), QStringLiteral("body of 200\r\n"));

    // Longer than the 11 bytes of the answer, so a routine that overwrote the start without
    // cutting off the rest would leave a tail behind.
    QByteArray bytes("old bytes, longer than the answer");
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadWrite);
    EXPECT_TRUE(HttpGetBinary(url("/status/200"), &stream));
    EXPECT_EQ(bytes, "body of 200");
    EXPECT_FALSE(HttpGetBinary(url("/status/500"), &stream));
    EXPECT_EQ(bytes, "body of 200");
    // The buffer isn't open when it is passed, and the answer must arrive in it all the same.
    QBuffer unopened;
    EXPECT_TRUE(HttpGetBinary(url("/status/202"), &unopened));
    EXPECT_EQ(unopened.data(), "body of 202");

    // The same buffer is sent and then receives the answer, so its old content must be gone
    // afterwards.
    QByteArray posted("payload");
    QBuffer data(&posted);
    data.open(QIODevice::ReadWrite);
    EXPECT_TRUE(HttpPostBinary(url("/echo"), &data));
    EXPECT_EQ(posted, "got application/octet-stream payload");

    QByteArray answer;
    QBuffer out(&answer);
    out.open(QIODevice::WriteOnly);
    // The text is sent as it stands: encoding it again would turn "%D0" into "%25D0".
    EXPECT_TRUE(HttpPostURL(url("/echo"), QStringLiteral("a=1&b=%D0%B9"), &out));
    EXPECT_EQ(answer, "got application/x-www-form-urlencoded a=1&b=%D0%B9");

    // Nothing listens there.
    QTcpServer probe;
    // Listening for a moment finds a port that is free. Its number has to be read before close(),
    // and after that a connection to it is refused.
    probe.listen(QHostAddress::LocalHost);
    const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
    probe.close();
    EXPECT_FALSE(HttpGetText(closed, &lines));
}

TEST(HttpPostFileForm, SendsTheMultipartBodyByteForByte)
{
    // The length is given because the data starts with a zero byte, at which a plain literal would
    // end. The line breaks, the leading dashes and the byte FF would show any conversion or
    // escaping of the content.
    QByteArray file("\x00\x01\r\n--not a boundary\r\n\xff", 23);
    QBuffer data(&file);
    data.open(QIODevice::ReadOnly);
    data.seek(5); // the whole stream is sent, wherever it stands
    // One name occurs twice and one field is Cyrillic, to fix the order, the repetition and the
    // code page of the fields.
    TStringList fields{QStringLiteral("a=1"), QStringLiteral("поле=значение"), QStringLiteral("a=2")};
    TStringList answer{QStringLiteral("old")};

    // An answer without a character set is read in the ANSI code page.
    RawHttpPeer peer(200, StringToAnsi(u"принято"));
    EXPECT_TRUE(SynHttpPostFileForm(peer.Url(), QStringLiteral("файл"), QStringLiteral("отчёт.dat"), &data, &fields,
                                    &answer));
    const QByteArray b = boundaryOf(peer.Head());
    // Eight hexadecimal digits and the 17 characters of "_Synapse_boundary".
    ASSERT_EQ(b.size(), 8 + 17) << peer.Head().toStdString();
    EXPECT_TRUE(b.endsWith("_Synapse_boundary"));
    EXPECT_EQ(b.left(8), b.left(8).toUpper());
    bool hex = false;
    // The limit is 7FFFFFFE in hexadecimal. Text that isn't hexadecimal would be read as 0 and
    // pass this line, which is why the flag is checked as well.
    EXPECT_LE(b.left(8).toLongLong(&hex, 16), 2147483646);
    EXPECT_TRUE(hex);
    // The file part comes first, then the fields in the order of the list, with names and values
    // in the ANSI code page and not in UTF-8. Both fields named "a" are expected with the value 1,
    // that of the first entry. Each part starts with "--" and the boundary, and the last boundary
    // has "--" after it too. The different case of the two disposition headers is part of the
    // comparison.
    const QByteArray expected = "--" + b + "\r\n" + "content-disposition: form-data; name=\"" +
                                StringToAnsi(u"файл") + "\"; filename=\"" + StringToAnsi(u"отчёт.dat") + "\"\r\n" +
                                "Content-Type: Application/octet-string\r\n\r\n" + file + "\r\n--" + b + "\r\n" +
                                "Content-Disposition: form-data; name=\"a\"\r\n\r\n1" + "\r\n--" + b + "\r\n" +
                                "Content-Disposition: form-data; name=\"" + StringToAnsi(u"поле") + "\"\r\n\r\n" +
                                StringToAnsi(u"значение") + "\r\n--" + b + "\r\n" +
                                "Content-Disposition: form-data; name=\"a\"\r\n\r\n1" + "\r\n--" + b + "--\r\n";
    EXPECT_EQ(peer.Body(), expected);
    EXPECT_TRUE(peer.Head().contains("Content-Type: multipart/form-data; boundary=" + b + "\r\n"));
    EXPECT_TRUE(peer.Head().startsWith("POST /upload HTTP/1.1\r\n"));
    EXPECT_EQ(answer.Text(), QStringLiteral("принято\r\n"));

    // A refusing server: the answer is still given, the result is false.
    RawHttpPeer refusing(500, StringToAnsi(u"плохо"));
    // Unlike the TkmHTTPSend targets above, the list is replaced here even though the status is
    // 500. The stream is used a second time without a seek and must again be sent from its start.
    // With nullptr for the fields the closing boundary follows the file directly.
    EXPECT_FALSE(SynHttpPostFileForm(refusing.Url(), QStringLiteral("f"), QStringLiteral("x"), &data, nullptr,
                                     &answer));
    EXPECT_EQ(answer.Text(), QStringLiteral("плохо\r\n"));
    const QByteArray b2 = boundaryOf(refusing.Head());
    EXPECT_EQ(refusing.Body(), "--" + b2 + "\r\ncontent-disposition: form-data; name=\"f\"; filename=\"x\"\r\n" +
                                   "Content-Type: Application/octet-string\r\n\r\n" + file + "\r\n--" + b2 + "--\r\n");
    // Each call makes up its own boundary.
    EXPECT_NE(b2, b);
}

TEST(HttpPostFileForm, HttpPostFileIsTheFormWithoutFields)
{
    QByteArray file("data");
    QBuffer data(&file);
    data.open(QIODevice::ReadOnly);
    TStringList answer;
    RawHttpPeer peer(200, "ok");
    EXPECT_TRUE(HttpPostFile(peer.Url(), QStringLiteral("f"), QStringLiteral("a.txt"), &data, &answer));
    const QByteArray b = boundaryOf(peer.Head());
    EXPECT_EQ(peer.Body(), "--" + b + "\r\ncontent-disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n" +
                               "Content-Type: Application/octet-string\r\n\r\ndata\r\n--" + b + "--\r\n");
    EXPECT_EQ(answer.Text(), QStringLiteral("ok\r\n"));
}

TEST(HttpsSend, VerifiesTheServerAgainstTheCa)
{
    QTemporaryDir dir;
    const TestTlsFiles tls = MakeTestTls(dir.path());
    // Without the certificate files nothing below can be checked, so the test stops here.
    ASSERT_FALSE(tls.CaFile.isEmpty());
    TestHttpServer https(tls.CertFile, tls.KeyFile);
    https.server().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
    ASSERT_TRUE(https.Start());
    EXPECT_TRUE(InitOpenSSL3());

    {
        // The CA setting belongs to this block and its object is gone before the next block
        // installs another one.
        const TScopedSetting ca(SetCurlCaFile, tls.CaFile);
        TkmHTTPSend h;
        TStringList lines;
        h.ResultStrings = &lines;
        EXPECT_TRUE(h.HTTPMethod(QStringLiteral("GET"), https.Url("/"))) << h.MethodResultText().toStdString();
        EXPECT_EQ(lines.Text(), QStringLiteral("secure\r\n"));
    }
    {
        // The server is the same but the CA file is another one, so the connection must fail
        // before any HTTP answer: the code stays 0. The message has to say something, yet must not
        // contain the password.
        const TScopedSetting ca(SetCurlCaFile, tls.OtherCaFile);
        TkmHTTPSend h;
        h.UserName = QStringLiteral("user");
        h.Password = QStringLiteral("TopSecret");
        EXPECT_FALSE(h.HTTPMethod(QStringLiteral("GET"), https.Url("/")));
        EXPECT_EQ(h.ResultCode, 0);
        EXPECT_FALSE(h.MethodResultText().isEmpty());
        EXPECT_FALSE(h.MethodResultText().contains(QStringLiteral("TopSecret")));
    }
}

TEST_F(HttpSend, AbortFromAnotherThreadEndsTheDownloadAndKeepsTheFile)
{
    const QString file = dir.filePath(QStringLiteral("big.bin"));
    writeBytes(file, "kept");
    TkmHTTPSend h;
    h.ResultFileName = file;
    // The thread uses h by reference and is therefore joined before h goes out of scope. The delay
    // lets the download get under way, so that Abort interrupts a running transfer.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        h.Abort();
    });
    EXPECT_FALSE(h.HTTPMethod(QStringLiteral("GET"), url("/endless")));
    stopper.join();
    EXPECT_FALSE(h.MethodResult());
    // Abort called from code is kept apart from a stop by the user, though both end the request.
    EXPECT_FALSE(h.StoppedByUser());
    EXPECT_EQ(fileBytes(file), "kept");
    // The folder holds the old file and nothing else, so no partly downloaded file may stay
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("big.bin")});
}
