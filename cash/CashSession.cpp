#include "cash/CashSession.h"

#include "cash/CashCheck.h"
#include "core/CoreHints.h"
#include "core/Exception.h"
#include "core/Questions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/kmFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTimeZone>

namespace {

TCashSyncHook& syncHook()
{
    static TCashSyncHook hook;
    return hook;
}

} // namespace

void SetCashSyncHook(TCashSyncHook Hook)
{
    syncHook() = std::move(Hook);
}

void CashSyncPoint(const char* Point, QIODevice* Out, const QByteArray& Data)
{
    if (syncHook())
        syncHook()(Point, Out, Data);
}

QString TCashSession::FileNameFor(const QString& ComponentName)
{
    const QString folder = GetAppLocalDataFolder() + QStringLiteral("cashtmp");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + ComponentName + QStringLiteral("_cashform.cds");
}

QString TCashSession::FileName() const
{
    return FileNameFor(FComponentName);
}

void TCashSession::WriteAtomically(const QString& FileName, const std::function<void(QIODevice&)>& Write)
{
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Не удалось создать файл '%1': %2").arg(FileName, file.errorString()));
    try {
        Write(file);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    const QByteArray name = QFileInfo(FileName).fileName().toUtf8();
    CashSyncPoint("replace", nullptr, name);
    // commit() flushes, syncs and renames the new file over the old one.
    if (!file.commit())
        throw Exception(QStringLiteral("Не удалось записать файл '%1': %2").arg(FileName, file.errorString()));
    CashSyncPoint("replaced", nullptr, name);
}

void TCashSession::Save(TClientDataSet* Rows) const
{
    WriteAtomically(FileName(), [Rows](QIODevice& out) { Rows->SaveToStream(out, dfBinary); });
}

bool TCashSession::IsOfDay(const QDateTime& Now) const
{
    const QFileInfo info(FileName());
    if (!info.exists())
        return false;
    return info.lastModified() >= QDateTime(Now.date(), QTime(0, 0), Now.timeZone());
}

int TCashSession::RowsToOffer(const QDateTime& Now) const
{
    if (!IsOfDay(Now))
        return 0;
    TClientDataSet probe;
    probe.LoadFromFile(FileName());
    return probe.RecordCount();
}

void TCashSession::Restore(TCashCheck& Check) const
{
    // The copy keeps the file as it was while the check is loaded from it.
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/tempcdsXXXXXX.CDS"));
    if (!copy.open())
        throw Exception(QStringLiteral("Не удалось создать временный файл: %1").arg(copy.errorString()));
    {
        QFile source(FileName());
        if (!source.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Не удалось открыть файл '%1': %2").arg(FileName(), source.errorString()));
        while (!source.atEnd()) {
            const QByteArray chunk = source.read(1 << 16);
            if (chunk.isEmpty() || copy.write(chunk) != chunk.size())
                throw Exception(QStringLiteral("Не удалось скопировать файл '%1'").arg(FileName()));
        }
        copy.flush();
    }
    TClientDataSet probe;
    probe.LoadFromFile(copy.fileName());
    const TClientDataSet* rows = Check.TaThis();
    for (const QString& name : TCashCheck::StoredFieldNames()) {
        const TField* own = rows->FieldByName(name);
        const TField* stored = probe.FindField(name);
        if (!stored || stored->DataType() != own->DataType())
            throw Exception(QStringLiteral("Список полей изменился, восстановление невозможно."));
    }
    probe.Close();
    Check.LoadRowsFromFile(copy.fileName());
}

bool TCashSession::OfferRestore(TCashCheck& Check, const QDateTime& Now) const
{
    try {
        const auto rowsInFile = [this] {
            TClientDataSet probe;
            probe.LoadFromFile(FileName());
            return probe.RecordCount();
        };
        if (MustRestore && MustRestore() && QFileInfo::exists(FileName()) && rowsInFile() > 0) {
            // The register or the terminal worked on these rows: they are not the cashier's to drop.
            Restore(Check);
            CoreCreateHint(QStringLiteral("Восстановлен чек прошлой сессии: он уже мог быть оплачен или напечатан"),
                           QStringLiteral("Восстановление данных предыдущей сессии"), 10, mtWarning);
            return true;
        }
        if (RowsToOffer(Now) <= 0)
            return false;
        if (AskConfirm(QStringLiteral("Восстановить не сохраненные данные из последней сессии?")) != 1)
            return false;
        Restore(Check);
        return true;
    } catch (...) {
        Check.Close();
        CoreCreateHint(CurrentExceptionMessage(), QStringLiteral("Восстановление данных предыдущей сессии"), -1,
                       mtWarning);
        return false;
    }
}

void TCashSession::Delete() const
{
    QFile::remove(FileName());
}
