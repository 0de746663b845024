// A private X server (Xvfb) for a test: it picks a free display number and tells it on stdout.
// name() is ":N", or empty when Xvfb is missing or did not start.
#ifndef TESTKIT_TESTXSERVER_H
#define TESTKIT_TESTXSERVER_H

#include <QByteArray>
#include <QProcess>
#include <QStringList>

class TestXServer
{
public:
    explicit TestXServer(const QStringList& ExtraArgs = {});
    ~TestXServer();
    TestXServer(const TestXServer&) = delete;
    TestXServer& operator=(const TestXServer&) = delete;

    const QByteArray& name() const { return m_name; }

private:
    QProcess m_process;
    QByteArray m_name;
};

#endif // TESTKIT_TESTXSERVER_H
