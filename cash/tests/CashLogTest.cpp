// The cashier log read back as Windows-1251: edits of posted rows only, deletions, cancelled and
// closed checks one numbered line a row, the number going on in the settings; switched off.
#include "cash/tests/CashFixture.h"

#include "cash/CashLog.h"
#include "core/SysUtils.h"
#include "core/kmStringUtilsCodePage.h"

#include <QFile>

namespace {

// The process's decimal separator in a price text written with ".".
QString dec(const char* text)
{
    // Each dot in the text is replaced, so an expected line may hold dots only as decimal
    // separators.
    return QString::fromUtf8(text).replace(u'.', FormatSettings.DecimalSeparator);
}

// Row edits go through the check's dataset, where the attached hooks log changed and deleted rows;
// CheckUserLog logs the rows of the whole check at once. The tests read the file back through
// logLines. Each test begins with no log file and an empty check.
class CashLogTest : public CashTest
{
protected:
    void SetUp() override
    {
        CashTest::SetUp();
        QFile::remove(CashUserLogFileName());
        // The setting holds the next number to give out, not the last one used: the first line
        // logged gets 7.
        AppIniFile().WriteInteger(QStringLiteral("generators"), QStringLiteral("gencashlogfile"), 7);
        check.OpenEmpty();
        check.AddRowHooks(&hooks);
    }

    // The lines without the log's own time stamp and without the event's time.
    static QStringList logLines()
    {
        QFile f(CashUserLogFileName());
        // A log file that was never created gives an empty list, the same as a log without lines.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = f.readAll();
        QStringList out;
        for (const QString& line : QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            // Everything up to the first double space is cut and the rest split at tabs. Field 1,
            // the event's time, is dropped below because it differs from run to run.
            QStringList parts = line.mid(line.indexOf(QStringLiteral("  ")) + 2).split(u'\t');
            if (parts.size() > 1)
                parts.removeAt(1);
            out << parts.join(u'|').trimmed();
        }
        return out;
    }

    // Sets the current row to n/d in one Edit and Post, so a single post carries the whole
    // fraction.
    void setQuantity(qint64 n, int d)
    {
        check.TaThis()->Edit();
        check.TaThis()->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(n);
        check.TaThis()->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetAsInteger(d);
        check.TaThis()->Post();
    }

    TCashCheck check;
    TCashUserLogHooks hooks;
};

} // namespace

TEST_F(CashLogTest, ChangesDeletionsAndClosingAreNumberedLinesInWindows1251)
{
    addRow(check, 91, 71, "1201", 100, 100, 2);
    EXPECT_TRUE(logLines().isEmpty()) << "a new row is not logged";
    setQuantity(2, 1);
    setQuantity(4, 2);
    EXPECT_TRUE(logLines().isEmpty()) << "2/2 is the same quantity";
    setQuantity(3, 1);
    addRow(check, 92, 72, "2001", 12.345, 12.345, 3, 10);
    check.TaThis()->Delete();

    // The old value stands in brackets as it was stored: the unlogged change to 4/2 shows up as
    // 3(4/2). A denominator of 1 is left out.
    EXPECT_EQ(logLines(), QStringList({dec("7|изменение|71(71)|Товар 1201|3(4/2) x 100.00(100.00)"),
                                       dec("8|удаление|72|Товар 2001|3/10 x 12.345")}));
    QFile f(CashUserLogFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains(QStringLiteral("изменение").toUtf8()));

    // Only the file goes; the counter stays in the settings, so the next line is 9.
    QFile::remove(CashUserLogFileName());
    addRow(check, 0, 73, "1250", 5.5, 5.5, 1);
    addRow(check, 0, 73, "1250", 5.5, 5.5, 1);
    addRow(check, 0, 73, "1250", 5.5, 5.5, 1);
    CheckUserLog(check, TUserLogSaveType::sulsClose);
    EXPECT_EQ(logLines(), QStringList({dec("9|закрытие окна|71|Товар 1201|3 x 100.00"), dec("10|закрытие окна|73|Товар 1250|1 x 5.50"),
                                       dec("11|закрытие окна|73|Товар 1250|1 x 5.50"), dec("12|закрытие окна|73|Товар 1250|1 x 5.50")}));
    EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("generators"), QStringLiteral("gencashlogfile"), 0), 13);
}

TEST_F(CashLogTest, EmptyCancelAndSwitchedOffLogWriteNothing)
{
    CheckUserLog(check, TUserLogSaveType::sulsCancel);
    EXPECT_TRUE(logLines().isEmpty());

    addRow(check, 91, 71, "1201", 100, 100, 2);
    AppIniFile().SetCheckRosnUserLog(false);
    setQuantity(5, 1);
    CheckUserLog(check, TUserLogSaveType::sulsCancel);
    EXPECT_TRUE(logLines().isEmpty());

    AppIniFile().SetCheckRosnUserLog(true);
    CheckUserLog(check, TUserLogSaveType::sulsCancel);
    // Neither the empty check nor the switched-off log used up a number, so this is still 7. The
    // quantity is 5 because the edit made meanwhile did reach the row.
    EXPECT_EQ(logLines(), QStringList({dec("7|отмена чека|71|Товар 1201|5 x 100.00")}));

    // A changed price shows the stored one, also without the dataset's change log (as in the window).
    check.TaThis()->SetLogChanges(false);
    check.TaThis()->Edit();
    check.TaThis()->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Currency::fromDouble(120.5));
    check.TaThis()->Post();
    EXPECT_EQ(logLines().last(), dec("8|изменение|71(71)|Товар 1201|5(5) x 120.50(100.00)"));
}
