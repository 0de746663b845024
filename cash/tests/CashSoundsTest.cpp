// Sounds of the cash desk: the sound chosen by event and time window from a list file written
// the way the editor writes it, the check sum that asks for a sound, a deleted file, the
// editor's round trip and the cash window's switch.
#include "cash/CashRegistration.h"
#include "cash/tests/CashFixture.h"

#include "cash/CashSounds.h"
#include "cash/CashUnit.h"
#include "gui/kmFormRegistry.h"
#include "testkit/TestWav.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

namespace {

// Runs the sound choice, the playing call, the editor form and the cash window against one list
// file on disk, at the path AudioFilesFileName() returns. A test fills the file through writeList
// or TSpeakForm, and ChooseSound, PlaySpeak or the window reads it back. The file is therefore the
// state that the steps share, and it is removed before and after each test. Playing is judged by
// the hint texts: a row whose sound file is missing leaves a notice, which proves that the sound
// was asked for.
class CashSoundsTest : public CashTest
{
protected:
    void SetUp() override
    {
        RegisterCash();
        CashTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // folder for its sound files.
        ASSERT_TRUE(m_wavs.isValid());
        // A list left by an interrupted run would break the first check of the next test, which
        // needs the file to be absent.
        QFile::remove(AudioFilesFileName());
    }
    void TearDown() override
    {
        QFile::remove(AudioFilesFileName());
        CashTest::TearDown();
    }

    // Returns the full path of a sound file in the temporary folder and writes a silent WAV the
    // first time a name is used. A failed write is a non-fatal failure, since ASSERT macros need a
    // void function, and the path is returned all the same.
    QString wav(const char* name)
    {
        const QString file = m_wavs.filePath(QString::fromLatin1(name));
        if (!QFile::exists(file)) {
            EXPECT_TRUE(WriteSilentWav(file));
        }
        return file;
    }

    // One row of the list. A default QTime is invalid and stands for a bound that is not set, so
    // {} leaves that side of the window open.
    struct Sound
    {
        const char* type;
        QString file;
        QTime from, to;
    };
    // Builds the rows in a dataset laid out by CreateSoundList and saves it over the previous
    // file. The order of the argument matters: of several rows that fit, the first is chosen.
    static void writeList(const QList<Sound>& sounds)
    {
        TClientDataSet list;
        CashSounds::CreateSoundList(list);
        for (const Sound& s : sounds) {
            list.Append();
            list.FieldByName(QStringLiteral("Type"))->SetAsString(QString::fromLatin1(s.type));
            list.FieldByName(QStringLiteral("FileName"))->SetAsString(s.file);
            if (s.from.isValid())
                list.FieldByName(QStringLiteral("MinTime"))->SetAsVariant(s.from);
            if (s.to.isValid())
                list.FieldByName(QStringLiteral("MaxTime"))->SetAsVariant(s.to);
            list.Post();
        }
        list.SaveToFile(AudioFilesFileName(), dfBinary);
    }

    // Deleted with its files when the fixture object is destroyed, which is after TearDown.
    QTemporaryDir m_wavs;
};

} // namespace

TEST_F(CashSoundsTest, SoundChosenByEventAndTimeOfDay)
{
    // No list: nothing to play.
    EXPECT_EQ(QString(), CashSounds::ChooseSound(AudioFilesFileName(), QStringLiteral("PageSave"), QTime(11, 30)));

    const QString morning = wav("morning.wav"), any = wav("any.wav"), second = wav("second.wav"),
                  fresh = wav("new.wav");
    // The PageNew row stands first, so a choice that ignored the event would return it for
    // PageSave. The last row has a start and no end: 21:59 finds nothing, 23:00 finds it.
    writeList({{"PageNew", fresh, {}, {}},
               {"PageSave", morning, QTime(9, 0), QTime(13, 0)},
               {"PageSave", any, {}, {}},
               {"PageSave", second, {}, {}},
               {"PagePeriod", any, QTime(22, 0), {}}});
    // At 11:30 all three PageSave rows fit and the earliest in the list wins. At 8:59:59, one
    // second before its window opens, the morning row is passed over. An empty expected name means
    // that no row fits.
    struct Case
    {
        const char* event;
        QTime now;
        QString expected;
    } cases[] = {
        {"PageSave", QTime(11, 30), morning},
        {"pagesave", QTime(9, 0), morning}, // letter case and the bounds themselves
        {"PAGESAVE", QTime(13, 0), morning},
        {"PageSave", QTime(14, 0), any}, // outside the window: the next one, only the first of two
        {"PageSave", QTime(8, 59, 59), any},
        {"PageNew", QTime(3, 0), fresh},
        {"PagePeriod", QTime(21, 59), QString()},
        {"PagePeriod", QTime(23, 0), any},
        {"PageOther", QTime(12, 0), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CashSounds::ChooseSound(AudioFilesFileName(), QString::fromLatin1(c.event), c.now))
            << c.event << " " << c.now.toString().toStdString();
}

TEST_F(CashSoundsTest, CheckSumThatAsksForTheSound)
{
    // A sum equal to the minimum is enough: 100 against 100 is due, 99.99 is not. With a minimum
    // of 0 the sum must still be above zero, so 0.01 is due while 0 and -10 are not.
    struct Case
    {
        double summa, minSumma;
        bool due;
    } cases[] = {
        {99.99, 100, false}, {100, 100, true}, {0.01, 0, true}, {5, -1, true}, {0, 0, false}, {-10, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.due, CashSounds::SaveSoundDue(Currency::fromDouble(c.summa), c.minSumma))
            << c.summa << " " << c.minSumma;
}

TEST_F(CashSoundsTest, DeletedFileIsNamedAndTheNextSoundStillPlays)
{
    const QString gone = wav("gone.wav"), next = wav("next.wav");
    // The time passed in picks the file: at 10:00 the first row wins, at 12:30 its window is over
    // and the second row is left.
    writeList({{"PageSave", gone, {}, QTime(12, 0)}, {"PageSave", next, {}, {}}});
    // Deleted after the list is written, so the row still points to the path.
    QFile::remove(gone);
    EXPECT_FALSE(PlaySpeak(QStringLiteral("PageSave"), false, QTime(10, 0)));
    ASSERT_EQ(1, HintTexts().size());
    EXPECT_TRUE(HintTexts().first().endsWith(QStringLiteral("Не найден файл: ") + gone))
        << HintTexts().first().toStdString();
    // Clears the first notice, so that the loop below sees just what the second call brings up.
    CloseHints();

    // The next sound is found and handed to the player; without a device nothing plays and no
    // notice comes up.
    EXPECT_EQ(next, CashSounds::ChooseSound(AudioFilesFileName(), QStringLiteral("PageSave"), QTime(12, 30)));
    PlaySpeak(QStringLiteral("PageSave"), false, QTime(12, 30));
    for (const QString& h : HintTexts())
        EXPECT_FALSE(h.contains(QStringLiteral("Не найден"))) << h.toStdString();

    // A damaged list is a notice, not a crash.
    CloseHints();
    QFile f(AudioFilesFileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not a list");
    // Closing flushes the text to disk; before that it may still sit in the buffer of QFile and
    // PlaySpeak would read an empty file.
    f.close();
    EXPECT_FALSE(PlaySpeak(QStringLiteral("PageSave"), false, QTime(12, 30)));
    ASSERT_EQ(1, HintTexts().size());
    EXPECT_TRUE(HintTexts().first().contains(QStringLiteral("Не могу воспроизвести звук!")))
        << HintTexts().first().toStdString();
}

TEST_F(CashSoundsTest, EditorKeepsTheListAndTheSettings)
{
    const QString a = wav("a.wav"), b = wav("b.wav");
    {
        // The block ends the life of the form before the list file and the settings are checked,
        // so they must have been saved by then.
        TSpeakForm form;
        EXPECT_EQ(QStringLiteral("PageSave"), form.PageEvent());
        // No Append is needed on a page without sounds: naming an existing file adds the row, as
        // the PageSave check after the block shows.
        form.SetFileName(a);
        form.Pages->setCurrentIndex(2);
        EXPECT_EQ(QStringLiteral("PagePeriod"), form.PageEvent());
        // The page shows only its own sounds.
        EXPECT_EQ(0, form.List()->RecordCount());
        form.SetFileName(m_wavs.filePath(QStringLiteral("missing.wav")));
        EXPECT_EQ(0, form.List()->RecordCount());
        ASSERT_EQ(1, HintTexts().size());
        EXPECT_TRUE(HintTexts().first().endsWith(QStringLiteral("Не найден данный файл!")));
        // Append and SetFileName together make one row, not two: the file goes into the row just
        // begun.
        form.List()->Append();
        form.SetFileName(b);
        EXPECT_EQ(1, form.List()->RecordCount());
        form.CheckPeriodSpeak->setChecked(true);
        form.EditInterval->setValue(7);
    }
    EXPECT_EQ(a, CashSounds::ChooseSound(AudioFilesFileName(), QStringLiteral("PageSave"), QTime(12, 0)));
    EXPECT_EQ(b, CashSounds::ChooseSound(AudioFilesFileName(), QStringLiteral("PagePeriod"), QTime(12, 0)));
    EXPECT_EQ(QString(), CashSounds::ChooseSound(AudioFilesFileName(), QStringLiteral("PageNew"), QTime(12, 0)));
    EXPECT_TRUE(AppIniFile().GetCheckPeriodSpeak());
    EXPECT_EQ(7, AppIniFile().GetIntervalSpeak());

    // Opened again, it shows what it kept.
    TSpeakForm again;
    // The list holds two sounds by now, but a page shows those of its own event, hence 1.
    EXPECT_EQ(1, again.List()->RecordCount());
    EXPECT_TRUE(again.CheckPeriodSpeak->isChecked());
}

TEST_F(CashSoundsTest, CashWindowSoundsFollowItsSwitch)
{
    AppIniFile().SetCurrentStorage(11);
    AppIniFile().SetIntervalSpeak(3);
    AppIniFile().SetCheckNewSpeak(true);
    AppIniFile().SetCheckSaveSpeak(true);
    AppIniFile().SetMinSummaSpeak(100);
    // The path is taken without wav(), so the file never exists and each request leaves a notice
    // to count.
    const QString gone = m_wavs.filePath(QStringLiteral("gone.wav"));
    writeList({{"PageNew", gone, {}, {}}, {"PageSave", gone, {}, {}}});
    // Counts the notices still on show. None is closed during the test, so the number only grows:
    // 0, 1, then 2.
    auto notices = [] {
        int n = 0;
        for (const QString& h : HintTexts())
            n += h.contains(QStringLiteral("Не найден файл: ")) ? 1 : 0;
        return n;
    };
    {
        std::unique_ptr<TForm> form(CreateRegisteredForm(QStringLiteral("TCashForm"), nullptr, false));
        auto* cash = qobject_cast<TCashForm*>(form.get());
        ASSERT_NE(cash, nullptr);
        auto* speak = cash->findChild<QAction*>(QStringLiteral("CheckSpeak"));
        auto* timer = cash->findChild<QTimer*>(QStringLiteral("TimerPeriodSpeak"));
        ASSERT_NE(speak, nullptr);
        ASSERT_NE(timer, nullptr);
        EXPECT_FALSE(speak->isChecked());
        EXPECT_FALSE(timer->isActive());
        // Switched off: no sound on the first key, none for a stored check.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
        // sendEvent delivers at once and does not take ownership, so the same event on the stack
        // can be sent again below.
        QCoreApplication::sendEvent(cash, &release);
        // A key pressed while the switch is off does not use up the first key of the check.
        EXPECT_TRUE(cash->IsFirstKeyUp);
        // 500 is well over the minimum of 100, so the switch alone holds the sound back.
        EXPECT_FALSE(CashSpeakCheckStored(*cash, Currency::fromInt(500)));
        EXPECT_EQ(0, notices());

        speak->setChecked(true);
        EXPECT_TRUE(timer->isActive());
        // The setting is in minutes and the timer in milliseconds: 3 becomes 180000.
        EXPECT_EQ(3 * 60000, timer->interval());
        // The first key of the check asks for "PageNew" once.
        QCoreApplication::sendEvent(cash, &release);
        EXPECT_FALSE(cash->IsFirstKeyUp);
        EXPECT_EQ(1, notices());
        QCoreApplication::sendEvent(cash, &release);
        EXPECT_EQ(1, notices());
        // A stored check below the least sum plays nothing; one above it asks for "PageSave".
        CashSpeakCheckStored(*cash, Currency::fromDouble(99.99));
        EXPECT_EQ(1, notices());
        // Exactly the minimum already counts, as in SaveSoundDue.
        CashSpeakCheckStored(*cash, Currency::fromInt(100));
        EXPECT_EQ(2, notices());
    }
    // The switch is kept under the window's class name.
    EXPECT_TRUE(AppIniFile().ReadBool(QStringLiteral("TCashForm"), QStringLiteral("CheckSpeak"), false));
}
