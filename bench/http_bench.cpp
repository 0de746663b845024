// TkmHTTPSend downloading a large answer of a local HTTP server into a file, against the curl
// program downloading the same URL into a file, in the same run; each five times, the best
// times and their ratio printed.
// Usage: http_bench [megabytes]   (500 by default)
#include "bench/DownloadBench.h"
#include "dbkit/SynapseAdvUnit.h"

int main(int argc, char** argv)
{
    return RunDownloadBench(argc, argv, "TkmHTTPSend", [](const QString& url, const QString& file, QString& error) {
        TkmHTTPSend http;
        http.ShowWaitForm = false;
        http.ResultFileName = file;
        const bool ok = http.HTTPMethod(QStringLiteral("GET"), url);
        if (!ok)
            error = http.MethodResultText();
        return ok;
    });
}
