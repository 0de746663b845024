/*
 * Turns one line of a machine listing into a TFTPListRec: it cuts the line at the first blank,
 * walks the facts before it and takes the rest as the name. The record is filled locally and
 * reaches the caller when the whole line has passed.
 */
#include "exchange/FtpThreadListing.h"

#include <QTimeZone>

bool ParseMlsdLine(const QString& Line, TFTPListRec& Rec)
{
    QString line = Line;
    while (line.endsWith(u'\r') || line.endsWith(u'\n'))
        line.chop(1);
    // Later blanks belong to the name: "type=file; a b.txt" yields "a b.txt".
    const qsizetype blank = line.indexOf(u' ');
    if (blank <= 0 || blank + 1 >= line.size())
        return false;
    TFTPListRec rec;
    rec.OriginalLine = Line;
    rec.Mask = QStringLiteral("mlsd");
    rec.FileName = line.mid(blank + 1);
    QString type;
    bool sized = false;
    for (const QString& fact : line.left(blank).split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = fact.indexOf(u'=');
        if (eq <= 0)
            return false;
        const QString key = fact.left(eq).toLower();
        const QString value = fact.mid(eq + 1);
        if (key == u"type") {
            type = value.toLower();
        } else if (key == u"size") {
            bool ok = false;
            rec.FileSize = value.toLongLong(&ok);
            if (!ok || rec.FileSize < 0)
                return false;
            sized = true;
        } else if (key == u"modify") {
            // A fraction of a second is cut off: 20240102100000.123 is read as 20240102100000.
            QDateTime time = QDateTime::fromString(value.left(14), QStringLiteral("yyyyMMddHHmmss"));
            if (!time.isValid())
                return false;
            // Keeps the digits as parsed and changes just the zone they count in.
            time.setTimeZone(QTimeZone::utc());
            rec.FileTime = time;
        } else if (key == u"perm") {
            rec.Permission = value;
            rec.Readable = value.contains(u'r', Qt::CaseInsensitive) || value.contains(u'l', Qt::CaseInsensitive);
        }
    }
    if (type != u"file" && type != u"dir")
        return false;
    rec.Directory = type == u"dir";
    // A folder gets 0 even if a size was sent; a file without one gets -1, which differs from an
    // empty file.
    if (rec.Directory || !sized)
        rec.FileSize = rec.Directory ? 0 : -1;
    Rec = rec;
    return true;
}
