// One file fetched over HTTP into a local file, with a progress window and a stop, resumed across
// program runs, and an optional ".old" copy of the file it replaces.
//
// The transfer goes to a temporary file (the local temporary folder + "webfiledownloader/" + the
// target's name + ".httptmp"); the server file's date and size are recorded in
// "WebFileDownloader.ini" of the program's local folder, one section per target. The next download
// of the same target resumes from the temporary file's length when the server file still has that
// date and size and the server answers ranges; it starts again from 0 otherwise. A complete
// temporary file is moved to the target without a transfer. Sizes are 64-bit.
#ifndef SHELL_WEBFILEDOWNLOADER_H
#define SHELL_WEBFILEDOWNLOADER_H

#include <QDateTime>
#include <QString>

class IDBFilesInterface;
class IProgress;

class TWebFileDownloader
{
public:
    TWebFileDownloader(const QString& AURL, const QString& ASaveFileName, bool BackUpIfExists);
    ~TWebFileDownloader();
    TWebFileDownloader(const TWebFileDownloader&) = delete;
    TWebFileDownloader& operator=(const TWebFileDownloader&) = delete;

    // True when the target now holds the complete file; false when the user stopped (the
    // temporary file and its record stay for a later resume). Errors are raised.
    bool GetFile();

    // The server file's size (Content-Length) and date (Last-Modified); the first read fetches
    // the headers.
    qint64 InetFileSize();
    QDateTime InetFileDate();

    // Where the progress goes and whence a stop comes; nullptr (the default): a wait window
    // "Идет загрузка файла" with a stop button while the transfer runs.
    void SetProgressTarget(IProgress* Value) { FProgress = Value; }

    const QString& LocalSaveFile() const { return FLocalSaveFile; }
    // Bytes received by the last GetFile, and the bytes the temporary file held before it.
    qint64 Downloaded() const { return FDownloaded; }
    qint64 DownloadedBefore() const { return FDownloadedBefore; }

    // The file of the download records.
    static QString StateFileName();

private:
    void fetchHeaders();
    bool transfer(qint64 RangeStart);
    void writeState();
    void progress(IProgress* Target);
    void finish();

    QString FUrl;
    QString FFileName;
    QString FLocalSaveFile;
    bool FMakeBackUp = false;
    bool FHeadersRead = false;
    bool FReget = false;
    QDateTime FInetFileDate;
    qint64 FInetFileSize = -1;
    qint64 FDownloaded = 0;
    qint64 FDownloadedBefore = 0;
    qint64 FDownloadStarted = 0;
    qint64 FLastProgress = 0;
    qint64 FTimesLabelUpdated = -1;
    bool FStopDownload = false;
    IProgress* FProgress = nullptr;
};

// The program's own update: the archive BaseURL + "<program>_7z.7z" (lower case), when the server's
// copy is at least 2 minutes newer than the current program (the store's copy in StoreFolder, else
// LocalFolder's, else the running file) and the user agrees, is downloaded and unpacked (never
// run); the executable in it is taken only when its detached signature, also in the archive,
// verifies (shell/ProgramSignature.h). Both go to the store (or LocalFolder without one), and the
// running executable is replaced through UpdateProgramFile. True when it was replaced; every
// failure is shown as one notice and gives false.
bool WebUpdateProgram(const QString& BaseURL, IDBFilesInterface* Files, const QString& StoreFolder,
                      const QString& LocalFolder);
// The main window's "Обновить программу": WebUpdateProgram from the update server of the
// workstation settings (a setting without a built-in value), into the store's and the shared
// folder's "exe".
void WebUpdateProgramFromSettings();

#endif // SHELL_WEBFILEDOWNLOADER_H
