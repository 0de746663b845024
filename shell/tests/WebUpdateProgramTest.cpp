#include "shell/WebFileDownloader.h"

#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "core/kmZIPUnit.h"
#include "datamodule/DBMainUnitFiles.h"
#include "services/kmFiles.h"
#include "shell/tests/LoginFixture.h"
#include "shell/tests/TestSigningKey.h"
#include "shell/tests/WebFileStandIn.h"
#include "gui/Forms.h"
#include "gui/kmConfirmUnit.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

namespace {

// Answers the confirmation dialogs and keeps the texts their labels showed.
class ConfirmAnswers
{
public:
    explicit ConfirmAnswers(int Answer) : m_answer(Answer) {}
    QStringList Asked() const { return m_asked; }

private:
    int m_answer;
    QStringList m_asked;
    // The lambda uses the two members above through this, so the hook stays last: it is set after
    // they are initialised and destroyed before them.
    const TScopedSetting<TModalAnswerer> m_hook{SetModalAnswerer, [this](QDialog* Dialog) {
        QStringList texts;
        for (const QLabel* label : Dialog->findChildren<QLabel*>())
            texts << label->text();
        // One entry for each dialog, so the size of Asked() is the number of dialogs shown.
        m_asked << texts.join(u'\n');
        return m_answer;
    }};
};

// The old program's file time; the tests date their archives relative to it.
const QDateTime Running(QDate(2024, 1, 10), QTime(9, 0));
// The literal is split because \x7fE would be read as one hex escape. The explicit length is 1 + 3
// + 3 = 7 bytes.
const QByteArray OldProgram = QByteArray("\x7f" "ELF\x02\x01\x01", 7) + "running program";
const QByteArray NewProgram = QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(200000, 'n');

// The executable's folder and the local temporary folder in a temporary folder, the file store on
// a fresh database, the update server a stand-in.
class WebUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(path("bin"));
        QFile f(path("bin/ostprice"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(OldProgram);
        f.close();
        // The file is opened again because setFileTime needs an open file, and the time is set
        // only after the content has been written and closed, so that the write cannot move it.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(Running, QFileDevice::FileModificationTime));
        m_files = std::make_unique<TDMFiles>(&m_database.db());
    }

    QString path(const QString& relative) const { return m_dir.path() + u'/' + relative; }

    // The archive the server offers: the program and the signature given.
    void offer(const QByteArray& Program, const QByteArray& Signature, const QDateTime& Date)
    {
        const QString pack = path("pack");
        // A test may call offer() several times, so the previous pack folder and archive are
        // removed and each archive holds just this call's files.
        QDir(pack).removeRecursively();
        QDir().mkpath(pack);
        QFile p(pack + QStringLiteral("/ostprice"));
        ASSERT_TRUE(p.open(QIODevice::WriteOnly));
        p.write(Program);
        p.close();
        QFile s(pack + QStringLiteral("/ostprice.sig"));
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write(Signature);
        s.close();
        const QString archive = path("ostprice_7z.7z");
        QFile::remove(archive);
        SevenZipAdd(archive, QStringLiteral("ostprice;ostprice.sig"), pack);
        QFile a(archive);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        // The date is handed over separately: the archive file itself was written just now, so its
        // own time would say nothing about the case.
        m_server.Set(a.readAll(), Date);
    }

    QByteArray running() const
    {
        // A program that cannot be opened reads as empty, which equals neither OldProgram nor
        // NewProgram, so a missing file fails either comparison.
        QFile f(path("bin/ostprice"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString baseUrl() const { return m_server.Url(QStringLiteral("/download/ostprice/")); }

    // Stays the first member: path() uses it in the initialisers of m_exeName and m_temp below. In
    // the same way m_key has to precede m_setting.
    QTemporaryDir m_dir;
    const TScopedSetting<QString> m_exeName{SetAppExeFileName, path("bin/ostprice")};
    const TScopedSetting<QString> m_temp{SetLocalTempDirValue, path("tmp")};
    TempDatabase m_database;
    std::unique_ptr<TDMFiles> m_files;
    NoticeRecorder m_notices;
    WebFileStandIn m_server{"/download/ostprice/ostprice_7z.7z"};
    const TestSigningKey m_key;
    const ScopedUpdateKey m_setting{m_key.PublicKey()};
};

} // namespace

TEST_F(WebUpdateTest, ASignedArchiveIsStoredAndInstalled)
{
    offer(NewProgram, m_key.Sign(NewProgram), Running.addDays(3));
    ConfirmAnswers answers(mrOk);
    EXPECT_TRUE(WebUpdateProgram(baseUrl(), m_files.get(), QStringLiteral("exe\\"), path("shared/exe/")));

    ASSERT_EQ(1, answers.Asked().size());
    EXPECT_TRUE(answers.Asked().first().contains(QStringLiteral("Обнаружен архив с обновлением от ")));
    EXPECT_TRUE(answers.Asked().first().contains(QStringLiteral("Текущая версия от ")
                                                 + FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), Running)))
        << answers.Asked().first().toStdString();
    EXPECT_EQ(NewProgram, running());
    EXPECT_TRUE(m_files->DBFileExists(QStringLiteral("exe\\ostprice")));
    EXPECT_TRUE(m_files->DBFileExists(QStringLiteral("exe\\ostprice.sig")));
    // The running program kept beside the new one; nothing left in the temporary folder.
    const QStringList kept = QDir(path("bin")).entryList({QStringLiteral("ostprice??_??_????_??_??_??")}, QDir::Files);
    // Each ? in the pattern stands for exactly one character, so plain ostprice does not count,
    // while a name shaped like ostprice10_01_2024_09_00_00 does.
    ASSERT_EQ(1, kept.size());
    EXPECT_EQ(QStringList{QStringLiteral("webfiledownloader")}, QDir(path("tmp")).entryList(QDir::Dirs | QDir::NoDotAndDotDot));
    EXPECT_TRUE(m_notices.texts.isEmpty()) << m_notices.texts.join(u'\n').toStdString();

    // Without a store the shared folder takes the program and its signature.
    QFile::remove(path("bin/ostprice"));
    // QFile::rename does not overwrite, hence the removal first. With the old program back in
    // place, the archive still on offer can be installed a second time.
    QFile::rename(path("bin/") + kept.first(), path("bin/ostprice"));
    ConfirmAnswers again(mrOk);
    EXPECT_TRUE(WebUpdateProgram(baseUrl(), nullptr, QString(), path("shared/exe/")));
    EXPECT_EQ(NewProgram, running());
    EXPECT_TRUE(QFile::exists(path("shared/exe/ostprice.sig")));
}

TEST_F(WebUpdateTest, ATamperedArchiveOrAnotherKeyIsRefusedAndNothingStored)
{
    const TestSigningKey otherKey;
    struct Case
    {
        const char* name;
        QByteArray signature;
    };
    // The first signature is made with the right key but over other bytes, the second over the
    // right bytes with a key the program does not expect, and the third leaves ostprice.sig empty.
    const Case cases[] = {
        {"tampered", m_key.Sign(NewProgram + "x")},
        {"another key", otherKey.Sign(NewProgram)},
        {"no signature", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the notices of the earlier cases would add up and the count of one below
        // would fail from the second case on.
        m_notices.clear();
        offer(NewProgram, c.signature, Running.addDays(3));
        // The user agrees in each case, so a refusal cannot come from the answer to the dialog.
        ConfirmAnswers answers(mrOk);
        EXPECT_FALSE(WebUpdateProgram(baseUrl(), m_files.get(), QStringLiteral("exe\\"), path("shared/exe/")));
        EXPECT_EQ(OldProgram, running());
        EXPECT_FALSE(m_files->DBFileExists(QStringLiteral("exe\\ostprice")));
        EXPECT_FALSE(m_files->DBFileExists(QStringLiteral("exe\\ostprice.sig")));
        ASSERT_EQ(1, m_notices.texts.size());
        EXPECT_TRUE(m_notices.texts.first().startsWith(QStringLiteral(" |При попытке скачать обновление '") + baseUrl()
                                                       + QStringLiteral("ostprice' произошла ошибка!")));
        EXPECT_TRUE(m_notices.texts.first().contains(QStringLiteral("Исполняемый модуль из архива отклонен: ")))
            << m_notices.texts.first().toStdString();
    }
}

TEST_F(WebUpdateTest, AnArchiveLessThanTwoMinutesNewerIsNoUpdate)
{
    offer(NewProgram, m_key.Sign(NewProgram), Running.addSecs(60));
    ConfirmAnswers answers(mrOk);
    EXPECT_FALSE(WebUpdateProgram(baseUrl(), m_files.get(), QStringLiteral("exe\\"), path("shared/exe/")));
    EXPECT_EQ(QStringList{QStringLiteral(" |Обновление не требуется")}, m_notices.texts);
    EXPECT_TRUE(answers.Asked().isEmpty());
    // The date alone settles it: 60 seconds is under the two minutes, so neither a question nor a
    // download follows.
    EXPECT_EQ(0, m_server.Gets);
    EXPECT_EQ(OldProgram, running());
}
