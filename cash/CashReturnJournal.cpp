/*
 * Turns a record into one tab-separated line and appends it to the text file of its day.
 * WriteRosnJournal does the file work and takes name, header and line from the other functions.
 * The header and the line list the same fields separately, so both must change together.
 */
#include "cash/CashReturnJournal.h"

#include "core/Exception.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmStringUtilsConv.h"
#include "services/kmFiles.h"

#include <QDir>
#include <QFile>

namespace {

QString crjOneLine(QString Text)
{
    Text.replace(u'\t', u' ');
    Text.replace(u'\r', u' ');
    Text.replace(u'\n', u' ');
    return Text;
}

} // namespace

// The 18 names stand in the order of the values in RosnJournalLine.
QString RosnJournalHeader()
{
    return QStringLiteral("regdt\tid_storage\tid_invoice\tnum_doc\tdiscount_perc_inv\tid\tcode\tamount\tamount_dnmr\tprice\t"
                          "Name\tdiscount_perc\tcard\tseria\tid_inout_rows\tisout_invoice\tMARK\t"
                          "discount_withsummary_inv");
}

QString RosnJournalLine(const TRosnJournalRecord& R, const QTime& Time)
{
    QString mark = R.Mark;
    // The pair goes first, so that CR LF gives one separator; replacing the single characters
    // first would give two.
    mark.replace(QStringLiteral("\r\n"), QStringLiteral("<ENTERSEPARATOR>"));
    mark.replace(u'\n', QStringLiteral("<ENTERSEPARATOR>"));
    mark.replace(u'\r', QStringLiteral("<ENTERSEPARATOR>"));
    const QStringList values{Time.toString(QStringLiteral("hh:mm:ss")),
                             QString::number(R.IdStorage),
                             QString::number(R.IdInvoice),
                             QString::number(R.NumDoc),
                             kmFloatToStr(R.DiscountPercInv),
                             QString::number(R.Id),
                             QString::number(R.Code),
                             QString::number(R.Amount),
                             QString::number(R.AmountDnmr),
                             CurrToStrPoint(R.Price),
                             crjOneLine(R.Name),
                             kmFloatToStr(R.DiscountPerc),
                             QString::number(R.Card),
                             crjOneLine(R.Seria),
                             QString::number(R.IdInOutRows),
                             R.IsOutInvoice ? QStringLiteral("1") : QStringLiteral("0"),
                             crjOneLine(mark),
                             kmFloatToStr(R.DiscountWithSummaryInv)};
    return values.join(u'\t');
}

// The folder is joined without a separator, so it has to end with one. 5 March 2024 gives
// 2024_03_05.txt.
QString RosnJournalFileName(const QDate& Day)
{
    return GetAppLocalDataFolder() + QStringLiteral("journal1/") + Day.toString(QStringLiteral("yyyy_MM_dd"))
        + QStringLiteral(".txt");
}

// File name and time come from the same Now, so a record written around midnight lands in the file
// of its own day.
void WriteRosnJournal(const TRosnJournalRecord& Record, const QDateTime& Now)
{
    const QString name = RosnJournalFileName(Now.date());
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile file(name);
    // Tested before opening, because opening creates the file. An existing empty file gets a
    // header too.
    const bool isNew = !file.exists() || file.size() == 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw Exception(QStringLiteral("Не могу открыть файл ") + name + QStringLiteral(": ") + file.errorString());
    QByteArray bytes;
    if (isNew)
        bytes += StringToAnsi(RosnJournalHeader()) + "\r\n";
    bytes += StringToAnsi(RosnJournalLine(Record, Now.time())) + "\r\n";
    // Writing is buffered, so a full disk may show up only at the flush.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw Exception(QStringLiteral("Не могу записать в файл ") + name + QStringLiteral(": ") + file.errorString());
}
