#include "AppIniFixture.h"

#include "services/LogFileUnit.h"
#include "testkit/Printers.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QtEndian>

namespace {

// Half a second of silence, 16-bit mono PCM at 8000 Hz.
void writeWav(const QString& fileName)
{
    const quint32 samples = 4000;
    QByteArray data;
    auto u32 = [&](quint32 v) { data.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](quint16 v) { data.append(reinterpret_cast<const char*>(&v), 2); };
    data.append("RIFF");
    u32(36 + samples * 2);
    data.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    data.append("data");
    u32(samples * 2);
    data.append(QByteArray(int(samples * 2), '\0'));
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

TEST_F(AppIniTest, SoundsOfTheEvents)
{
    auto ini = open();
    // No sound set: silence.
    EXPECT_EQ(QString(), ini->GetSound(QStringLiteral("InvoiceMarkError")));
    EXPECT_FALSE(ini->PlaySound(QStringLiteral("InvoiceMarkError")));
    // Neither a file nor a sound of the theme.
    ini->SetSound(QStringLiteral("InvoiceMarkError"), m_dir.filePath(QStringLiteral("missing.wav")));
    EXPECT_FALSE(ini->PlaySound(QStringLiteral("InvoiceMarkError")));
    ini->SetSound(QStringLiteral("InvoiceMarkConfirm"), QStringLiteral("NoSuchSoundAlias"));
    EXPECT_FALSE(ini->PlaySound(QStringLiteral("InvoiceMarkConfirm")));

    const QString wav = m_dir.filePath(QStringLiteral("error.wav"));
    writeWav(wav);
    ini->SetSound(QStringLiteral("InvoiceMarkError"), wav);
    // Event names are keys: any letter case finds them.
    EXPECT_EQ(wav, ini->GetSound(QStringLiteral("invoicemarkerror")));
    QElapsedTimer timer;
    timer.start();
    const bool played = ini->PlaySound(QStringLiteral("invoicemarkerror"));
    // Playing never waits for the sound to end.
    EXPECT_LT(timer.elapsed(), 450);
    if (QMediaDevices::audioOutputs().isEmpty()) {
        EXPECT_FALSE(played);
        TStringList log;
        log.LoadFromFile(GetLogFilesDir() + QStringLiteral("sound.log"));
        EXPECT_TRUE(log.Text().contains(wav)) << log.Text().toStdString();
    } else {
        EXPECT_TRUE(played);
    }
}

TEST_F(AppIniTest, AnnouncementListBesideTheSettings)
{
    EXPECT_EQ(appFolder() + QStringLiteral("AudioFiles.cds"), AudioFilesFileName());
}
