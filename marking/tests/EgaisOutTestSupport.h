// The fixture of the tests of our EGAIS documents: a fresh database, the stand-in transport module
// at [egais] EgaisUrl, the organisation's client id, the program's decimal separator a comma, and
// the rows an outgoing waybill or an act is made from. Golden files live in tests/data.
#ifndef MARKING_TESTS_EGAISOUTTESTSUPPORT_H
#define MARKING_TESTS_EGAISOUTTESTSUPPORT_H

#include "marking/EgaisTransport.h"
#include "marking/tests/EgaisStandIn.h"
#include "marking/tests/MarksDatabaseTest.h"

#include "core/SysUtils.h"
#include "core/ScopedValue.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/TestPeer.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class EgaisOutTest : public MarksDatabaseTest
{
protected:
    void SetUp() override
    {
        MarksDatabaseTest::SetUp();
        AppIniFile().SetEgaisUrl(module.BaseUrl());
        Ini().SetEgaisFSRAR_ID(QStringLiteral("030000222222"));
        FormatSettings.DecimalSeparator = u',';
    }

    // The workstation's shared settings: through the data module's store, whose cache the program reads.
    TMyDBIniFile Ini() { return TMyDBIniFile(nullptr, *dm.Ini()); }

    static QByteArray Data(const QString& Name)
    {
        QFile f(QStringLiteral(OST_TEST_DATA_DIR "/") + Name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Name.toStdString();
        return f.readAll();
    }
    // The golden file with its CR LF line breaks as written (the files keep LF) and the values
    // that change per run put in.
    static QString Golden(const QString& Name, const QList<QPair<QString, QString>>& Values = {})
    {
        QString text = QString::fromUtf8(Data(Name));
        if (text.endsWith(u'\n'))
            text.chop(1);
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        for (const auto& v : Values)
            text.replace(v.first, v.second);
        return text;
    }
    // xmllint's complaints; empty when the document is well formed.
    static QString Lint(const QByteArray& Xml)
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("doc.xml")));
        f.open(QIODevice::WriteOnly);
        f.write(Xml);
        f.close();
        QProcess p;
        p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), f.fileName()});
        p.waitForFinished(TestPeerWaitMs);
        return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError()) + QStringLiteral("exit ") + QString::number(p.exitCode());
    }
    // The last upload.
    TEgaisStandInUpload Sent()
    {
        const auto all = module.Uploads();
        EXPECT_FALSE(all.isEmpty());
        return all.isEmpty() ? TEgaisStandInUpload() : all.last();
    }

    // An imported invoice holding the supplier's waybill as FileName in its packdata.
    qint64 ImportInvoice(const QByteArray& WayBill, const QString& FileName = QStringLiteral("WayBill_v4.xml"))
    {
        return Exec("insert into import_invoices (number_doc, date_doc, inn_consignee, kpp_consignee, id_consignee_extern, "
                    "inn_org, kpp_org, id_org_extern, egais_wbregid, packdata) values ('П-15', '2026-12-01', '7700000002', "
                    "'770002001', '030000222222', '7700000001', '770001001', '030000111111', 'TTN-0001', ?) returning id",
                    {EgaisPackAdd(QByteArray(), FileName, WayBill)});
    }
    qint64 ImportRow(qint64 Invoice, const char* BRegID, const char* InformBRegID, double Quantity = 10, double Refused = 0)
    {
        return Exec("insert into import_invoices_rows (id_import_invoices, product_type, code, capacity, alcvolume, vcode, "
                    "egais_bregid, egais_informbregid, quantity, quantity_refused) values (?, 'АП', '0000000000012345', 0.5, "
                    "40, '229', ?, ?, ?, ?) returning id",
                    {Invoice, QString::fromLatin1(BRegID), QString::fromLatin1(InformBRegID), Quantity, Refused});
    }
    qint64 ImportMark(qint64 Row, const char* Barcode, bool Refused)
    {
        return Exec("insert into import_invoices_marks (id_import_invoices_rows, barcode, isrefused) values (?, ?, ?) returning id",
                    {Row, QString::fromLatin1(Barcode), Refused ? 1 : 0});
    }
    // The incoming batch row made from an import row.
    qint64 Batch(qint64 ImportRow)
    {
        return Exec("insert into in_invoices_rows (id_import_invoices_rows) values (?) returning id", {ImportRow});
    }
    qint64 OutInvoice(const QVariant& Shipping = QVariant())
    {
        return Exec("insert into out_invoices (number_doc, date_doc, date_shipping) values ('Р-7 \"возврат\" & Ко', "
                    "'2026-12-10', ?) returning id",
                    {Shipping});
    }
    qint64 OutRow(qint64 Invoice, const QVariant& Batch, qint64 Quantity, qint64 Dnmr, double Price)
    {
        return Exec("insert into out_invoices_rows (id_out_invoices, id_in_invoices_rows, quantity, quantity_dnmr, price) "
                    "values (?, ?, ?, ?, ?) returning id",
                    {Invoice, Batch, Quantity, Dnmr, Price});
    }
    void OutMark(qint64 Row, const char* Barcode)
    {
        Exec("insert into out_invoices_marks (id_out_invoices_rows, barcode) values (?, ?) returning id",
             {Row, QString::fromLatin1(Barcode)});
    }
    int Count(const char* Sql, const QVariantList& Params = {})
    {
        return dm.QueryValue(QString::fromUtf8(Sql), Params).toInt();
    }

    EgaisStandIn module;
    TScopedValue<TFormatSettings> formats{FormatSettings};
};

#endif // MARKING_TESTS_EGAISOUTTESTSUPPORT_H
