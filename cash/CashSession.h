// The unsaved-check file of a cash window: the rows of its check in the dataset layer's own file
// form (field list with types, then rows), under the local data folder in "cashtmp", named after
// the window's component name + "_cashform.cds". It is rewritten after every change of the check,
// always whole into a new file that is synced to disk and then renamed over the old one, so a
// crash while writing leaves the previous check on disk. A new check offers the file's rows when
// the file was written today (from 00:00 of the day of Now).
#ifndef CASH_CASHSESSION_H
#define CASH_CASHSESSION_H

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

class QIODevice;
class TCashCheck;
class TClientDataSet;

class TCashSession
{
public:
    explicit TCashSession(const QString& ComponentName) : FComponentName(ComponentName) {}

    // The file's name; creates the folder "cashtmp" when it is missing.
    QString FileName() const;
    static QString FileNameFor(const QString& ComponentName);

    // Writes the rows to the file atomically.
    void Save(TClientDataSet* Rows) const;
    // Write fills a new file beside FileName ("<name>.XXXXXX") that replaces it only once complete
    // and on disk, the folder synced after; an exception of Write leaves the old file as it was and
    // no new file behind. A crash before the rename leaves the new file: RemoveTemporaryFiles.
    static void WriteAtomically(const QString& FileName, const std::function<void(QIODevice&)>& Write);
    // Deletes a file, when it exists, and syncs its folder, so that deletions reach the disk in
    // the order they were made.
    static void RemoveFile(const QString& FileName);
    // Syncs the folder of FileName (a new or renamed entry reaches the disk).
    static void SyncFolder(const QString& FileName);

    // The file exists and was written not earlier than 00:00 of Now's day.
    bool IsOfDay(const QDateTime& Now) const;
    // Rows of the file when it is of Now's day; 0 otherwise. Throws when the file cannot be read.
    int RowsToOffer(const QDateTime& Now) const;
    // Loads the file's rows into Check (through a copy in the temporary folder, deleted after):
    // "Список полей изменился, восстановление невозможно." when a stored field of the check is
    // missing from the file or has another type.
    void Restore(TCashCheck& Check) const;
    // The offer of a new check: when the file of today holds rows and the cashier answers OK to
    // "Восстановить не сохраненные данные из последней сессии?", Check takes them. Any error is
    // shown as a warning under "Восстановление данных предыдущей сессии" and the check stays
    // closed. True when rows were restored.
    bool OfferRestore(TCashCheck& Check, const QDateTime& Now) const;
    // Deletes the file (after the check was stored).
    void Delete() const;
    // Deletes what writes of this window's files cut short by a crash left beside them
    // ("<component>_cashform.<kind>.XXXXXX"); the recovery of a window that opens.
    void RemoveTemporaryFiles() const;

    // True when the rows must come back without the cashier's word (the devices already worked on
    // them): OfferRestore then restores a file of any day without asking.
    std::function<bool()> MustRestore;

private:
    QString FComponentName;
};

// Called before each system call that puts the cash desk's files on disk, for tests that stop the
// program there: "write" (Out: the file, Data: the bytes; the hook may write a part of them
// itself), "fdatasync", "link" (a new file given its temporary name), "rename" (a new file put
// over File), "fsync" (of File's folder) and "unlink". File: the name, without its folder, of the file written, replaced or deleted.
using TCashSyncHook =
    std::function<void(const char* Call, const QString& File, QIODevice* Out, const QByteArray& Data)>;
void SetCashSyncHook(TCashSyncHook Hook);
void CashSyncPoint(const char* Call, const QString& FileName, QIODevice* Out = nullptr,
                   const QByteArray& Data = QByteArray());

#endif // CASH_CASHSESSION_H
