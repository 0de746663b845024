/*
 * Turns one invoice into export files: a body with the rows and a header.txt with the invoice's
 * own fields, left loose or packed into a zip. LoadInvoiceExportState reads the invoice and
 * ReadInvoiceRows its rows; MakeFamilyPacket or MakeAccountingPacket then takes both. Each of
 * these fills an in-memory table laid out by its column list, writes it to disk and returns what
 * PackOrList gives: the zip's path, or the loose paths joined by a semicolon. Values reach table
 * files by position, so the order of a column list ties all these steps together.
 */
#include "exchange/FamilyPacket.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/WaitWindow.h"
#include "core/kmMath.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmZIPUnit.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmDBExport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/tables/Table.h"
#include "services/kmFiles.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cmath>

namespace {

enum class TCol { Date, Str, Int, Float, Small };

// One entry describes one body field, and entry i becomes field i of the table. For the accounting
// list the same order must be kept by the value list in MakeAccountingPacket, so a column added to
// one needs its value at the same place in the other.
struct TBodyColumn
{
    const char* Name;
    TCol Type;
    int Width;          // 0: the source column's width
    const char* Source; // row-query name; nullptr: not filled
};

// The family body, in order.
const TBodyColumn FamilyColumns[] = {
    {"srok", TCol::Date, 0, "shelf_life"},
    {"barcode", TCol::Str, 0, "barcode"},
    {"sroksertif", TCol::Date, 0, "shelf_life_certificate"},
    {"sertifname", TCol::Str, 0, "name_certifier"},
    {"upa", TCol::Int, 0, "upa"},
    {"nn", TCol::Str, 10, nullptr},
    {"article", TCol::Str, 15, "article"},
    {"kart", TCol::Int, 0, "id_cards"},
    {"kol", TCol::Float, 0, "kol"},
    {"em", TCol::Float, 0, "place_cap"},
    {"rosn", TCol::Float, 0, "rosn"},
    {"nds", TCol::Small, 0, "nds"},
    {"ed", TCol::Str, 0, "units"},
    {"name", TCol::Str, 0, "name"},
    {"firstcena", TCol::Float, 0, "price_first"},
    {"seria", TCol::Str, 0, "seria"},
    {"sertif", TCol::Str, 0, "certificate"},
    {"analize", TCol::Str, 0, "analize"},
    {"producer", TCol::Int, 0, "id_producers"},
    {"producername", TCol::Str, 0, "name_producer"},
    {"nalog5", TCol::Small, 0, nullptr},
    {"idanalize", TCol::Int, 0, "id_certifiers_analize"},
    {"analizename", TCol::Str, 0, "name_analize"},
    {"datesertif", TCol::Date, 0, "date_certificate"},
    {"dateanalize", TCol::Date, 0, "date_analize"},
    {"reestrcena", TCol::Float, 0, "price_registry"},
    {"tamog", TCol::Str, 0, "customs_declaration"},
    {"producercountry", TCol::Str, 3, "producer_country"},
    {"producercountryname", TCol::Str, 0, "name_producer_country"},
    {"maxprocent", TCol::Int, 0, "maxpercent"},
    {"passport", TCol::Str, 0, "passport"},
    {"datepassport", TCol::Date, 0, "date_passport"},
    {"sorti", TCol::Int, 0, "grade"},
    {"gost", TCol::Str, 0, "gost"},
    {"regn", TCol::Str, 0, "reg_number"},
    {"isliveneed", TCol::Small, 0, "isliveneed"},
    {"summa", TCol::Float, 0, "summa"},
    {"cena", TCol::Float, 0, "price"},
    {"itogcena", TCol::Float, 0, "itogcena"},
    {"itogsumma", TCol::Float, 0, "itogsumma"},
    {"advprices", TCol::Str, 100, "adv_prices_in"},
};

// The accounting body, in order; its values are computed per record.
const TBodyColumn AccountingColumns[] = {
    {"nomerdoc", TCol::Str, 12, nullptr}, {"datadoc", TCol::Date, 0, nullptr},
    {"code", TCol::Str, 10, nullptr},     {"name", TCol::Str, 200, nullptr},
    {"prodcost", TCol::Float, 0, nullptr}, {"wondcost", TCol::Float, 0, nullptr},
    {"cost", TCol::Float, 0, nullptr},    {"procnds", TCol::Int, 0, nullptr},
    {"nds", TCol::Float, 0, nullptr},     {"summa", TCol::Float, 0, nullptr},
    {"seria", TCol::Str, 50, nullptr},    {"regnomer", TCol::Str, 50, nullptr},
    {"product", TCol::Str, 150, nullptr}, {"rasno", TCol::Str, 20, nullptr},
    {"rasdat", TCol::Date, 0, nullptr},   {"analis", TCol::Str, 20, nullptr},
    {"analisdat", TCol::Date, 0, nullptr}, {"sertdat", TCol::Date, 0, nullptr},
    {"organ", TCol::Str, 200, nullptr},   {"kol", TCol::Float, 0, nullptr},
    {"strana", TCol::Str, 100, nullptr},  {"gtd", TCol::Str, 30, nullptr},
    {"inp", TCol::Str, 20, nullptr},      {"dateser", TCol::Date, 0, nullptr},
    {"sertif", TCol::Str, 50, nullptr},   {"producer", TCol::Int, 0, nullptr},
    {"id_goods", TCol::Int, 0, nullptr},  {"prodcost1", TCol::Float, 0, nullptr},
    {"pricereg", TCol::Float, 0, nullptr}, {"pricereg1", TCol::Float, 0, nullptr},
    {"barcode", TCol::Str, 30, nullptr},  {"agent2code", TCol::Str, 30, nullptr},
    {"agentcode", TCol::Str, 30, nullptr}, {"agent2name", TCol::Str, 100, nullptr},
    {"agentname", TCol::Str, 100, nullptr}, {"agentid", TCol::Int, 0, nullptr},
    {"agent2id", TCol::Int, 0, nullptr},  {"ed", TCol::Str, 10, nullptr},
    {"srok", TCol::Date, 0, nullptr},     {"id_doc", TCol::Str, 50, nullptr},
    {"storage", TCol::Int, 0, nullptr},   {"storage_nm", TCol::Str, 100, nullptr},
    {"gnvls", TCol::Int, 0, nullptr},     {"advprices", TCol::Str, 100, nullptr},
};

// Long names of the family body that DBF files cannot hold.
QString DbfColumnName(const QString& name)
{
    // A DBF field name holds at most ten characters, and every longer name of the family body has
    // an entry here. Plain cutting would not do: producercountry and producercountryname would
    // both become "producerco". A new family column with a longer name needs its own entry.
    static const QHash<QString, QString> map = {
        {QStringLiteral("producername"), QStringLiteral("PRODUCERNM")},
        {QStringLiteral("analizename"), QStringLiteral("ANALIZENM")},
        {QStringLiteral("dateanalize"), QStringLiteral("DATEANALIZ")},
        {QStringLiteral("producercountryname"), QStringLiteral("PRODUCERCN")},
        {QStringLiteral("producercountry"), QStringLiteral("PRODUCERC")},
        {QStringLiteral("datepassport"), QStringLiteral("DATEPASSP")},
    };
    // Names without an entry pass through unchanged.
    return map.value(name.toLower(), name);
}

TFieldType FieldTypeOf(TCol c)
{
    switch (c) {
    case TCol::Date: return ftDate;
    case TCol::Str: return ftString;
    case TCol::Int: return ftInteger;
    case TCol::Float: return ftFloat;
    case TCol::Small: return ftSmallint;
    }
    return ftString;
}

// Texts longer than a table file's character column are cut there.
constexpr int MaxStringWidth = 254;

template <size_t N>
TFieldDefs BodyDefs(const TBodyColumn (&cols)[N], TDataSet* Rows, bool DbfNames)
{
    // Only text columns get a size; the other types keep 0. A text column takes its fixed width,
    // else the size of its source field, else 100 when there is no such field or it reports no
    // size. A source field of 300 characters thus ends as 254, and one of 40 stays 40.
    TFieldDefs defs;
    for (const TBodyColumn& c : cols) {
        int size = 0;
        if (c.Type == TCol::Str) {
            size = c.Width;
            if (size == 0) {
                const TField* f = c.Source && Rows ? Rows->FindField(QLatin1String(c.Source)) : nullptr;
                size = f && f->Size() > 0 ? f->Size() : 100;
            }
            size = std::min(size, MaxStringWidth);
        }
        const QString name = QLatin1String(c.Name);
        defs.Add(DbfNames ? DbfColumnName(name) : name, FieldTypeOf(c.Type), size);
    }
    return defs;
}

// Null for a value the package leaves empty: null, false, 0, a zero date, an empty text.
QVariant ValueOrNull(const TField* f)
{
    if (!f || f->IsNull() || IsFieldEmptyOrZero(f))
        return QVariant();
    return f->AsVariant();
}

// Gives an invalid variant for 0, which the accounting loop leaves unset, so an absent price shows
// as empty instead of as zero.
QVariant NonZero(double v)
{
    return v == 0 ? QVariant() : QVariant(v);
}

QVariant NonEmpty(const QString& s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// Fills one family-body record (as the in-memory table) from the current row.
void FillFamilyRecord(TDataSet* Dest, TDataSet* Rows)
{
    Dest->Append();
    for (int i = 0; i < int(std::size(FamilyColumns)); ++i) {
        const TBodyColumn& c = FamilyColumns[i];
        // Columns without a source, nn and nalog5, still take up their place in the record but
        // stay null.
        if (!c.Source)
            continue;
        const QVariant v = ValueOrNull(Rows->FindField(QLatin1String(c.Source)));
        if (v.isValid()) {
            // Text is cut to the size BodyDefs gave the column, which can be smaller than the
            // source's: producercountry keeps 3 characters whatever the query returns.
            if (c.Type == TCol::Str)
                Dest->Fields(i)->SetValue(v.toString().left(Dest->Fields(i)->Size()));
            else
                Dest->Fields(i)->SetValue(v);
        }
    }
    Dest->Post();
}

// The definitions must be in place before CreateDataSet, which builds the fields from them and
// leaves the table open and empty.
std::unique_ptr<TClientDataSet> MemoryTable(const TFieldDefs& defs)
{
    auto t = std::make_unique<TClientDataSet>();
    t->FieldDefs() = defs;
    t->CreateDataSet();
    return t;
}

// Copies every record of Source into Dest by position (both have the same columns).
void CopyByPosition(TDataSet* Source, TDataSet* Dest)
{
    // Walks Source from its first record to the end and leaves its cursor there. Null fields are
    // skipped, so they remain null in the new record. Names are never compared, which lets a DBF
    // file with shortened names take its values from a table with the long ones.
    for (Source->First(); !Source->Eof(); Source->Next()) {
        Dest->Append();
        for (int i = 0; i < Source->FieldCount(); ++i)
            if (!Source->Fields(i)->IsNull())
                Dest->Fields(i)->SetValue(Source->Fields(i)->AsVariant());
        Dest->Post();
    }
}

// Creates the table file anew and fills it from Source. Defs may name the fields differently from
// Source but must list them in the same order. A Level of 0 or an empty LangDriver leaves the
// table's own default in force.
void WriteTableFile(const QString& Folder, const QString& FileName, TTableType Type, int Level,
                    const QString& LangDriver, const TFieldDefs& Defs, TDataSet* Source)
{
    TTable table;
    table.SetDatabaseName(Folder);
    table.SetTableName(FileName);
    table.SetTableType(Type);
    if (Level)
        table.SetTableLevel(Level);
    if (!LangDriver.isEmpty())
        table.SetLanguageDriver(LangDriver);
    // The body names are mostly fixed, so a table from an earlier export may lie in the folder; it
    // is dropped so that its structure and records do not mix with the new ones. Folder, name and
    // type have to be set by this point for the right file to be found.
    if (table.Exists())
        table.DeleteTable();
    table.FieldDefs() = Defs;
    table.CreateTable();
    table.Open();
    CopyByPosition(Source, &table);
    table.Close();
}

void WriteFileBytes(const QString& Path, const QByteArray& Bytes)
{
    // QSaveFile writes to a temporary file and puts it in place of the target on commit, so a
    // failed or short write leaves an earlier file at Path as it was and ends in the exception.
    QSaveFile f(Path);
    if (!f.open(QIODevice::WriteOnly) || f.write(Bytes) != Bytes.size() || !f.commit())
        throw Exception(QStringLiteral("Не могу записать файл ") + Path);
}

// Gives the working folder, creating it when needed. Callers append file names straight to the
// result, so the closing slash is part of what it promises.
QString TempFolder(const TPacketOptions& Options)
{
    QString dir = Options.TempDir.isEmpty() ? GetLocalTempDir() : Options.TempDir;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    QDir().mkpath(dir);
    return dir;
}

// Packs or lists the body and header.txt (in both layouts).
QString PackOrList(const TInvoiceExportState& State, const QString& Dir, const QString& Body,
                   const QString& Header, const TPacketOptions& Options, IWaitWindow* Wait)
{
    // Without a zip the files stay on disk and both paths are returned, the body first; AddHeader
    // plays no part in this case.
    if (!Options.UseZip) {
        if (Wait)
            Wait->setText(QStringLiteral("Завершение"));
        return Body + QLatin1Char(';') + Header;
    }
    if (Wait)
        Wait->setText(QStringLiteral("Идет упаковка накладной"));
    const QString zip = Dir + PacketZipName(State);
    // Another export of the same invoice number and date gives the same zip name, so the old
    // archive is removed first and its entries cannot linger in the new one.
    QFile::remove(zip);
    QString files = Body;
    if (Options.AddHeader)
        files += QLatin1Char(';') + Header;
    ZipAdd(zip, files, Dir);
    if (Wait)
        Wait->setText(QStringLiteral("Завершение"));
    // Both loose files go once packing has returned, the header even when AddHeader kept it out of
    // the zip. Removing them earlier would take away what ZipAdd has to read.
    QFile::remove(Body);
    QFile::remove(Header);
    return zip;
}

// A missing column and a null both read as 0, so the price arithmetic needs no checks of its own.
double ReadFloat(TDataSet* Rows, const char* Name)
{
    const TField* f = Rows->FindField(QLatin1String(Name));
    return f && !f->IsNull() ? f->AsVariant().toDouble() : 0;
}

QString ReadString(TDataSet* Rows, const char* Name)
{
    const TField* f = Rows->FindField(QLatin1String(Name));
    return f && !f->IsNull() ? f->AsVariant().toString() : QString();
}

// A missing or null date gives an invalid variant, which leaves the body field unset.
QVariant ReadDateNonZero(TDataSet* Rows, const char* Name)
{
    const TField* f = Rows->FindField(QLatin1String(Name));
    return f && !f->IsNull() ? f->AsVariant() : QVariant();
}

// Rounds half to even at Digits decimals.
double RoundBankers(double v, int Digits)
{
    // The tie rule comes from nearbyint under the default rounding mode. At 3 digits 0.0625
    // becomes 62.5, then 62, giving 0.062, while 0.1875 becomes 187.5, then 188, giving 0.188.
    const double scale = std::pow(10.0, Digits);
    return std::nearbyint(v * scale) / scale;
}

} // namespace

// The position of a caption agrees with the file type number MakeFamilyPacket works with: 0 to 2
// are the table files, 1 of them FoxPro, and 3 is tabbed text. Reordering the list would break
// that match.
QStringList PacketFileTypeCaptions()
{
    return {QStringLiteral("Paradox (DB) - по умолчанию"), QStringLiteral("FoxPro (DBF)"),
            QStringLiteral("DBase (DBF)"), QStringLiteral("Текст с табуляцией (TXT)"),
            QStringLiteral("Excel CSV (CSV)"), QStringLiteral("XML")};
}

// Reads the invoice's record and resolves its reason, client, consignee and storage to names and
// codes, one small query each. Only the table name depends on the direction; the ID is passed as a
// parameter.
TInvoiceExportState LoadInvoiceExportState(TDM& Dm, qint64 ID, bool IsInputDoc)
{
    TInvoiceExportState s;
    const QString table = IsInputDoc ? QStringLiteral("in_invoices") : QStringLiteral("out_invoices");
    std::unique_ptr<TClientDataSet> h = Dm.ReadQuery(QStringLiteral("select * from ") + table
                                                         + QStringLiteral(" where id = :id"),
                                                     QVariantList{ID});
    // An unknown ID stops the export here, before any file is written.
    if (h->RecordCount() == 0)
        throw Exception((IsInputDoc ? QStringLiteral("Приходная") : QStringLiteral("Расходная"))
                        + QStringLiteral(" накладная с ID ") + QString::number(ID)
                        + QStringLiteral(" не найдена в базе данных"));
    h->First();
    // A column that is absent or null yields an invalid variant, which turns into 0, an empty text
    // or an invalid date in the conversions below.
    auto val = [&](const char* name) {
        const TField* f = h->FindField(QLatin1String(name));
        return f && !f->IsNull() ? f->AsVariant() : QVariant();
    };
    // A null or invalid query result becomes an empty text, so an unset reference leaves blank
    // names instead of failing the export.
    auto lookup = [&](const char* sql, qint64 id) {
        const QVariant v = Dm.QueryValue(QLatin1String(sql), QVariantList{id});
        return v.isNull() || !v.isValid() ? QString() : v.toString();
    };
    s.FCurrID = ID;
    s.FCurrIsPRihod = IsInputDoc;
    // toInt accepts a whole number only: " 125 " gives 125, but "125/A" gives 0. That 0 would then
    // appear in the header, in the zip name and in a body file named by number. The text in
    // number_doc_ext is kept as it is.
    s.FCurrNaklNomer = val("number_doc").toString().trimmed().toInt();
    s.FCurrNaklID_DOC = val("number_doc_ext").toString();
    s.FCurrNaklDATE = val("date_doc").toDateTime();
    s.FCurrOsnov = val("id_doc_reasons").toLongLong();
    s.FCurrOsnovCode = lookup("select code from doc_reasons where id =  :id", s.FCurrOsnov);
    s.FCurrOsnovName = lookup("select name from doc_reasons where id =  :id", s.FCurrOsnov);
    s.FCurrOsnovAdv = val("info_reason").toString();
    s.FCurrNomerFactura = val("number_fact").toString().trimmed().toInt();
    s.FCurrClient = val("id_orgs").toLongLong();
    s.FCurrCLIENTName = lookup("select name from orgs where id =  :id", s.FCurrClient);
    s.FCurrClientCode = lookup("select code from orgs where id =  :id", s.FCurrClient);
    s.FCurrClientAdv = val("info_org").toString();
    s.FCurrClient2 = val("id_orgs_consignee").toLongLong();
    s.FCurrCLIENT2Name = lookup("select name from orgs where id =  :id", s.FCurrClient2);
    s.FCurrCLIENT2Code = lookup("select code from orgs where id =  :id", s.FCurrClient2);
    s.FCurrNaklSklad = val("id_storage").toLongLong();
    s.FCurrSkladName = lookup("select name from orgs where id =  :id", s.FCurrNaklSklad);
    s.FCurrSkladAdv = val("info_storage").toString();
    return s;
}

// Builds the row query for either direction. The result names are what FamilyColumns lists as
// sources and what MakeAccountingPacket reads, so renaming an alias here silently empties the
// matching body column. The one parameter is the invoice ID.
QString InvoiceRowsSQL(bool IsInputDoc, bool OrderByName, bool WithGtin)
{
    const QString inv = IsInputDoc ? QStringLiteral("in_invoices") : QStringLiteral("out_invoices");
    // The quantity is stored as a numerator and a denominator, a null denominator counting as 1.
    // The cast keeps the fraction that whole-number division would lose: 5 over 2 gives 2.5.
    const QString q = QStringLiteral("(cast(b.quantity as double precision) / coalesce(b.quantity_dnmr, 1))");
    // A row without a place capacity has no whole places: all of it is beyond them.
    const QString upa = QStringLiteral("round(b.quantity / coalesce(b.quantity_dnmr,1) / nullif(b.place_cap, 0) )");
    QString sql = QStringLiteral(
        "select c.shelf_life, c.date_producer_out, c.barcode, ");
    // Adds gtin to the result only; the registry price subquery below uses the card's gtin either
    // way.
    if (WithGtin)
        sql += QStringLiteral("c.gtin, ");
    // The registry price is looked up for the card's production date or, when that is null, for
    // the date of the incoming invoice the card came from.
    sql += QStringLiteral(
        "c.shelf_life_certificate, b.id_cards, c.price_first, c.seria, c.certificate, c.analize, c.id_producers, "
        "c.id_certifiers_analize, c.id_certifiers, c.date_certificate, c.date_analize, c.price_registry, "
        "c.customs_declaration, c.passport, c.date_passport, c.grade, c.gost, c.reg_number, "
        "(select first 1 rp.price from get_registry_price(b.id_goods, c.id_producers, c.barcode, c.gtin, "
        "  coalesce(c.date_producer_out, (select ii.date_doc from in_invoices_rows ir "
        "  join in_invoices ii on ii.id = ir.id_in_invoices where ir.id = c.id_in_invoices_rows)), "
        "  g.isliveneed) rp) as price_rp");
    // The text goes directly after "as price_rp", so the fragment has to bring its own leading
    // comma; the comma that follows it is added below.
    sql += TDMPrices::GetAdvPricesInSQL(QStringLiteral("b.id_cards"));
    // upa counts whole places and rosn what is left over: a quantity of 23 with 10 to a place
    // gives 2 and 3. With a capacity of 0 or null, nullif makes upa null and coalesce turns the
    // product into 0, so rosn is the full 23. The invoice's table name also forms the rows table
    // and its key, as in in_invoices_rows and id_in_invoices. Left joins keep a row whose card,
    // goods or producer is missing, and b.id settles the order of rows with equal names.
    sql += QStringLiteral(", b.id, ") + upa + QStringLiteral(" as upa, b.id_goods, b.quantity, b.quantity_dnmr, "
                                                             "b.place_cap, b.nds, b.price, ")
        + q + QStringLiteral(" as kol, ")
        + q + QStringLiteral(" - coalesce(") + upa + QStringLiteral(" * b.place_cap, 0) as rosn, ")
        + q + QStringLiteral(" * b.price as summa, ") + q + QStringLiteral(" * b.price as itogsumma, "
                                                                           "b.price as itogcena, ")
        + (IsInputDoc ? QStringLiteral("b.id") : QStringLiteral("b.id_pr")) + QStringLiteral(" as id_pr, ")
        + QStringLiteral(
              "g.article, g.units, g.name, g.maxpercent, g.isliveneed, ce.name as name_certifier, "
              "p.name as name_producer, an.name as name_analize, cn.code as producer_country, "
              "cn.name as name_producer_country from ")
        + inv + QStringLiteral(" a join ") + inv + QStringLiteral("_rows b on b.id_") + inv
        + QStringLiteral(" = a.id "
                         "left join cards c on c.id = b.id_cards "
                         "left join goods g on g.id = b.id_goods "
                         "left join producers p on p.id = c.id_producers "
                         "left join countries cn on cn.id = p.id_countries "
                         "left join certifiers ce on ce.id = c.id_certifiers "
                         "left join certifiers an on an.id = c.id_certifiers_analize "
                         "where a.id = :p_id order by ")
        + (OrderByName ? QStringLiteral("g.name, b.id") : QStringLiteral("b.id"));
    return sql;
}

std::unique_ptr<TClientDataSet> ReadInvoiceRows(TDM& Dm, qint64 ID, bool IsInputDoc, bool OrderByName,
                                                bool WithGtin)
{
    return Dm.ReadQuery(InvoiceRowsSQL(IsInputDoc, OrderByName, WithGtin), QVariantList{ID});
}

// Builds header.txt as key=value lines ending in CR LF, converted from Unicode to the ANSI code
// page at the end. The accounting layout has the same lines in the same order, minus the three
// with additional text.
QByteArray InvoiceHeaderText(const TInvoiceExportState& s, bool Accounting)
{
    QString t;
    auto line = [&](const QString& key, const QString& value) {
        t += key + QLatin1Char('=') + value + QStringLiteral("\r\n");
    };
    line(QStringLiteral("ID"), QString::number(s.FCurrID));
    line(QStringLiteral("КОНТРАГЕНТ №"), QString::number(s.FCurrClient));
    line(QStringLiteral("КОНТРАГЕНТ НАИМЕНОВАНИЕ"), s.FCurrCLIENTName);
    line(QStringLiteral("КОНТРАГЕНТ АЛЬТ.КОД"), s.FCurrClientCode);
    if (!Accounting)
        line(QStringLiteral("КОНТРАГЕНТ ДОП"), s.FCurrClientAdv);
    line(QStringLiteral("ГРУЗОПОЛУЧАТЕЛЬ №"), QString::number(s.FCurrClient2));
    line(QStringLiteral("ГРУЗОПОЛУЧАТЕЛЬ НАИМЕНОВАНИЕ"), s.FCurrCLIENT2Name);
    line(QStringLiteral("ГРУЗОПОЛУЧАТЕЛЬ АЛЬТ.КОД"), s.FCurrCLIENT2Code);
    line(QStringLiteral("№"), QString::number(s.FCurrNaklNomer));
    line(QStringLiteral("КОД ДОКУМ."), s.FCurrNaklID_DOC);
    line(QStringLiteral("ДАТА"), s.FCurrNaklDATE.isValid() ? DateToStr(s.FCurrNaklDATE.date()) : QString());
    line(QStringLiteral("Осн."), s.FCurrOsnovCode);
    line(QStringLiteral("Осн.ID"), QString::number(s.FCurrOsnov));
    line(QStringLiteral("Основание"), s.FCurrOsnovName);
    if (!Accounting)
        line(QStringLiteral("Основание ДОП"), s.FCurrOsnovAdv);
    line(QStringLiteral("Склад №"), QString::number(s.FCurrNaklSklad));
    line(QStringLiteral("Склад наименование"), s.FCurrSkladName);
    if (!Accounting)
        line(QStringLiteral("Поставщик ДОП"), s.FCurrSkladAdv);
    // 0 stands for no invoice-facture number, whether it was blank or not a whole number, and then
    // the line is left out altogether.
    if (s.FCurrNomerFactura != 0)
        line(QStringLiteral("СЧЕТ-ФАКТУРА"), QString::number(s.FCurrNomerFactura));
    return StringToAnsi(t);
}

// Gives the bare file name, without a folder. Number 125 with no valid date gives "125_.zip".
QString PacketZipName(const TInvoiceExportState& s)
{
    return QString::number(s.FCurrNaklNomer) + QLatin1Char('_')
        + (s.FCurrNaklDATE.isValid() ? DateToStr(s.FCurrNaklDATE.date()) : QString()) + QStringLiteral(".zip");
}

// Writes the family layout in the format chosen by Options.FileType and returns the paths from
// PackOrList. The rows go through memory first, so every format gets the same values with the same
// cuts and blanks.
QString MakeFamilyPacket(const TInvoiceExportState& State, TDataSet* Rows, const TPacketOptions& Options)
{
    const std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет экспорт данных"));
    const QString dir = TempFolder(Options);
    // Rows must already be open, since text columns without a fixed width take their size from its
    // fields.
    const TFieldDefs defs = BodyDefs(FamilyColumns, Rows, false);
    // The rows as the body holds them, zeros left empty.
    std::unique_ptr<TClientDataSet> mem = MemoryTable(defs);
    for (Rows->First(); !Rows->Eof(); Rows->Next())
        FillFamilyRecord(mem.get(), Rows);

    const QString header = dir + QStringLiteral("header.txt");
    WriteFileBytes(header, InvoiceHeaderText(State, false));

    const bool table = Options.FileType >= 0 && Options.FileType <= 2;
    const QString ld = table ? Options.LangDriver : QString();
    QString body;
    // A number outside 0 to 5 matches no case and ends in ERangeError, so no file list is
    // returned.
    switch (TPacketFileType(Options.FileType)) {
    case TPacketFileType::Paradox:
        body = dir + QStringLiteral("naklad.db");
        WriteTableFile(dir, QStringLiteral("naklad.db"), ttParadox, 0, ld, defs, mem.get());
        break;
    case TPacketFileType::FoxPro:
    case TPacketFileType::DBase: {
        const bool fox = Options.FileType == 1;
        body = dir + QStringLiteral("naklad.dbf");
        // The in-memory table keeps the long names while the file gets the DBF ones; both
        // definitions come from the same column list, so the copy by position still lines up.
        WriteTableFile(dir, QStringLiteral("naklad.dbf"), fox ? ttFoxPro : ttDBase, fox ? 25 : 5, ld,
                       BodyDefs(FamilyColumns, Rows, true), mem.get());
        break;
    }
    case TPacketFileType::Text:
    case TPacketFileType::Csv: {
        const bool txt = Options.FileType == 3;
        body = dir + (txt ? QStringLiteral("naklad.txt") : QStringLiteral("naklad.csv"));
        SaveDatasetToTxt(body, mem.get(), nullptr, true, txt ? QStringLiteral("\t") : QStringLiteral(";"));
        break;
    }
    case TPacketFileType::Xml:
        body = dir + QStringLiteral("naklad.xml");
        mem->SaveToFile(body, dfXML);
        break;
    default:
        throw ERangeError();
    }
    return PackOrList(State, dir, body, header, Options, wait.get());
}

// Writes the accounting layout, in FoxPro format whatever Options.FileType says. Unlike the family
// body its values are worked out here, and invoice-level fields such as number, client and storage
// are repeated in each record.
QString MakeAccountingPacket(const TInvoiceExportState& s, TDataSet* Rows, const TPacketOptions& Options,
                             const QString& StorageShortName)
{
    const std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет экспорт данных"));
    const QString dir = TempFolder(Options);
    const QString header = dir + QStringLiteral("header.txt");
    WriteFileBytes(header, InvoiceHeaderText(s, true));

    // No row set is needed for the sizes, because every text column of this list has a fixed
    // width. A text column added with width 0 would get 100.
    const TFieldDefs defs = BodyDefs(AccountingColumns, nullptr, false);
    std::unique_ptr<TClientDataSet> mem = MemoryTable(defs);
    // The short name wins; an empty one falls back to the storage name loaded with the invoice.
    const QString storageName = StorageShortName.isEmpty() ? s.FCurrSkladName : StorageShortName;
    for (Rows->First(); !Rows->Eof(); Rows->Next()) {
        const double first = ReadFloat(Rows, "price_first");
        const double cena = ReadFloat(Rows, "itogcena");
        const double nds = ReadFloat(Rows, "nds");
        const double kol = ReadFloat(Rows, "kol");
        // Entry i goes into column i of AccountingColumns, so empty variants hold the places of
        // columns without a value. The first price has tax added, while the invoice price already
        // includes it and has it taken out. With first 10, price 120, tax 20 and quantity 2,
        // prodcost is 12, wondcost 120 * (1 - 20/120) = 100, nds 240 * 20/120 = 40 and summa 240.
        const QVariantList values = {
            QString::number(s.FCurrNaklNomer),
            s.FCurrNaklDATE.isValid() ? QVariant(s.FCurrNaklDATE.date()) : QVariant(),
            QVariant(),   // the goods code has no source in the row query
            ReadString(Rows, "name"),
            RoundBankers(first * (1 + nds / 100), 3),
            kmRoundTo(cena * (1 - nds / (nds + 100)), -4),
            cena,
            int(nds),
            kmRoundTo(cena * kol * nds / (nds + 100), -4),
            kmRoundTo(cena * kol, -4),
            ReadString(Rows, "seria"),
            ReadString(Rows, "reg_number"),
            ReadString(Rows, "name_producer"),
            QVariant(), QVariant(),
            ReadString(Rows, "analize"),
            ReadDateNonZero(Rows, "date_analize"),
            ReadDateNonZero(Rows, "shelf_life_certificate"),
            ReadString(Rows, "name_certifier"),
            kol,
            ReadString(Rows, "name_producer_country"),
            ReadString(Rows, "customs_declaration"),
            ReadString(Rows, "passport"),
            ReadDateNonZero(Rows, "date_certificate"),
            ReadString(Rows, "certificate"),
            qint64(ReadFloat(Rows, "id_producers")),
            qint64(ReadFloat(Rows, "id_goods")),
            RoundBankers(first, 3),
            NonZero(ReadFloat(Rows, "price_rp")),
            NonZero(ReadFloat(Rows, "price_registry")),
            ReadString(Rows, "barcode"),
            s.FCurrCLIENT2Code, s.FCurrClientCode, s.FCurrCLIENT2Name, s.FCurrCLIENTName,
            s.FCurrClient, s.FCurrClient2,
            ReadString(Rows, "units"),
            ReadDateNonZero(Rows, "shelf_life"),
            s.FCurrNaklID_DOC,
            s.FCurrNaklSklad,
            storageName,
            qint64(ReadFloat(Rows, "isliveneed")),
            TDMHelpers::CheckCurrencyList(ReadString(Rows, "adv_prices_in"), QStringLiteral(";"), QStringLiteral(";")),
        };
        mem->Append();
        for (int i = 0; i < values.size(); ++i) {
            QVariant v = values[i];
            // Texts are cut to the column's width, and an empty one becomes an invalid variant, so
            // its field stays null. Numbers are written even when 0, except the two registry
            // prices, which NonZero has already blanked.
            if (v.typeId() == QMetaType::QString)
                v = NonEmpty(v.toString().left(mem->Fields(i)->Size()));
            if (v.isValid())
                mem->Fields(i)->SetValue(v);
        }
        mem->Post();
    }
    // Naming by number gives each invoice its own body file, such as 125.dbf; otherwise a later
    // export to the same folder replaces naklad.dbf. The header keeps its fixed name in both
    // cases.
    const QString bodyName = (Options.UseNumberAsFilename ? QString::number(s.FCurrNaklNomer) : QStringLiteral("naklad"))
        + QStringLiteral(".dbf");
    // The same definitions serve the memory table and the file, since no name in this list is
    // longer than ten characters.
    WriteTableFile(dir, bodyName, ttFoxPro, 25, Options.LangDriver, defs, mem.get());
    return PackOrList(s, dir, dir + bodyName, header, Options, wait.get());
}
