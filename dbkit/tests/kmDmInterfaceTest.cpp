#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmFibInterfaceUnit.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {

class FilesModule : public QObject, public IDBFilesInterface
{
    Q_OBJECT
    Q_INTERFACES(IDBFilesInterface)
public:
    using QObject::QObject;
    void DbFileCheckExists(const QString&) override {}
    bool DBFileExists(const QString&) override { return false; }
    qint64 DBFileSize(const QString&) override { return 0; }
    qint64 DBFileRealSize(const QString&) override { return 0; }
    QDateTime DBFileDT(const QString&) override { return {}; }
    QDateTime DBFileREGDT(const QString&) override { return {}; }
    void DBFileList(const QString&, TStringList&) override {}
    DBFileInfoARR DbFileList(const QString&) override { return {}; }
    void DBFileDelete(const QString&) override {}
    void DBFileRename(const QString&, const QString&) override {}
    void DBFileCopy(const QString&, const QString&, bool) override {}
    void DBFileToStream(const QString&, QIODevice&) override {}
    void DBFileToFile(const QString&, const QString&) override {}
    void DBFileFromStream(const QString&, QIODevice&, const QDateTime&, TPackType) override {}
    void DBFileFromFile(const QString&, const QString&, TPackType) override {}
    QString DBFileCheckName(const QString& n) override { return n; }
    void DBFileToIni(const QString&, TCustomIniFile&) override {}
    void DBFileFromIni(const QString&, TCustomIniFile&, const QDateTime&, TPackType) override {}
    void DBFileToStrings(const QString&, TStringList&) override {}
    void DBFileFromStrings(const QString&, TStringList&, const QDateTime&, TPackType) override {}
    QString DBFilePathDelimiter() override { return QStringLiteral("\\"); }
    QString DBFileExtractFileName(const QString& n) override { return n; }
    QString DBFileExtractFilePath(const QString&) override { return {}; }
};

} // namespace

TEST(DataModuleFinders, NothingBeforeTheDataModuleExists)
{
    EXPECT_EQ(nullptr, FindDMInterface());
    EXPECT_EQ(nullptr, FindDMFibInterface());
    EXPECT_EQ(nullptr, GetDBFilesInterface());
    EXPECT_FALSE(SupportsDMInterface(nullptr));
    IDMFibInterface* fib = reinterpret_cast<IDMFibInterface*>(1);
    QObject plain;
    EXPECT_FALSE(GetDMFibInterface(&plain, fib));
    EXPECT_EQ(nullptr, fib);
}

TEST(DataModuleFinders, FirstOfTheListWins)
{
    const auto first = std::make_unique<FilesModule>();
    const auto second = std::make_unique<FilesModule>();
    const TScreenDataModuleScope firstListed(first.get());
    const TScreenDataModuleScope secondListed(second.get());
    EXPECT_EQ(static_cast<IDBFilesInterface*>(first.get()), GetDBFilesInterface());
    QObject window;
    EXPECT_EQ(nullptr, GetDBFilesInterface(&window));  // a given component is asked alone
    EXPECT_EQ(static_cast<IDBFilesInterface*>(second.get()), GetDBFilesInterface(second.get()));
}

// The application's own objects are not searched: a module that is not in the list stays unfound.
TEST(DataModuleFinders, ObjectsOfTheApplicationAreNotSearched)
{
    const auto unlisted = std::make_unique<FilesModule>(QCoreApplication::instance());
    EXPECT_EQ(nullptr, GetDBFilesInterface());
    {
        const TScreenDataModuleScope listed(unlisted.get());
        EXPECT_EQ(static_cast<IDBFilesInterface*>(unlisted.get()), GetDBFilesInterface());
    }
    EXPECT_EQ(nullptr, GetDBFilesInterface());  // the scope took it out again
}

TEST(DataModuleFinders, DataModuleWithAnotherOwnerIsFoundThroughTheScreenList)
{
    QObject owner;
    auto* module = new FilesModule(&owner);
    EXPECT_EQ(nullptr, GetDBFilesInterface());
    AddScreenDataModule(module);
    EXPECT_EQ(static_cast<IDBFilesInterface*>(module), GetDBFilesInterface());
    delete module;  // leaves the list with it
    EXPECT_EQ(nullptr, GetDBFilesInterface());
}

#include "kmDmInterfaceTest.moc"
