// Two databases from the schema scripts with the same books: the central one (storage number 1,
// trade point 7 served by packets, point 8 not) and a second one that packets are loaded into.
#ifndef EXCHANGE_TESTS_BDEPACKETTESTSUPPORT_H
#define EXCHANGE_TESTS_BDEPACKETTESTSUPPORT_H

#include "core/Progress.h"
#include "core/kmZIPUnit.h"
#include "dbkit/kmFib.h"
#include "exchange/BDEPacketTables.h"
#include "exchange/r7LoadBDEPacketsUnit.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace bdetest {

// Books sets a stride of 1000, so these ids correspond to short numbers in packet tables: 5001 is
// 5 there, and 11001 is 11.
inline constexpr qint64 kStorage = 5001;   // of point 7
inline constexpr qint64 kCentral = 4001;   // of the central database; global ids are k * 1000 + 1
inline constexpr qint64 kSupplier = 6001;
inline constexpr qint64 kClient = 9001;
inline constexpr qint64 kReasonIn = 8001;  // "В01"
inline constexpr qint64 kReasonOut = 8002; // "Р01"
inline constexpr qint64 kReasonCash = 8003;
inline constexpr qint64 kGoodsA = 7001;    // "A1"
inline constexpr qint64 kGoodsB = 11001;    // "B2"

inline QVariant Exec(TFbDatabase& db, const QString& sql, const QVariantList& values = {})
{
    return FibExecSQL(sql, values, &db);
}

// The returning clause is appended to the text, so sql must be a bare insert without a clause of
// that kind or a closing semicolon.
inline qint64 Insert(TFbDatabase& db, const QString& sql, const QVariantList& values = {})
{
    return FibExecSQL(sql + QStringLiteral(" returning id"), values, &db).toLongLong();
}

// Rows as text, one line a row, for readable comparisons.
inline QStringList Lines(const QList<QVariantList>& rows)
{
    QStringList r;
    for (const QVariantList& row : rows) {
        QStringList cells;
        // Two kinds of null are recognised, a null value of some type and a bare nullptr variant.
        // Both print as <null>, which keeps them apart from an empty text: 7, null and '' give "7
        // | <null> | ".
        for (const QVariant& v : row)
            cells << (v.isNull() || v.metaType().id() == QMetaType::Nullptr ? QStringLiteral("<null>") : v.toString());
        r << cells.join(QStringLiteral(" | "));
    }
    return r;
}

inline QStringList Rows(TFbDatabase& db, const QString& sql)
{
    return Lines(SelectRows(db, sql));
}

// Fills an empty database with the fixed rows behind the constants above. Both databases of a test
// need the same call, because packets refer to these rows by number and code. Only point 7 gets a
// row in stid_storages; point 8 exists without a storage. The info of goods A1 holds a CR LF pair,
// so a text with a line break takes part in the exchange.
inline void Books(TFbDatabase& db)
{
    const char* const sql[] = {
        "update db_vars set stid = 1, stid_main = 1, cnt_storages = 1000",
        "insert into stid (id, name, is_old) values (7, 'Точка', 1)",
        "insert into stid (id, name, is_old) values (8, 'Новая точка', 0)",
        "insert into orgs (id, name, is_storage) values (5001, 'Склад точки', 1)",
        "insert into orgs (id, name, is_storage) values (4001, 'Склад центра', 1)",
        "insert into orgs (id, name, is_in_orgs) values (6001, 'Поставщик', 1)",
        "insert into orgs (id, name, is_out_orgs) values (9001, 'Клиент', 1)",
        "insert into stid_storages (id, id_stid, id_storage) values (1, 7, 5001)",
        "insert into doc_reasons (id, code, name, is_in) values (8001, 'В01', 'Приход', 1)",
        "insert into doc_reasons (id, code, name, is_out) values (8002, 'Р01', 'Расход', 1)",
        "insert into doc_reasons (id, code, name, is_out, is_cash_reason) values (8003, 'Ч01', 'Чек', 1, 1)",
        "insert into doc_reasons (id, code, name, is_in) values (8004, 'Х01', 'Прочее', 1)",
        "insert into goods (id, code, name, info) values (7001, 'A1', 'Аспирин', 'a' || ascii_char(13) || ascii_char(10) || 'b')",
        "insert into goods (id, code, name) values (11001, 'B2', 'Бинт')",
        "insert into ini (fsection, ident, fvalue) values ('COMMON', 'INOUTPACKAGEPREFIXBDE', 'OP_')",
    };
    // The literals contain Cyrillic letters, so they are decoded as UTF-8 explicitly.
    for (const char* s : sql)
        Exec(db, QString::fromUtf8(s));
}

// Asks to stop at the (n + 1)-th question.
class StopAt : public IProgress
{
public:
    explicit StopAt(int n) : m_left(n) {}
    void setMax(qint64) override {}
    void setPosition(qint64) override {}
    void setText(const QString&, const QString&) override {}
    // The counter drops at each question and the answer is yes once it is below zero. StopAt(2)
    // answers no at 1 and at 0, then yes at -1, and keeps saying yes afterwards; StopAt(0) stops
    // at the first question.
    bool stopRequested() override { return --m_left < 0; }

private:
    int m_left;
};

// Packet tables written into a folder and zipped.
class PacketFiles
{
public:
    PacketFiles() { dir.setAutoRemove(true); }
    // The tables live one level below dir, so that the archives, which are written into dir
    // itself, are not picked up by Zip as packet content.
    QString Folder() const { return dir.path() + QStringLiteral("/t"); }
    // Each call writes one table, and calls add up until Zip packs whatever is in the folder.
    // Every row must list its values in the order of fields.
    void Table(const QString& name, const std::vector<TPacketField>& fields, const std::vector<QVariantList>& rows)
    {
        QDir().mkpath(Folder());
        TPacketTableWriter w(Folder(), name, fields);
        for (const auto& r : rows)
            w.Append(r);
        w.Close();
    }
    QString Zip(const QString& name = QStringLiteral("back.zip"))
    {
        const QString zip = dir.path() + u'/' + name;
        // An archive left by an earlier call is removed first, so a test can add tables and zip
        // again under the same name without old members remaining.
        QFile::remove(zip);
        TStringList files;
        for (const QString& f : QDir(Folder()).entryList(QDir::Files))
            files.Add(Folder() + u'/' + f);
        ZipAddL(zip, files, atZip, Folder());
        return zip;
    }
    // A zip with members of the given names and contents, by Python's zipfile.
    QString RawZip(const QList<QPair<QString, QByteArray>>& members)
    {
        const QString zip = dir.path() + QStringLiteral("/raw.zip");
        // Builds archives with arbitrary member names, such as "../x", which ExtractBDEPacket has
        // to refuse. Contents travel as hex, so any bytes survive the script text. Names are
        // pasted between single quotes as they are, so a quote or a backslash in a name is read as
        // Python syntax and must be escaped by the caller. It needs python3 on the search path.
        QString script = QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n");
        for (const auto& m : members)
            script += QStringLiteral("z.writestr(%1, bytes.fromhex('%2'))\n")
                          .arg(QStringLiteral("'") + m.first + u'\'', QString::fromLatin1(m.second.toHex()));
        script += QStringLiteral("z.close()\n");
        QProcess p;
        p.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, zip});
        p.waitForFinished();
        return zip;
    }
    // Deletes the folder together with this object, so paths returned by Zip and RawZip are valid
    // only while the object lives.
    QTemporaryDir dir;
};

} // namespace bdetest

#endif // EXCHANGE_TESTS_BDEPACKETTESTSUPPORT_H
