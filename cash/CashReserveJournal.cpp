// The reserve journal: one day's file, records appended in Windows-1251 with CR LF.
#include "cash/CashReserveJournal.h"

#include "core/Exception.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmStringUtilsConv.h"
#include "platform/dataset/DataSet.h"
#include "services/kmFiles.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace {

// A value kept on its line and in its column.
QString journalValue(QString Value)
{
    // The pair goes first so that one CR LF gives one marker. With the single characters replaced
    // first, the same line break would give two.
    Value.replace(QStringLiteral("\r\n"), QStringLiteral("<ENTERSEPARATOR>"));
    Value.replace(u'\r', QStringLiteral("<ENTERSEPARATOR>"));
    Value.replace(u'\n', QStringLiteral("<ENTERSEPARATOR>"));
    Value.replace(u'\t', u' ');
    return Value;
}

// A missing column and a null both read as 0, so check rows that lack some of the columns can
// still be journalled.
qint64 journalInt(const TDataSet& Rows, const QString& Name)
{
    const TField* f = Rows.FindField(Name);
    return f && !f->IsNull() ? f->AsLargeInt() : 0;
}

QString journalText(const TDataSet& Rows, const QString& Name)
{
    const TField* f = Rows.FindField(Name);
    return f ? f->AsString() : QString();
}

} // namespace

// The folder is joined without a separator, so GetAppLocalDataFolder() has to end in a slash.
// Month and day are padded to two digits, which makes the file names sort by day.
QString RosnJournalFileName(const QDate& Day)
{
    return GetAppLocalDataFolder() + QStringLiteral("journal1/") + Day.toString(QStringLiteral("yyyy_MM_dd")) +
           QStringLiteral(".txt");
}

// The 18 names stand in the same order as the values in RosnJournalLine(). A column added to one
// must be added to the other at the same place.
QString RosnJournalHeader()
{
    return QStringLiteral("regdt\tid_storage\tid_invoice\tnum_doc\tdiscount_perc_inv\tid\tcode\tamount\tamount_dnmr\t"
                          "price\tName\tdiscount_perc\tcard\tseria\tid_inout_rows\tisout_invoice\tMARK\t"
                          "discount_withsummary_inv");
}

// Free text goes through journalValue(), while the numbers cannot hold a tab or a line break. Only
// the time is written, because the day is in the file name.
QString RosnJournalLine(const TRosnJournalRecord& R, const QTime& Time)
{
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
                             journalValue(R.Name),
                             kmFloatToStr(R.DiscountPerc),
                             QString::number(R.Card),
                             journalValue(R.Seria),
                             QString::number(R.IdInoutRows),
                             R.IsOutInvoice ? QStringLiteral("1") : QStringLiteral("0"),
                             journalValue(R.Mark),
                             kmFloatToStr(R.DiscountWithSummaryInv)};
    return values.join(u'\t');
}

// The file's day and the time on the lines both come from Now, so all records of one call carry
// the same time.
void WriteRosnJournal(const QList<TRosnJournalRecord>& Records, const QDateTime& Now)
{
    const QString name = RosnJournalFileName(Now.date());
    const QString folder = QFileInfo(name).absolutePath();
    // mkpath() also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("Не удалось создать папку ") + folder);
    QFile file(name);
    // Asked before open(), since opening for append creates the file and would hide that it was
    // missing. An existing empty file counts as new and gets the header too.
    const bool isNew = !file.exists() || file.size() == 0;
    if (!file.open(QIODevice::Append))
        throw Exception(QStringLiteral("Не удалось открыть файл ") + name + QStringLiteral(": ") + file.errorString());
    QString text;
    if (isNew)
        text += RosnJournalHeader() + QStringLiteral("\r\n");
    const QTime time = Now.time();
    for (const TRosnJournalRecord& r : Records)
        text += RosnJournalLine(r, time) + QStringLiteral("\r\n");
    // The written count is compared with the converted bytes, not with the characters of the text.
    // The flush is checked as well because QFile buffers, so a write error may show only there.
    const QByteArray bytes = StringToAnsi(text);
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw Exception(QStringLiteral("Не удалось записать файл ") + name + QStringLiteral(": ") + file.errorString());
}

// NumDoc and IdInoutRows keep 0, and IsOutInvoice keeps true, which marks the line as a sale.
// Return lines are filled by TCashReturn::WriteJournal() instead.
TRosnJournalRecord RosnJournalRecordOfRow(TDataSet& Rows, qint64 IdStorage, qint64 IdInvoice, double DiscountPercInv,
                                          double DiscountWithSummaryInv)
{
    TRosnJournalRecord r;
    r.IdStorage = IdStorage;
    r.IdInvoice = IdInvoice;
    r.DiscountPercInv = DiscountPercInv;
    r.DiscountWithSummaryInv = DiscountWithSummaryInv;
    r.Id = journalInt(Rows, QStringLiteral("ID_NEW"));
    r.Code = journalInt(Rows, QStringLiteral("ID_GOODS"));
    r.Amount = journalInt(Rows, QStringLiteral("QUANTITY"));
    r.AmountDnmr = int(journalInt(Rows, QStringLiteral("QUANTITY_DNMR")));
    if (const TField* f = Rows.FindField(QStringLiteral("PRICE")))
        r.Price = f->AsCurrency();
    r.Name = journalText(Rows, QStringLiteral("NAME"));
    if (const TField* f = Rows.FindField(QStringLiteral("DISCOUNTPERCENT")))
        r.DiscountPerc = f->AsFloat();
    r.Card = journalInt(Rows, QStringLiteral("ID_CARDS"));
    r.Seria = journalText(Rows, QStringLiteral("SERIA"));
    r.Mark = journalText(Rows, QStringLiteral("MARKS_BARCODES"));
    return r;
}

QList<TRosnJournalRecord> RosnJournalRecordsOfRows(TDataSet& Rows, qint64 IdStorage, qint64 IdInvoice,
                                                   double DiscountPercInv, double DiscountWithSummaryInv)
{
    QList<TRosnJournalRecord> out;
    for (int i = 0; i < Rows.RowCount(); ++i) {
        // RosnJournalRecordOfRow() reads whichever row is current, so the cursor has to stand on
        // row i before the call.
        const TDataSet::TRowScope row(&Rows, i);
        out << RosnJournalRecordOfRow(Rows, IdStorage, IdInvoice, DiscountPercInv, DiscountWithSummaryInv);
    }
    return out;
}
