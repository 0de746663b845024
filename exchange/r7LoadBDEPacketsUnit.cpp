/*
 * Loads one exchange packet into the database: the zip is unpacked into a temporary folder, the
 * known tables are read into memory, and the steps then work from those tables in a fixed order.
 * The steps share one transaction object, but LoadCardAttributes and LoadCentralMarks each open
 * and commit a scope of their own, so a stop in a later step does not take back what an earlier
 * one committed. Card and storage numbers in packet rows go through TBDEIdMap to become database
 * ids, while id_extern is compared with database row ids as it stands.
 */
#include "exchange/r7LoadBDEPacketsUnit.h"

#include "core/Progress.h"
#include "core/kmZIPUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "exchange/BDEPacketConnection.h"
#include "exchange/BDEPacketMerge.h"
#include "platform/tables/Table.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>

// The name is lower-cased here just as Set does it, so "CardAttr" and "cardattr" reach the same
// entry. The result is a reference into this object, to m_empty when the name is absent, so it
// must not outlive the object or be kept across a later Set, which may move the stored tables.
const TPacketTable& TBDEPacketTables::operator[](const QString& Name) const
{
    auto it = m_tables.constFind(Name.toLower());
    return it == m_tables.cend() ? m_empty : it.value();
}

const QStringList& BDEInboundTableNames()
{
    // Built once on first use, so the returned reference stays valid for the whole run.
    // ReadBDEPacketTables walks exactly this list: a table that a new step needs must be added
    // here, or the step will see it as absent.
    static const QStringList names = {
        QStringLiteral("cardattr"), QStringLiteral("marks"), QStringLiteral("pr_nakl"), QStringLiteral("pr_dop"),
        QStringLiteral("cashprsn"), QStringLiteral("cashprsn1"), QStringLiteral("pr_tovar"), QStringLiteral("pr_t_c"),
        QStringLiteral("pr_t_m"), QStringLiteral("rs_nakl"), QStringLiteral("rs_dop"), QStringLiteral("cashrssn"),
        QStringLiteral("cashrssn1"), QStringLiteral("rs_tovar"), QStringLiteral("rs_t_c"), QStringLiteral("rs_t_m"),
        QStringLiteral("rs_t_mc")};
    return names;
}

QString FindPacketTable(const QString& Folder, const QString& TableName)
{
    // The directory listing is compared instead of asking whether the file exists, because on a
    // case-sensitive file system "marks.dbf" would not find "MARKS.DBF". The returned path keeps
    // the spelling found on disk.
    const QStringList files = QDir(Folder).entryList(QDir::Files);
    // The extension is the outer loop, so the preference does not depend on listing order: with
    // MARKS.DB listed before marks.dbf, the .dbf file is still the one returned.
    for (const QString& ext : {QStringLiteral(".dbf"), QStringLiteral(".db")}) {
        const QString want = TableName + ext;
        for (const QString& f : files)
            if (f.compare(want, Qt::CaseInsensitive) == 0)
                return QDir(Folder).filePath(f);
    }
    return QString();
}

TPacketTable ReadPacketTable(const QString& FileName)
{
    // Only the part after the last dot counts, and upper-casing it lets "marks.dbf" and
    // "MARKS.DBF" take the same branch.
    const QString ext = QFileInfo(FileName).suffix().toUpper();
    // Both table classes are held through their common base, so that everything after the choice
    // of format is one code path.
    std::unique_ptr<TFileTable> table;
    if (ext == QLatin1String("DB")) {
        auto t = std::make_unique<TTable>();
        t->SetTableName(FileName);
        t->SetTableType(ttParadox);
        table = std::move(t);
    } else if (ext == QLatin1String("DBF")) {
        auto t = std::make_unique<TDbf>();
        t->SetTableName(FileName);
        table = std::move(t);
    } else {
        throw ExceptionLoadBDEPacket(QStringLiteral("Не опознан тип таблицы в пакете BDE: ") + FileName);
    }
    table->SetReadOnly(true);
    // Only opening is translated into the packet's own exception. An error raised later, while
    // rows are being walked, leaves this function as it was thrown.
    try {
        table->Open();
    } catch (const Exception& e) {
        throw ExceptionLoadBDEPacket(QStringLiteral("Таблица пакета не читается: %1: %2")
                                         .arg(QFileInfo(FileName).fileName(), e.message()));
    }
    // Nothing watches the table while it is read.
    table->DisableControls();
    TPacketTable r;
    r.FileName = FileName;
    // Field names are stored in the same order in which the loop below appends cells, so the
    // position of a name is also the position of its value in every row.
    r.SetFields(table->FieldNames());
    const int n = table->FieldCount();
    // The record count only sizes the memory ahead of time; the loop itself runs until Eof.
    r.Rows.reserve(size_t(table->RecordCount()));
    for (table->First(); !table->Eof(); table->Next()) {
        QVariantList row;
        row.reserve(n);
        // A null field becomes an invalid QVariant whatever its column type, so that null stays
        // distinct from an empty text or a zero.
        for (int i = 0; i < n; ++i)
            row << (table->Fields(i)->IsNull() ? QVariant() : table->Fields(i)->AsVariant());
        r.Rows.push_back(std::move(row));
    }
    table->Close();
    return r;
}

namespace {

// Accepts a member name only if joining it to the target folder cannot lead elsewhere. "marks.dbf"
// passes, while "t/marks.dbf", "..\marks.dbf" and "C:marks.dbf" fail on the slash, the backslash
// and the colon. A folder entry such as "t/" fails on its slash too. Dots are refused only as the
// whole name, so "a..b" is still accepted.
bool PlainMemberName(const QString& Name)
{
    return !Name.isEmpty() && !Name.contains(QLatin1Char('/')) && !Name.contains(QLatin1Char('\\'))
        && Name != QLatin1String(".") && Name != QLatin1String("..") && !Name.contains(QLatin1Char(':'))
        && !Name.contains(QChar(0));
}

} // namespace

void ExtractBDEPacket(const QString& ZipName, const QString& Folder)
{
    TZipStreamList items;
    try {
        // A stop by the user must stay an EAbort, hence the handler that rethrows it ahead of the
        // one that turns other errors into a packet error.
        ZipExtractAllSL(ZipName, items);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        throw ExceptionLoadBDEPacket(QStringLiteral("Пакет не читается: ") + e.message());
    }
    // All names are checked in a loop of their own before the folder is made, so one bad name at
    // the end of the archive does not leave the members before it on disk.
    for (const auto& item : items)
        if (!PlainMemberName(item->FileName()))
            throw ExceptionLoadBDEPacket(QStringLiteral("Недопустимое имя файла в пакете: ") + item->FileName());
    QDir().mkpath(Folder);
    for (const auto& item : items) {
        QFile f(QDir(Folder).filePath(item->FileName()));
        // write returns the number of bytes taken or -1, so comparing it with the full size
        // catches both a short write and a failed one. With Truncate, a name that occurs twice in
        // the archive ends up with the content of the later member.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(item->data()) != item->data().size())
            throw ExceptionLoadBDEPacket(QStringLiteral("Не удалось записать файл пакета: ") + f.fileName());
    }
}

TBDEPacketTables ReadBDEPacketTables(const QString& Folder)
{
    TBDEPacketTables r;
    for (const QString& name : BDEInboundTableNames()) {
        const QString file = FindPacketTable(Folder, name);
        // A table that the packet does not hold is no error: it is left unset and the steps skip
        // it by testing Present(). A table that is there but cannot be read raises and ends the
        // load.
        if (!file.isEmpty())
            r.Set(name, ReadPacketTable(file));
    }
    return r;
}

namespace {

// Called after every row and between the stages. It lets callers work without a progress object,
// in which case the load cannot be stopped from here.
void Check(IProgress* Wait)
{
    if (Wait)
        Wait->checkStopAbort();
}

QVariant NullIf(const QVariant& V, bool Empty)
{
    return Empty ? QVariant() : V;
}

// Step 1: new barcodes, shelf lives and individual-order flags of batches sent earlier.
void LoadCardAttributes(TFbTransaction& Tr, const TBDEIdMap& Ids, const TPacketTable& T, TLogFile& Log,
                        IProgress* Wait)
{
    if (!T.Present())
        return;
    Log.AddStr(QStringLiteral("Атрибуты карточек в приходных накладных"));
    if (Wait) {
        Wait->setAdvancedText(QStringLiteral("Атрибуты карточек в приходных накладных"));
        Wait->setMax(T.Count());
        Wait->setPosition(0);
    }
    TFbQuery q(&Tr);
    // The row is identified by four values at once: row id, card, goods code and storage of the
    // invoice. If one disagrees, nothing is selected, ISFOUND stays 0 and no card is touched. "is
    // distinct from" treats two nulls as equal, so a card whose values already match is not
    // updated and ISEDIT stays 0. The closing suspend returns one record per execution, whether or
    // not the row was found.
    q.setSQL(QStringLiteral(
        "execute block (ID_EXTERN bigint = :ID_EXTERN, NN varchar(100) = :NN, ID_CARDS bigint = :ID_CARDS,\n"
        "  ID_STORAGE bigint = :ID_STORAGE, BARCODE varchar(100) = :BARCODE, SHELF_LIFE date = :SHELF_LIFE,\n"
        "  INDIVIDUAL_ORDER smallint = :INDIVIDUAL_ORDER)\n"
        "returns (ISFOUND smallint, ISEDIT smallint)\n"
        "as\n"
        "declare variable ID bigint;\n"
        "declare variable B varchar(100);\n"
        "declare variable S date;\n"
        "declare variable IO smallint;\n"
        "begin\n"
        "  ISFOUND = 0; ISEDIT = 0;\n"
        "  select first 1 c.id, c.barcode, c.shelf_life, c.individual_order\n"
        "    from in_invoices_rows ir\n"
        "    join cards c on c.id = ir.id_cards\n"
        "    join in_invoices i on i.id = ir.id_in_invoices\n"
        "    join goods g on g.id = ir.id_goods\n"
        "   where ir.id = :ID_EXTERN and c.id = :ID_CARDS and g.code = :NN and i.id_storage = :ID_STORAGE\n"
        "    into :ID, :B, :S, :IO;\n"
        "  if (ID is not null) then\n"
        "  begin\n"
        "    ISFOUND = 1;\n"
        "    if (B is distinct from BARCODE or S is distinct from SHELF_LIFE or IO is distinct from INDIVIDUAL_ORDER) then\n"
        "    begin\n"
        "      update cards set barcode = :BARCODE, shelf_life = :SHELF_LIFE, individual_order = :INDIVIDUAL_ORDER\n"
        "       where id = :ID;\n"
        "      ISEDIT = 1;\n"
        "    end\n"
        "  end\n"
        "  suspend;\n"
        "end"));
    TFbTransactionScope scope(Tr);
    // Asked once for the whole table. When the field is absent the flag is taken as 0 for every
    // row, and reading the missing field is avoided.
    const bool hasIO = T.HasField(QStringLiteral("individual_order"));
    int processed = 0, changed = 0, skipped = 0;
    for (int r = 0; r < T.Count(); ++r) {
        const qint64 idExtern = T.Int(r, QStringLiteral("id_extern"));
        // Zero means that the row names no incoming row of the database. Such rows are passed over
        // without a query, but still move the progress and still allow a stop.
        if (idExtern != 0) {
            ++processed;
            q.setParam(QStringLiteral("ID_EXTERN"), idExtern);
            q.setParam(QStringLiteral("NN"), T.Text(r, QStringLiteral("NN")));
            // The packet holds the short number of the card. With a stride of 1000 and storage
            // number 7, for example, 12 becomes 12007.
            q.setParam(QStringLiteral("ID_CARDS"), Ids.Global(T.Int(r, QStringLiteral("kart"))));
            q.setParam(QStringLiteral("ID_STORAGE"), Ids.Global(T.Int(r, QStringLiteral("sklad"))));
            const QString barcode = T.Text(r, QStringLiteral("BARCODE"));
            // An empty barcode is sent as null, not as an empty text. The block compares with "is
            // distinct from", so an empty text against a stored null would count as a change and
            // be written.
            q.setParam(QStringLiteral("BARCODE"), NullIf(barcode, barcode.isEmpty()));
            const QDate srok = T.Date(r, QStringLiteral("srok"));
            // A date that is missing or unreadable in the packet is sent as null.
            q.setParam(QStringLiteral("SHELF_LIFE"), srok.isValid() ? QVariant(srok) : QVariant());
            const qint64 io = hasIO ? T.Int(r, QStringLiteral("individual_order")) : 0;
            // Zero and an absent field are both sent as null, and other values as an int.
            q.setParam(QStringLiteral("INDIVIDUAL_ORDER"), io ? QVariant(int(io)) : QVariant());
            q.execute();
            if (!q.eof()) {
                if (q.value(QStringLiteral("ISFOUND")).toInt() == 0)
                    ++skipped;
                if (q.value(QStringLiteral("ISEDIT")).toInt() != 0)
                    ++changed;
            }
            // The one record has been read; the cursor is closed before the same query gets the
            // parameters of the next row.
            q.close();
        }
        Check(Wait);
        if (Wait)
            Wait->setPosition(r + 1);
    }
    Log.AddStr(QStringLiteral("Штрихкоды и сроки годности: обработано: %1 позиций , найдено: %2,заменено: %3, пропущено: %4")
                   .arg(T.Count()).arg(processed).arg(changed).arg(skipped));
    // Reached only after the last row: an error or a stop in the loop leaves the scope without
    // this commit.
    scope.commit();
}

// Step 2: marks that the trade point found on goods of central incoming rows.
void LoadCentralMarks(TFbTransaction& Tr, const TBDEIdMap& Ids, const TPacketTable& T, TLogFile& Log,
                      IProgress* Wait)
{
    if (!T.Present())
        return;
    if (Wait)
        Wait->setAdvancedText(QStringLiteral("Товары: атрибуты карточек"));
    Log.AddStr(QStringLiteral("Марки из торговой точки (приходы)"));
    // Row numbers are sorted, not the rows, as the table is shared and const. With (ID_PR_TOVAR,
    // ID) pairs of (20, 1), (10, 5) and (10, 2) in rows 0, 1 and 2, the order becomes 2, 1, 0.
    // Rows equal in both keys keep their packet order, which makes inserts and log lines
    // repeatable.
    std::vector<int> order(size_t(T.Count()));
    for (int i = 0; i < T.Count(); ++i)
        order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const qint64 ra = T.Int(a, QStringLiteral("ID_PR_TOVAR")), rb = T.Int(b, QStringLiteral("ID_PR_TOVAR"));
        return ra != rb ? ra < rb : T.Int(a, QStringLiteral("ID")) < T.Int(b, QStringLiteral("ID"));
    });
    TFbTransactionScope scope(Tr);
    if (Wait) {
        Wait->setMax(T.Count());
        Wait->setPosition(0);
    }
    TFbQuery sel(&Tr), ins(&Tr);
    sel.setSQL(QStringLiteral(
        "select i.id,i.date_doc,i.number_doc,i.id_storage,im.barcode,im.sgtin,im.boxnumber from in_invoices i "
        "join in_invoices_rows ir on ir.id_in_invoices = i.id join in_invoices_marks im on "
        "im.id_in_invoices_rows = ir.id where ir.id = :ID_EXTERN"));
    ins.setSQL(QStringLiteral(
        "insert into in_invoices_marks(ID_IN_INVOICES_ROWS,SENT_TYPE,BARCODE,BOXNUMBER,SGTIN) values "
        "(:ID_IN_INVOICES_ROWS,:SENT_TYPE,:BARCODE,:BOXNUMBER,:SGTIN)"));
    const QString file = T.FileName;
    int found = 0, added = 0, skipped = 0, done = 0;
    for (int r : order) {
        const qint64 id = T.Int(r, QStringLiteral("ID"));
        const qint64 idExtern = T.Int(r, QStringLiteral("ID_EXTERN"));
        const QString tail = QStringLiteral(" в строке с marks.ID = %1 в файле %2").arg(id).arg(file);
        // Stays empty while the row is acceptable. Whatever sets it makes the row one that is
        // logged, counted as skipped and left out, while the load goes on with the next row.
        QString error;
        if (idExtern == 0) {
            error = QStringLiteral("Ошибка: ID_EXTERN = 0") + tail;
        } else {
            sel.setParam(QStringLiteral("ID_EXTERN"), idExtern);
            sel.execute();
            struct M { QString barcode, sgtin, box; };
            std::vector<M> present;
            QDate date;
            QString number;
            qint64 storage = 0;
            bool first = true;
            // execute already stands on the first record, so the loop tests eof once and only then
            // moves on with next.
            for (bool more = !sel.eof(); more; more = sel.next()) {
                // The select gives one record per stored mark, each repeating the invoice's date,
                // number and storage, so these are taken from the first record alone.
                if (first) {
                    date = sel.value(1).toDate();
                    number = sel.value(2).toString();
                    storage = sel.value(3).toLongLong();
                    first = false;
                }
                present.push_back({PacketText(sel.value(4)), PacketText(sel.value(5)), PacketText(sel.value(6))});
            }
            sel.close();
            const QString ext = QString::number(idExtern) + tail;
            // With first still true, no record came back. The checks after it compare date, number
            // and storage in turn, and the first difference is the one reported. They keep a mark
            // from being attached to a row id that belongs to a different invoice than the packet
            // means.
            if (first)
                error = QStringLiteral("Ошибка: в базе не найдено записей с ID_EXTERN = ") + ext;
            else if (date != T.Date(r, QStringLiteral("DATA")))
                error = QStringLiteral("Ошибка: даты накладных не совпадают для ID_EXTERN = ") + ext;
            else if (number != T.Text(r, QStringLiteral("NOMER")))
                error = QStringLiteral("Ошибка: номера накладных не совпадают для ID_EXTERN = ") + ext;
            else if (storage != Ids.Global(T.Int(r, QStringLiteral("SKLAD"))))
                error = QStringLiteral("Ошибка: склады не совпадают для ID_EXTERN = ") + ext;
            else {
                const QString sgtin = T.Text(r, QStringLiteral("sgtin"));
                const QString barcode = T.Text(r, QStringLiteral("barcode"));
                const QString box = T.Text(r, QStringLiteral("boxnumber"));
                // Equal sgtin or equal barcode is enough to call two marks the same, and empty
                // texts never match each other. The box number decides only when neither side has
                // a barcode or sgtin: a packet mark with barcode X1 in box B is not the same as a
                // stored mark that has only box B, so it is inserted.
                const bool same = std::any_of(present.begin(), present.end(), [&](const M& m) {
                    if (!sgtin.isEmpty() && sgtin == m.sgtin)
                        return true;
                    if (!barcode.isEmpty() && barcode == m.barcode)
                        return true;
                    return barcode.isEmpty() && sgtin.isEmpty() && m.barcode.isEmpty() && m.sgtin.isEmpty()
                        && !box.isEmpty() && box == m.box;
                });
                if (same) {
                    ++found;
                } else {
                    // The id goes in without Ids.Global, because the select above has just matched
                    // this very value against in_invoices_rows.id.
                    ins.setParam(QStringLiteral("ID_IN_INVOICES_ROWS"), idExtern);
                    ins.setParam(QStringLiteral("SENT_TYPE"), T.Value(r, QStringLiteral("sent_type")));
                    ins.setParam(QStringLiteral("BARCODE"), barcode);
                    ins.setParam(QStringLiteral("BOXNUMBER"), box);
                    ins.setParam(QStringLiteral("SGTIN"), sgtin);
                    // The select runs afresh for each packet row in this same transaction, so a
                    // barcode repeated in the packet for one row meets the mark inserted here and
                    // is counted as found.
                    ins.execute();
                    ++added;
                }
            }
        }
        if (!error.isEmpty()) {
            Log.AddStr(error);
            ++skipped;
        }
        Check(Wait);
        // Rows are visited in sorted order, so the position is counted separately; using r would
        // make the progress jump back and forth.
        if (Wait)
            Wait->setPosition(++done);
    }
    Log.AddStr(QStringLiteral("Марки: обработано: %1 позиций , найдено: %2, добавлено: %3, пропущено/ошибки: %4")
                   .arg(T.Count()).arg(found).arg(added).arg(skipped));
    scope.commit();
}

} // namespace

void LoadBDEPacket(const TFbDatabase& Source, int STID, const QString& FileName, IProgress* Wait)
{
    // Declared outside the try block, so that both handlers below can still write to it.
    TLogFile log(QStringLiteral("LoadBDEPacket"), false, 10000000);
    if (!QFileInfo::exists(FileName))
        throw ExceptionLoadBDEPacket(QStringLiteral("Не найден файл пакета"));
    // A fresh UUID gives each load a folder of its own, so loads running at the same time do not
    // overwrite each other's tables.
    QDir temp(QDir(GetLocalTempDir()).filePath(QUuid::createUuid().toString()));
    // Removes the folder on every way out, by return or by exception. It is declared after temp,
    // whose reference it holds, and is therefore destroyed before it.
    struct Cleanup { QDir& d; ~Cleanup() { d.removeRecursively(); } } cleanup{temp};
    try {
        if (Wait)
            Wait->setText(QStringLiteral("Файл: ") + QFileInfo(FileName).fileName());
        std::unique_ptr<TFbDatabase> db = OpenConnectionLike(Source);
        // The session is marked with the point's number before any transaction starts on this
        // connection, so every write of the load is made under that mark.
        SetSessionStid(*db, STID);
        GiveAttachmentToWait(Wait, *db);
        TFbTransaction tr(db.get());
        tr.setParams(true, false, true);
        {
            TFbTransactionScope scope(tr);
            CheckTradePoint<ExceptionLoadBDEPacket>(tr, STID);
        }
        // Every table is read before the first write: a damaged packet changes nothing.
        ExtractBDEPacket(FileName, temp.path());
        Check(Wait);
        const TBDEPacketTables tables = ReadBDEPacketTables(temp.path());
        Check(Wait);
        // A placeholder, since the map must outlive the scope that reads it. The real stride and
        // storage number are assigned just below, before the first use.
        TBDEIdMap ids(1, 0);
        {
            TFbTransactionScope scope(tr);
            ids = ReadPacketIdMap(tr);
        }
        LoadCardAttributes(tr, ids, tables[QStringLiteral("cardattr")], log, Wait);
        Check(Wait);
        LoadCentralMarks(tr, ids, tables[QStringLiteral("marks")], log, Wait);
        Check(Wait);
        // The merge steps get the same transaction, id map, tables, log and progress as the two
        // steps above, with incoming invoices merged before outgoing ones.
        TBDEMergeContext ctx{tr, ids, tables, log, Wait};
        MergeBDEInInvoices(ctx);
        // Both handlers log the packet name and rethrow, so the caller still learns how the load
        // ended. EAbort comes first, so that a stop is logged as a stop and not as an error.
        MergeBDEOutInvoices(ctx);
    } catch (const EAbort&) {
        log.AddStr(QStringLiteral("Остановлено пользователем. Пакет: ") + FileName);
        throw;
    } catch (const Exception& e) {
        log.AddStr(QStringLiteral("Ошибка: ") + e.message() + QStringLiteral(", пакет: ") + FileName);
        throw;
    }
}
