#include "AppIniFixture.h"

#include "services/LogFileUnit.h"
#include "testkit/Printers.h"
#include "testkit/TestWav.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QtEndian>

namespace {

void writeWav(const QString& fileName)
{
    ASSERT_TRUE(WriteSilentWav(fileName));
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
