/*
 * Checks the library tests for OpenSSL with its GOST engine and for 7-Zip, and the two windows
 * that show their results. The digests are compared with those of the openssl program, and a
 * missing 7-Zip is played by pointing the lookup at an empty folder. That folder is a program-wide
 * setting, so it is changed through a guard object that puts it back.
 */
#include "shell/CheckOpenSSLUnit.h"

#include "core/kmZIPUnit.h"
#include "gui/kmFormRegistry.h"
#include "shell/tests/LoginFixture.h"
#include "testkit/ArchiveTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

QColor labelColor(const TCheckLibraryForm& form)
{
    return form.LabStatus->palette().color(QPalette::WindowText);
}

// The system's own openssl program hashing the same bytes with the engine.
QString opensslGostDigest(const QByteArray& data)
{
    // The data goes in on standard input, so no file name has to be dealt with in the output.
    const archivetest::RunResult r = archivetest::run(archivetest::tool(QStringLiteral("openssl")),
        {QStringLiteral("dgst"), QStringLiteral("-engine"), QStringLiteral("gost"), QStringLiteral("-md_gost12_256")},
        QString(), data);
    EXPECT_EQ(0, r.exitCode) << r.output.toStdString();
    // The digest is the last word of the output: for "x= ab12" the part after the last space is
    // "ab12". Without a space lastIndexOf() gives -1, and mid(0) keeps the whole text.
    const QString out = QString::fromLatin1(r.output).trimmed();
    return out.mid(out.lastIndexOf(u' ') + 1);
}

// 7-Zip looked up in a folder (empty: PATH) for one test.
class SevenZipFolder
{
public:
    explicit SevenZipFolder(const QString& folder) { SetSevenZipDllPath(folder); }
    // Goes back to PATH and not to an earlier folder, so two of these must not be nested.
    ~SevenZipFolder() { SetSevenZipDllPath(QString()); }
};

} // namespace

TEST(LibraryChecks, OpenSSL3AndItsGostEngineWork)
{
    const TLibraryCheck ssl = CheckOpenSSL3();
    EXPECT_EQ(TLibraryState::Available, ssl.State) << ssl.Message.toStdString();
    EXPECT_TRUE(ssl.Message.startsWith(QStringLiteral("OpenSSL 3"))) << ssl.Message.toStdString();
    EXPECT_EQ(TLibraryState::Available, CheckGostEngine().State);
    // Covers empty input, a short text and 1000 bytes, which are more than one block of the hash.
    for (const QByteArray& data : {QByteArray(), QByteArrayLiteral("OstPrice"), QByteArray(1000, 'z')})
        EXPECT_EQ(opensslGostDigest(data), GostDigest256Hex(data)) << data.size();
}

TEST(LibraryChecks, SevenZipNeedsTheProgramBesideTheLibrary)
{
    const TLibraryCheck found = Check7Zip();
    EXPECT_EQ(TLibraryState::Available, found.State);
    EXPECT_EQ(archivetest::sevenZipTool(), found.Message);
    QTemporaryDir empty;
    // Has to follow the first check, which needs the program found through PATH.
    const SevenZipFolder nowhere(empty.path());
    EXPECT_EQ(TLibraryState::NotAvailable, Check7Zip().State);
}

TEST(LibraryChecks, TheMainWindowFindsBothWindows)
{
    EXPECT_NE(nullptr, FindFormClass(QStringLiteral("TCheckOpenSSLForm")));
    EXPECT_NE(nullptr, FindFormClass(QStringLiteral("TCheck7zDLLForm")));
}

TEST(LibraryCheckForms, TheStatusTextColourAndPackages)
{
    NoticeRecorder notices;
    auto* ssl = new TCheckOpenSSLForm;
    EXPECT_EQ(QStringLiteral("Библиотека загружена, OpenSSL доступен на этом ПК"), ssl->LabStatus->text());
    EXPECT_EQ(QColor(0x00, 0x00, 0x80), labelColor(*ssl));
    EXPECT_TRUE(ssl->BtnOpenMySiteInternal->isHidden());
    EXPECT_TRUE(ssl->BtnOpenMySiteExternal->isHidden());
    EXPECT_TRUE(ssl->CheckLoadOldFiles->isHidden());
    ssl->CheckLoadGOSTFiles->setChecked(true);
    // Each click gives one notice, in this order: the result of the check, then the packages to
    // install.
    ssl->BtnCheckSSL->click();
    ssl->BtnDownloadSSLFromMySite->click();
    ASSERT_EQ(2, notices.texts.size());
    EXPECT_EQ(QStringLiteral(" |Библиотека загружена, OpenSSL доступен на этом ПК"), notices.texts.at(0));
    EXPECT_TRUE(notices.texts.at(1).contains(QStringLiteral("libssl3 libengine-gost-openssl"))) << notices.texts.at(1).toStdString();
    ssl->close(); // frees itself

    notices.clear();
    auto* sevenZip = new TCheck7zDLLForm;
    EXPECT_EQ(QStringLiteral("Библиотека загружена, 7z-DLL доступен в программе"), sevenZip->LabStatus->text());
    QTemporaryDir empty;
    {
        const SevenZipFolder nowhere(empty.path());
        // The label keeps the outcome of this check after the folder is restored, so text and
        // colour can be compared outside the block.
        EXPECT_EQ(TLibraryState::NotAvailable, sevenZip->Check());
    }
    EXPECT_EQ(QStringLiteral("Библиотека не найдена, 7Z-dll пока не доступен в программе"), sevenZip->LabStatus->text());
    EXPECT_EQ(QColor(0x80, 0x00, 0x00), labelColor(*sevenZip));
    sevenZip->BtnDownloadSSLFromMySite->click();
    ASSERT_EQ(1, notices.texts.size());
    EXPECT_TRUE(notices.texts.at(0).contains(QStringLiteral("apt-get install 7zip")));
    sevenZip->close();
}
