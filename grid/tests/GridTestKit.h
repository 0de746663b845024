// What the grid tests share: a window class to own grids, a small dataset, a temporary settings
// folder, and an in-memory file store standing in for the data module's.
#ifndef GRID_TESTS_GRIDTESTKIT_H
#define GRID_TESTS_GRIDTESTKIT_H

#include "core/ScopedValue.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmdbGridSaver.h"
#include "gui/Forms.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/kmFiles.h"
#include "testkit/Printers.h"

#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class TGridTestForm : public TForm
{
    Q_OBJECT
public:
    explicit TGridTestForm(QWidget* Owner = nullptr) : TForm(Owner) {}
};

// Files kept in memory under their names compared without case; what the saver uses of a store.
// It is in the screen's list of data modules while it lives, where the saver finds its store.
class TMemoryFileStore : public QObject, public IDBFilesInterface
{
    Q_OBJECT
    Q_INTERFACES(IDBFilesInterface)
public:
    TMemoryFileStore() = default;
    QMap<QString, QString> Files;   // upper-cased name -> text
    QMap<QString, QString> Names;   // upper-cased name -> name as written

    void DbFileCheckExists(const QString&) override {}
    bool DBFileExists(const QString& n) override { return Files.contains(n.toUpper()); }
    qint64 DBFileSize(const QString&) override { return 0; }
    qint64 DBFileRealSize(const QString&) override { return 0; }
    QDateTime DBFileDT(const QString&) override { return {}; }
    QDateTime DBFileREGDT(const QString&) override { return {}; }
    void DBFileList(const QString& mask, TStringList& list) override;
    DBFileInfoARR DbFileList(const QString& mask) override;
    void DBFileDelete(const QString& n) override { Files.remove(n.toUpper()); Names.remove(n.toUpper()); }
    void DBFileRename(const QString& n, const QString& to) override;
    void DBFileCopy(const QString&, const QString&, bool) override {}
    void DBFileToStream(const QString&, QIODevice&) override {}
    void DBFileToFile(const QString&, const QString&) override {}
    void DBFileFromStream(const QString&, QIODevice&, const QDateTime&, TPackType) override {}
    void DBFileFromFile(const QString&, const QString&, TPackType) override {}
    QString DBFileCheckName(const QString& n) override { return n; }
    void DBFileToIni(const QString& n, TCustomIniFile& ini) override;
    void DBFileFromIni(const QString& n, TCustomIniFile& ini, const QDateTime&, TPackType pack) override;
    void DBFileToStrings(const QString& n, TStringList& s) override { s.SetText(Files.value(n.toUpper())); }
    void DBFileFromStrings(const QString& n, TStringList& s, const QDateTime&, TPackType pack) override
    {
        Files.insert(n.toUpper(), s.Text());
        Names.insert(n.toUpper(), n);
        LastPack = pack;
    }
    QString DBFilePathDelimiter() override { return QStringLiteral("\\"); }
    QString DBFileExtractFileName(const QString& n) override { return n.mid(n.lastIndexOf(u'\\') + 1); }
    QString DBFileExtractFilePath(const QString& n) override { return n.left(n.lastIndexOf(u'\\') + 1); }
    TPackType LastPack = ptNone;

private:
    const TScreenDataModuleScope m_listed{this};
};

class GridTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // ID integer, NAME string(40), PRICE float, QTY integer; Rows records.
    std::unique_ptr<TClientDataSet> MakeDataSet(int Rows = 10);
    // A window with one loaded grid "DBGrid1" over the dataset.
    TkmDBGrid* MakeGrid(TDataSet* DataSet, bool Load = true);
    // Destroys the window (the grid saves its layout).
    void CloseForm();
    QString GridsFolder() const { return Dir.path() + QStringLiteral("/Grids/"); }
    QString LayoutFile() const { return GridsFolder() + QStringLiteral("TGridTestForm.DBGrid1.ini"); }
    QString ReadLayout() const;
    void WriteLayout(const QString& Text, const QString& FileName = QString());

    QTemporaryDir Dir;
    TGridTestForm* Form = nullptr;

private:
    // The process-wide values the grids use, put back after each test.
    const TScopedSetting<QString> m_exeName{SetAppExeFileName, Dir.path() + QStringLiteral("/OstPrice")};
    const TScopedSetting<QString> m_baseFolder{SetGridSaverBaseFolder, GridSaverDefaultBaseFolder()};
    const TScopedSetting<bool> m_perUser{SetGridSaverPerUser, false};
    const TScopedSetting<QString> m_userID{SetGridSaverUserID, QString()};
    const TScopedValue<TGlobalGridOptions> m_options{GlobalGridOptions(), TGlobalGridOptions()};
    const TScopedSetting<TModalAnswerer> m_answers{SetModalAnswerer, nullptr};
};

#endif // GRID_TESTS_GRIDTESTKIT_H
