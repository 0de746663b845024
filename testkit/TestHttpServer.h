// A stand-in HTTP or HTTPS peer for a test: a cpp-httplib server on 127.0.0.1 and a free port,
// served by a thread of its own (one more thread per connection) until the object goes. Handlers
// are added to server() before Start(). TestTls makes a CA, a certificate for 127.0.0.1 signed by
// it and a second CA that signed nothing, with the openssl program.
#ifndef TESTKIT_TESTHTTPSERVER_H
#define TESTKIT_TESTHTTPSERVER_H

#include <QString>
#include <memory>
#include <thread>

#include <httplib.h>

class TestHttpServer
{
public:
    // Plain HTTP.
    TestHttpServer();
    // HTTPS with the certificate and key files (PEM).
    TestHttpServer(const QString& CertFile, const QString& KeyFile);
    // Stops the server and waits for its thread.
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    httplib::Server& server() { return *m_server; }
    // Binds to a free port of 127.0.0.1 and serves; false (with a test failure) when it cannot.
    bool Start();
    int Port() const { return m_port; }
    // "http://127.0.0.1:<port>" (or https) followed by Path.
    QString Url(const QString& Path = QString()) const;

private:
    std::unique_ptr<httplib::Server> m_server;
    bool m_tls = false;
    int m_port = 0;
    std::thread m_thread;
};

struct TestTlsFiles
{
    QString CaFile;     // the CA that signed the server's certificate
    QString CertFile;   // the server's certificate for 127.0.0.1
    QString KeyFile;    // its key
    QString OtherCaFile; // a CA that signed nothing here
};

// Makes the files in Dir; a test failure and empty names when openssl fails.
TestTlsFiles MakeTestTls(const QString& Dir);

#endif // TESTKIT_TESTHTTPSERVER_H
