/*
 * Checks how single lines of an FTP machine listing become file records, through a table of
 * accepted and refused lines and a separate check of the time.
 */
#include "exchange/FtpThreadListing.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

TEST(FtpListing, MachineListingLines)
{
    const struct
    {
        const char* Line;
        bool Read;
        const char* Name;
        bool Directory;
        qint64 Size;
    } cases[] = {
        {"type=file;size=12;modify=20240102100000;perm=adfrw; report.txt\r", true, "report.txt", false, 12},
        {"Type=DIR;Modify=20240102100000; sub folder", true, "sub folder", true, 0},
        {"type=file;modify=20240102100000;  two  blanks ", true, " two  blanks ", false, -1},
        {"type=file;size=3; a;b=c.txt", true, "a;b=c.txt", false, 3},
        {"type=cdir;modify=20240102100000; .", false, "", false, 0},
        {"type=pdir; ..", false, "", false, 0},
        {"type=OS.unix=slink:/x; link", false, "", false, 0},
        {"type=file;size=-5; neg", false, "", false, 0},
        {"type=file;size=9x; bad", false, "", false, 0},
        {"type=file;modify=2024; bad", false, "", false, 0},
        {"type=file;size=1;", false, "", false, 0},
        {"no facts here", false, "", false, 0},
        {"", false, "", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        TFTPListRec rec;
        ASSERT_EQ(c.Read, ParseMlsdLine(QString::fromUtf8(c.Line), rec));
        // A refused line has no record to compare, so its last three columns are fillers.
        if (!c.Read)
            continue;
        // One blank parts the facts from the name and whatever follows belongs to the name:
        // "a;b=c.txt" keeps its semicolon.
        EXPECT_EQ(QString::fromUtf8(c.Name), rec.FileName);
        EXPECT_EQ(c.Directory, rec.Directory);
        // A file without a size fact is expected as -1, a folder without one as 0.
        EXPECT_EQ(c.Size, rec.FileSize);
    }
    TFTPListRec rec;
    ASSERT_TRUE(ParseMlsdLine(QStringLiteral("type=file;size=1;modify=20240102103000.123; x"), rec));
    // The .123 fraction is dropped: the expected time is exactly 10:30:00 UTC.
    EXPECT_EQ(QDateTime(QDate(2024, 1, 2), QTime(10, 30), QTimeZone::utc()), rec.FileTime);
}

} // namespace
