// A data module on the shared database with a supplier, our storage and the supplier's code of
// that storage ("ТТ%"), a local temporary folder of the test's own, and family packages made on disk.
#ifndef IMPORT_TESTS_IMPORTINVOICETESTSUPPORT_H
#define IMPORT_TESTS_IMPORTINVOICETESTSUPPORT_H

#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "core/Variants.h"
#include "core/kmZIPUnit.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/kmFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringConverter>
#include <QTemporaryDir>

class ImportTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"IMPORT_INVOICES_MARKS", "IMPORT_INVOICES_ROWS", "IMPORT_INVOICES", "ORGS_CODES", "ORGS_ADV", "ORGS"});
        Supplier = FibExecSQL(QStringLiteral("insert into orgs (name) values ('Поставщик') returning id"), {}, &db()).toLongLong();
        Storage = FibExecSQL(QStringLiteral("insert into orgs (name, is_storage) values ('Аптека 5', 1) returning id"), {},
                             &db())
                      .toLongLong();
        exec("insert into orgs_codes (id_orgs_external, id_orgs_internal, code) values (?, ?, 'ТТ%')",
             {Supplier, Storage});
    }

    void setParam(const QString& name, const QString& v) { dm->Orgs().SetOrgAdvVal(Supplier, name, v); }

    QString path(const QString& name) const { return files.filePath(name); }
    QString write(const QString& name, const QByteArray& data) const
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path(name);
    }
    static QByteArray cp1251(const QString& s)
    {
        QStringEncoder enc("windows-1251");
        return enc.encode(s);
    }
    // A zip of the named entries (names as stored, contents as given).
    QString zip(const QString& name, const QList<QPair<QString, QByteArray>>& entries) const
    {
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        for (const auto& [entry, data] : entries) {
            QBuffer in;
            in.setData(data);
            in.open(QIODevice::ReadOnly);
            ZipAddStream(out, atZip, in, entry);
        }
        return write(name, out.data());
    }
    static QByteArray readFile(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // What is left in the local temporary folder.
    QStringList tempLeft() const
    {
        return QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    qint64 documents() { return value("select count(*) from import_invoices").toLongLong(); }

    qint64 Supplier = 0, Storage = 0;
    QTemporaryDir files;
    QTemporaryDir temp;
    TScopedSetting<QString> tempSetting{SetLocalTempDirValue, temp.path()};
    // Loading the program's ini file sets the process's date and money formats.
    const TScopedValue<TFormatSettings> formats{FormatSettings};
};

#endif // IMPORT_TESTS_IMPORTINVOICETESTSUPPORT_H
