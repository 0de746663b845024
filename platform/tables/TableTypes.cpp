#include "platform/tables/TableTypes.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>

const std::vector<TLangDriver>& LangDrivers()
{
    // 0x57 is the dBASE "ANSI" byte: the workstation's ANSI code page, Windows-1251 here.
    static const std::vector<TLangDriver> drivers = {
        {QStringLiteral("ascii"), QStringLiteral("Paradox 'ascii'"), 437, 0x01},
        {QStringLiteral("intl"), QStringLiteral("Paradox 'intl'"), 437, 0x01},
        {QStringLiteral("ANSIINTL"), QStringLiteral("Pdox ANSI Intl"), 1252, 0x03},
        {QStringLiteral("ancyrr"), QStringLiteral("Pdox ANSI Cyrillic"), 1251, 0xC9},
        {QStringLiteral("cyrr"), QStringLiteral("Paradox Cyrr 866"), 866, 0x65},
        {QStringLiteral("DB437US0"), QStringLiteral("dBASE ENU cp437"), 437, 0x01},
        {QStringLiteral("DB850US0"), QStringLiteral("dBASE ENU cp850"), 850, 0x02},
        {QStringLiteral("DB866RU0"), QStringLiteral("dBASE RUS cp866"), 866, 0x26},
        {QStringLiteral("DBWINUS0"), QStringLiteral("dBASE ANSI"), 1251, 0x57},
        {QStringLiteral("DBWINRU0"), QStringLiteral("dBASE RUS cp1251"), 1251, 0xC9},
        {QStringLiteral("DBWINWE0"), QStringLiteral("dBASE WEurope cp1252"), 1252, 0x03},
        {QStringLiteral("FOXDOSRU"), QStringLiteral("FoxPro Russian MS-DOS"), 866, 0x65},
        {QStringLiteral("FOXWINRU"), QStringLiteral("FoxPro Russian Windows"), 1251, 0xC9},
    };
    return drivers;
}

const TLangDriver* FindLangDriver(const QString& name)
{
    const QString n = name.trimmed();
    for (const TLangDriver& d : LangDrivers())
        if (d.Name.compare(n, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

int CodePageOfDbfLanguageId(quint8 id)
{
    switch (id) {
    case 0x01: return 437;
    case 0x02: return 850;
    case 0x03: return 1252;
    case 0x26: return 866;
    case 0x57: return 1251;
    case 0x64: return 852;
    case 0x65: return 866;
    case 0x66: return 865;
    case 0x6A: return 737;
    case 0x6B: return 857;
    case 0x7D: return 1255;
    case 0x7E: return 1256;
    case 0xC8: return 1250;
    case 0xC9: return 1251;
    case 0xCA: return 1254;
    case 0xCB: return 1253;
    case 0xCC: return 1257;
    default: return 1251;
    }
}

quint8 DbfLanguageIdOfCodePage(int codePage)
{
    switch (codePage) {
    case 437: return 0x01;
    case 850: return 0x02;
    case 1252: return 0x03;
    case 866: return 0x26;
    case 852: return 0x64;
    case 865: return 0x66;
    case 737: return 0x6A;
    case 857: return 0x6B;
    case 1255: return 0x7D;
    case 1256: return 0x7E;
    case 1250: return 0xC8;
    case 1251: return 0xC9;
    case 1254: return 0xCA;
    case 1253: return 0xCB;
    case 1257: return 0xCC;
    default: return 0;
    }
}

TTextEncoding EncodingOfCodePage(int codePage)
{
    switch (codePage) {
    case 1251: return Encoding1251();
    case 866: return Encoding866();
    default: break;
    }
    static QMutex mutex;
    static QHash<int, TTextEncoding> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.find(codePage);
    if (it != cache.end())
        return *it;
    TTextEncoding enc;
    try {
        const QByteArray name = codePage >= 1250 && codePage <= 1258
            ? "windows-" + QByteArray::number(codePage)
            : "ibm" + QByteArray::number(codePage);
        enc = TTextEncoding(name);
    } catch (...) {
        // An unknown code page reads as 1251.
        enc = Encoding1251();
    }
    cache.insert(codePage, enc);
    return enc;
}

QString TableTypeExt(TTableType type)
{
    switch (type) {
    case ttParadox: return QStringLiteral(".DB");
    case ttDBase:
    case ttFoxPro: return QStringLiteral(".DBF");
    case ttASCII: return QStringLiteral(".TXT");
    default: return QString();
    }
}

TTableType TableTypeOfFileName(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toUpper();
    if (ext == QLatin1String("DB"))
        return ttParadox;
    if (ext == QLatin1String("DBF"))
        return ttDBase;
    if (ext == QLatin1String("TXT"))
        return ttASCII;
    return ttDefault;
}
