/*
 * Reads a zipped invoice package into a header string list and a row set. The archive is copied to
 * a folder of its own and unpacked there, and the header and body are then looked up by fixed
 * names. The header is adjusted before the row set is prepared. The body is first loaded into an
 * in-memory table, whatever its format, so that one loop can copy the rows. That loop follows a
 * plan of source and target fields, built once from the columns the body really has.
 */
#include "import/OstrelPackage.h"

#include "core/Exception.h"
#include "core/kmZIPUnit.h"
#include "dbkit/kmDBImport.h"
#include "dbkit/kmUtilsDataSet.h"
#include "import/ImpInvRows.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/tables/Table.h"
#include "services/kmFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

namespace {

const QString kPrefix = QStringLiteral("Импорт накладной из файла формата Ostrel-Ostrel: ");

// The work folder, removed with its contents when the reading ends.
class TWorkFolder
{
public:
    TWorkFolder() : m_path(CreateUniqueDir(GetLocalTempDir())) {}
    ~TWorkFolder() { QDir(m_path).removeRecursively(); }
    // Two objects with one path would each remove the folder, so copying is ruled out.
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;
    const QString& path() const { return m_path; }

    // The file of that name in the folder, letter case aside; empty when none.
    QString find(const QString& name) const
    {
        // Only the top level is listed, so an item that the archive keeps in a subfolder is not
        // found.
        const QStringList files = QDir(m_path).entryList(QDir::Files | QDir::Hidden);
        for (const QString& f : files) {
            if (f.compare(name, Qt::CaseInsensitive) == 0)
                return QDir(m_path).filePath(f);
        }
        return QString();
    }

private:
    QString m_path;
};

// The parties whose number becomes an alternative code.
const QString* const kParties[][2] = {
    {&ImpInvHeader::AgentNo, &ImpInvHeader::AgentCode},
    {&ImpInvHeader::Agent2No, &ImpInvHeader::Agent2Code},
    {&ImpInvHeader::OrgFromNo, &ImpInvHeader::OrgFromCode},
    {&ImpInvHeader::StorageFromNo, &ImpInvHeader::StorageFromCode},
};

// An explicit code wins over the number. A number 17 with an empty code becomes code 17; with code
// 5 present, 5 stays and 17 is dropped. The number lines go in both cases.
void loadHeader(TStringList& Header, const QString& fileName)
{
    Header.LoadFromFile(fileName, TEncoding::ANSI);
    for (const auto& party : kParties) {
        const QString number = Header.Values(*party[0]);
        if (Header.Values(*party[1]).isEmpty() && !number.isEmpty())
            Header.SetValues(*party[1], number);
        // A name may stand on several lines and each deletion shifts the indices, so the search
        // starts again until none is left.
        for (int i = Header.IndexOfName(*party[0]); i >= 0; i = Header.IndexOfName(*party[0]))
            Header.Delete(i);
    }
    // Source files are named only by scripts; a package must not make us read local files.
    for (int i = Header.IndexOfName(ImpInvHeader::Files); i >= 0; i = Header.IndexOfName(ImpInvHeader::Files))
        Header.Delete(i);
}

// A dBASE body shorter than its header's records: the table reader would take the whole records
// that are there, and the invoice would lose the rest.
void checkDbfLength(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // The dBASE header keeps the record count at offset 4, its own length at offset 8 and the
    // record length at offset 10, all little-endian.
    const QByteArray h = f.read(12);
    if (h.size() < 12)
        return;   // the table reader refuses it
    // Held in 64 bits: a 32-bit count times a 16-bit length would not fit in 32.
    const qint64 records = qFromLittleEndian<quint32>(h.constData() + 4);
    const qint64 headerLength = qFromLittleEndian<quint16>(h.constData() + 8);
    const qint64 recordLength = qFromLittleEndian<quint16>(h.constData() + 10);
    // A header of 97 bytes with 10 records of 50 needs 597 bytes, so a file of 550 raises. A
    // longer file passes, which allows for the end-of-file mark after the last record.
    if (headerLength + records * recordLength > f.size())
        throw Exception(kPrefix + QStringLiteral("таблица ") + QFileInfo(fileName).fileName()
                        + QStringLiteral(" повреждена: в заголовке %1 записей, в файле меньше").arg(records));
}

void readBody(TClientDataSet& Body, const QString& fileName)
{
    // The name keeps the letter case it had in the archive, so the suffix is upper-cased before it
    // is compared.
    const QString ext = QFileInfo(fileName).suffix().toUpper();
    if (ext == QStringLiteral("TXT")) {
        ReadTXT(&Body, fileName, QStringLiteral("\t"), true, QString(), ctNone, false, 1, false);
    } else if (ext == QStringLiteral("CSV")) {
        ReadTXT(&Body, fileName, QStringLiteral(";"), true, QString(), ctNone, false, 1, false);
    } else if (ext == QStringLiteral("XML")) {
        Body.LoadFromFile(fileName);
    } else {
        if (ext == QStringLiteral("DBF"))
            checkDbfLength(fileName);
        TTable table;
        table.SetTableName(fileName);
        table.SetTableType(ext == QStringLiteral("DBF") ? ttFoxPro : ttParadox);
        table.Open();
        CopyDataSetToCDS(&Body, &table, nullptr, false);
    }
}

// How one body column fills the row set.
struct TColumnTarget
{
    const TField* Source = nullptr;
    TField* Target = nullptr;
};

// Builds the plan in three passes: columns named like a row-set field, then the family's own
// names, then a few fixed pairs. The caller assigns in list order, so a later entry for the same
// field is applied after an earlier one. The entries point into both datasets, which must keep
// their fields while the plan is in use.
std::vector<TColumnTarget> columnTargets(TDataSet* RowSet, TDataSet* Body)
{
    // These names are not matched directly and are not put into "used", so the second pass can
    // still take one through a key if the row set has no field of that name.
    static const QSet<QString> skipped = {QStringLiteral("NN"),        QStringLiteral("IDSERTIF"),
                                          QStringLiteral("CENA"),      QStringLiteral("CENANOTNDS"),
                                          QStringLiteral("PRODUCER"),  QStringLiteral("IDANALIZE"),
                                          QStringLiteral("COUNTRY"),   QStringLiteral("NDS"),
                                          QStringLiteral("PROCNDS")};
    std::vector<TColumnTarget> targets;
    QSet<QString> used;
    for (int i = 0; i < Body->FieldCount(); ++i) {
        const TField* s = Body->Fields(i);
        const QString name = s->FieldName().toUpper();
        TField* target = nullptr;
        if (name == QStringLiteral("REESTRCENA"))
            target = RowSet->FieldByName(QStringLiteral("PRICE_REGISTRY"));
        else if (!skipped.contains(name))
            target = RowSet->FindField(name);
        if (target && target->DataType() != ftAutoInc) {
            targets.push_back({s, target});
            used.insert(name);
        }
    }
    // The family's own column names, by the short keys of the row-set fields.
    for (const TImpInvFieldKeys& k : ImportRowSetKeys()) {
        if (k.FieldName.isEmpty() || k.FieldName == QStringLiteral("NDS"))
            continue;
        // Keys are tried in order from index 1, and the first that names a free body column ends
        // the search for this entry.
        for (qsizetype j = 1; j < k.Keys.size(); ++j) {
            const QString key = k.Keys[j].toUpper();
            const TField* s = Body->FindField(key);
            if (!s || used.contains(key) || RowSet->FindField(key))
                continue;
            targets.push_back({s, RowSet->FieldByName(k.FieldName)});
            used.insert(key);
            break;
        }
    }
    // PROCNDS is preferred; NDS is read only when the body has no such column.
    const TField* nds = Body->FindField(QStringLiteral("PROCNDS"));
    if (!nds)
        nds = Body->FindField(QStringLiteral("NDS"));
    if (nds)
        targets.push_back({nds, RowSet->FieldByName(QStringLiteral("NDS"))});
    if (const TField* s = Body->FindField(QStringLiteral("producercountryname")))
        targets.push_back({s, RowSet->FieldByName(QStringLiteral("NAME_COUNTRY"))});
    if (const TField* s = Body->FindField(QStringLiteral("advprices")))
        targets.push_back({s, RowSet->FieldByName(QStringLiteral("ADV_PRICES_IN"))});
    return targets;
}

} // namespace

void ReadInvoicePackage(TClientDataSet* RowSet, TStringList& Header, const QString& FileName)
{
    if (FileName.isEmpty())
        throw Exception(kPrefix + QStringLiteral("не указан файл"));
    if (!QFileInfo(FileName).isFile())
        throw Exception(kPrefix + QStringLiteral("файл ") + FileName + QStringLiteral(" не найден."));

    TWorkFolder work;
    const QString copy = QDir(work.path()).filePath(QFileInfo(FileName).fileName());
    if (!QFile::copy(FileName, copy))
        throw Exception(kPrefix + QStringLiteral("не удалось скопировать файл ") + FileName);
    ZipExtractFiles(copy, work.path(), QStringLiteral("*.*"));
    // With the copy gone, the search below sees only what came out of the archive.
    QFile::remove(copy);

    const QString header = work.find(QStringLiteral("header.txt"));
    QString body;
    // The order is a priority: a package with both naklad.dbf and naklad.txt is read from the
    // .dbf.
    for (const char* ext : {".db", ".dbf", ".txt", ".csv", ".xml"}) {
        body = work.find(QStringLiteral("naklad") + QString::fromLatin1(ext));
        if (!body.isEmpty())
            break;
    }
    if (header.isEmpty() || body.isEmpty())
        throw Exception(kPrefix + QStringLiteral(" Не могу найти данные в указаном пакете"));

    // The checks above leave Header and RowSet untouched when they raise. A failure from here on
    // can leave them partly filled, but the destructor below still enables the controls.
    RowSet->DisableControls();
    struct TEnable
    {
        TClientDataSet* ds;
        ~TEnable() { ds->EnableControls(); }
    } enable{RowSet};
    loadHeader(Header, header);
    PrepareImportRowSet(RowSet);

    TClientDataSet table;
    readBody(table, body);
    if (table.Active()) {
        // Made after PrepareImportRowSet and readBody, because it takes field pointers from both
        // datasets.
        const std::vector<TColumnTarget> targets = columnTargets(RowSet, &table);
        table.First();
        while (!table.Eof()) {
            RowSet->Append();
            for (const TColumnTarget& t : targets) {
                // The try covers one assignment, not the row, so a bad value costs a single cell
                // and the row is still posted.
                try {
                    SetImpInvFieldFromField(t.Target, t.Source);
                } catch (const Exception&) {
                    // A value the field cannot take is passed over.
                }
            }
            RowSet->Post();
            table.Next();
        }
    }
    RowSet->First();
}
