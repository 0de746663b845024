// What the tests of the table-file reader, its window and the column-mapping variants share: a
// program folder of their own (user, common and temporary folders), the database file store on
// a test database offered as a data module, and table files of each kind written for a test.
#ifndef IMPORT_TESTS_TABLEFILETESTSUPPORT_H
#define IMPORT_TESTS_TABLEFILETESTSUPPORT_H

#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "core/kmStringUtilsCodePage.h"
#include "datamodule/DBMainUnitFiles.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "grid/kmCopyTable2TableUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/tables/Table.h"
#include "services/kmFiles.h"
#include "testkit/Printers.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// The data module's file store on the test database, as the program's data module offers it.
class TTableFileStore : public QObject, public TDMFiles
{
    Q_OBJECT
    Q_INTERFACES(IDBFilesInterface)
public:
    explicit TTableFileStore(TFbDatabase* DB) : TDMFiles(DB) {}
};

class TableFileTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir().mkpath(tempFolder());
        QDir().mkpath(path("common"));
        QDir().mkpath(path("bin"));
    }

    QString path(const QString& relative) const { return m_dir.path() + u'/' + relative; }
    // The local temporary folder: the readers' private copies go there and must be gone after.
    QString tempFolder() const { return path("tmp/"); }
    QStringList leftInTemp() const { return QDir(tempFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

    static void writeFile(const QString& name, const QByteArray& bytes) { TempAppFolder::writeFile(name, bytes); }
    static QByteArray readFile(const QString& name) { return TempAppFolder::readFile(name); }
    static QByteArray ansi(const QString& text) { return StringToAnsi(text); }

    // A dBASE table of the level with the fields NAME (text 40), PRICE (float) and DATEV (date).
    static void writeDbf(const QString& name, const QList<QVariantList>& rows, int level = 4, quint8 languageId = 0xC9)
    {
        QDir().mkpath(QFileInfo(name).absolutePath());
        TDbf dbf;
        dbf.SetTableName(name);
        dbf.SetTableLevel(level);
        dbf.SetLanguageID(languageId);
        dbf.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
        dbf.FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
        dbf.FieldDefs().Add(QStringLiteral("DATEV"), ftDate);
        dbf.CreateTable();
        dbf.Open();
        for (const QVariantList& row : rows)
            dbf.AppendRecord(row);
        dbf.Close();
    }

    // The same fields in a Paradox table.
    static void writeParadox(const QString& name, const QList<QVariantList>& rows)
    {
        QDir().mkpath(QFileInfo(name).absolutePath());
        TTable table;
        table.SetTableType(ttParadox);
        table.SetTableName(name);
        table.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
        table.FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
        table.FieldDefs().Add(QStringLiteral("DATEV"), ftDate);
        table.CreateTable();
        table.Open();
        for (const QVariantList& row : rows)
            table.AppendRecord(row);
        table.Close();
    }

    // Field names and every row as "a|b|c" (null as "<null>").
    static QStringList dump(TDataSet* ds)
    {
        QStringList out;
        out << ds->FieldNames().join(u'|');
        for (ds->First(); !ds->Eof(); ds->Next()) {
            QStringList row;
            for (int i = 0; i < ds->FieldCount(); ++i)
                row << (ds->Fields(i)->IsNull() ? QStringLiteral("<null>") : ds->Fields(i)->AsString());
            out << row.join(u'|');
        }
        return out;
    }

    TTableFileStore& store()
    {
        if (!m_store)
            m_store = std::make_unique<TTableFileStore>(&db());
        return *m_store;
    }
    // Offers the store to the reader for the scope's life.
    std::unique_ptr<TScreenDataModuleScope> offerStore() { return std::make_unique<TScreenDataModuleScope>(&store()); }

private:
    QTemporaryDir m_dir;
    const TScopedEnv m_dataHome{"XDG_DATA_HOME", QFile::encodeName(path("data"))};
    const TScopedEnv m_configHome{"XDG_CONFIG_HOME", QFile::encodeName(path("config"))};
    const TScopedSetting<QString> m_exeName{SetAppExeFileName, path("bin/ostprice")};
    const TScopedSetting<QString> m_localTemp{SetLocalTempDirValue, tempFolder()};
    const TScopedSetting<QString> m_shared{SetTab2TabSharedDir, path("common")};
    // Loading the program's ini file sets the process's date and money formats.
    const TScopedValue<TFormatSettings> m_formats{FormatSettings};
    std::unique_ptr<TTableFileStore> m_store;
};

#endif // IMPORT_TESTS_TABLEFILETESTSUPPORT_H
