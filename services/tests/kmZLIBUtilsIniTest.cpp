// Whole ini files packed with zlib, as report variants keep them.
#include "core/kmZLIBUtils.h"
#include "services/IniFiles.h"
#include "services/kmIniUnit.h"

#include <QBuffer>
#include <gtest/gtest.h>

TEST(ZLibIni, AnIniTravelsAsCompressedTextAndComesBackWhole)
{
    TMemIniFile source{QString()};
    source.WriteString(QStringLiteral("Отчёт"), QStringLiteral("Заголовок"), QStringLiteral("Накладная № 5"));
    source.WriteString(QStringLiteral("Отчёт"), QStringLiteral("Copies"), QStringLiteral("2"));
    source.WriteString(QStringLiteral("Printer"), QStringLiteral("Name"), QStringLiteral("HP"));
    QBuffer packed;
    packed.open(QIODevice::ReadWrite);
    ZLibCompressIni(source, packed);
    EXPECT_EQ(ZLibDecompressString(packed),
              QStringLiteral("[Отчёт]\r\nЗаголовок=Накладная № 5\r\nCopies=2\r\n\r\n[Printer]\r\nName=HP\r\n"));

    TMemIniFile target{QString()};
    target.WriteString(QStringLiteral("Old"), QStringLiteral("Gone"), QStringLiteral("1"));
    ZLibDecompressIni(packed, target);
    EXPECT_EQ(target.ReadString(QStringLiteral("Отчёт"), QStringLiteral("Заголовок"), QString()),
              QStringLiteral("Накладная № 5"));
    EXPECT_EQ(target.ReadString(QStringLiteral("printer"), QStringLiteral("name"), QString()), QStringLiteral("HP"));
    EXPECT_EQ(target.ReadString(QStringLiteral("Old"), QStringLiteral("Gone"), QStringLiteral("none")),
              QStringLiteral("none"));
}
