// The reserve journal read back by Python's csv module: a header, one record a line, Windows-1251.
#include "cash/CashReserveJournal.h"

#include "testkit/TempAppFolder.h"

#include <QProcess>

namespace {

// Writes journal records under a temporary application folder and checks them twice: as raw bytes
// for line ends and encoding, and as rows split by an independent reader for columns. csvRows does
// the second part in a python3 process, so that program must be on the path.
class CashReserveJournalTest : public TempAppFolder
{
protected:
    // The rows csv reads from the file (tab-separated, cp1251), as JSON lists.
    static QStringList csvRows(const QString& FileName)
    {
        QProcess py;
        // QUOTE_NONE makes quote marks plain characters, and newline='' leaves line ends to the
        // csv reader. json.dumps escapes control characters, so each record prints as one line and
        // the output can be split on line feeds.
        py.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv,json,sys\n"
                                 "with open(sys.argv[1], newline='', encoding='cp1251') as f:\n"
                                 "    for r in csv.reader(f, delimiter='\\t', quoting=csv.QUOTE_NONE):\n"
                                 "        print(json.dumps(r, ensure_ascii=False))\n"),
                  FileName});
        EXPECT_TRUE(py.waitForFinished(20000));
        EXPECT_EQ(0, py.exitCode()) << py.readAllStandardError().toStdString();
        return QString::fromUtf8(py.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
};

TEST_F(CashReserveJournalTest, RecordsStayOnTheirLinesAndColumns)
{
    TRosnJournalRecord sale;
    sale.IdStorage = 11;
    sale.IdInvoice = 0;
    sale.DiscountPercInv = -5.5;
    sale.Code = 71;
    sale.Amount = 1;
    sale.AmountDnmr = 10;
    sale.Price = Currency::fromDouble(12.3);
    sale.Name = QStringLiteral("Аспирин\tшип.");
    sale.Card = 91;
    sale.Seria = QStringLiteral("A1");
    // A multi-line mark with a group separator stays one value.
    sale.Mark = QStringLiteral("0104600000000001215abc\x1d" "91EE06\r\n0104600000000002\n3");
    TRosnJournalRecord ret = sale;
    ret.IsOutInvoice = false;
    ret.Mark.clear();
    const QDateTime when(QDate(2026, 3, 4), QTime(9, 5, 7));
    // Two separate calls add to the same day's file, so the header must be written just once: it
    // and two records give the three line ends counted below.
    WriteRosnJournal({sale}, when);
    WriteRosnJournal({ret}, when);

    const QString name = RosnJournalFileName(when.date());
    EXPECT_TRUE(name.endsWith(QStringLiteral("/journal1/2026_03_04.txt"))) << name.toStdString();
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(3, bytes.count("\r\n"));
    // Equal counts of CRLF and LF show that no bare line feed from the mark got into the file.
    EXPECT_EQ(3, bytes.count('\n'));
    EXPECT_TRUE(bytes.contains("\xc0\xf1\xef\xe8\xf0\xe8\xed")); // "Аспирин" in Windows-1251

    const QStringList rows = csvRows(name);
    ASSERT_EQ(3, rows.size());
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("[\"regdt\", \"id_storage\"")));
    // The tab in the name becomes a space, and each line break in the mark, CRLF or LF, becomes
    // one separator. The group separator stays; JSON shows it as an escape.
    EXPECT_EQ(QStringLiteral("[\"09:05:07\", \"11\", \"0\", \"0\", \"-5.5\", \"0\", \"71\", \"1\", \"10\", \"12.30\", "
                             "\"Аспирин шип.\", \"0\", \"91\", \"A1\", \"0\", \"1\", "
                             "\"0104600000000001215abc\\u001d91EE06<ENTERSEPARATOR>0104600000000002<ENTERSEPARATOR>3\", "
                             "\"0\"]"),
              rows[1]);
    // An empty mark still takes up its column, between the 0 for IsOutInvoice and the last value.
    EXPECT_TRUE(rows[2].contains(QStringLiteral("\"0\", \"\", \"0\"]"))) << rows[2].toStdString();
}

TEST_F(CashReserveJournalTest, AnUnwritableFolderRaises)
{
    const QDateTime when(QDate(2026, 3, 4), QTime(9, 0));
    const QString folder = QFileInfo(RosnJournalFileName(when.date())).absolutePath();
    // The parent has to exist, or the blocking file could not be created.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_ANY_THROW(WriteRosnJournal({TRosnJournalRecord()}, when));
}

} // namespace
