// The sale's header file of a close.
#include "cash/CashCloseState.h"

#include "cash/CashSession.h"
#include "core/Exception.h"

#include <QFile>

QString TCashSaleHeader::FileNameFor(const QString& SessionFileName)
{
    QString name = SessionFileName;
    // Turns "w1_cashform.cds" into "w1_cashform.close.json"; the ending matches in either case,
    // and a name without it just gets the new ending.
    if (name.endsWith(QStringLiteral(".cds"), Qt::CaseInsensitive))
        name.chop(4);
    return name + QStringLiteral(".close.json");
}

bool TCashSaleHeader::Load(const QString& FileName, TCashSaleHeader& Header)
{
    QFile f(FileName);
    if (!f.exists())
        return false;
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось открыть файл ") + FileName + QStringLiteral(": ") + f.errorString());
    // Assigned only once the whole text has parsed, so a damaged file raises and leaves the
    // caller's Header as it was.
    Header = FromJson(f.readAll());
    return true;
}

void TCashSaleHeader::Save(const QString& FileName) const
{
    const QByteArray data = ToJson();
    TCashSession::WriteAtomically(FileName, [&data](QIODevice& Device) {
        // A short write raises inside the callback, so WriteAtomically does not get a normal
        // return for half a header.
        if (Device.write(data) != data.size())
            throw Exception(QStringLiteral("Не удалось записать состояние закрытия чека"));
    });
}

void TCashSaleHeader::Delete(const QString& FileName)
{
    TCashSession::RemoveFile(FileName);
}
