/*
 * Gives access to the registered EGAIS commands and writes the stored packdata of an imported
 * document to a new .zip file, reporting a missing id or empty data with a hint and a failed write
 * with an exception.
 */
#include "import/ImportInvoiceFormLinks.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmShowHintUnit.h"
#include "services/kmFiles.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

IImportEgaisCommands* ImportEgaisCommands() { return Registered<IImportEgaisCommands>(); }

QString OpenImportPackData(qint64 IDImportInvoice, bool Open)
{
    if (IDImportInvoice == 0) {
        CreateHintE(QStringLiteral("Не указан ID в данной записи"));
        return QString();
    }
    const QVariant pack = DM->QueryValue(QStringLiteral("select packdata from import_invoices where id = :id"),
                                         {IDImportInvoice});
    const QByteArray data = pack.isValid() && !VarIsNull(pack) ? pack.toByteArray() : QByteArray();
    if (data.isEmpty()) {
        CreateHintE(QStringLiteral("Исходных данных в данной записи нет"));
        return QString();
    }
    const QString folder = GetTMPPackDir();
    QDir().mkpath(folder);
    const QString path = GetUniqueFileName1(folder, QStringLiteral("tmp_pack_"), QStringLiteral(".zip"));
    QFile file(path);
    // A short write counts as a failure too, because write returns the number of bytes it took.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        throw Exception(QStringLiteral("Не удалось записать файл ") + path);
    // Closing flushes Qt's buffer, so the program started next finds the whole file.
    file.close();
    if (Open)
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return path;
}
