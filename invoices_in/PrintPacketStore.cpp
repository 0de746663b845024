/*
 * Keeps the fixed list of printable document types and reads and writes packets, their rows and
 * their attachments to organisations in the database. A document type is a number from 1, the
 * position in the list plus one, and the lookups convert it to a caption, a report mask or a
 * report key. List queries go through one helper that copies all the rows out before its
 * transaction ends. Saving and attaching take several statements, so each runs them in a single
 * transaction and commits last.
 */
#include "invoices_in/PrintPacketStore.h"

#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "core/Exception.h"

#include <iterator>

namespace {

// One document type: the caption shown to the user and the masks by which its report variants are
// found.
struct TPacketDocType
{
    const char* Name;
    const char* MaskIn;  // incoming invoices (and both kinds when MaskOut is null)
    const char* MaskOut;
};

// The order is part of the stored data, because doc_type holds the position plus one. Inserting or
// moving an entry would change the meaning of saved rows, so new types belong at the end, with
// DocTypeReportKey and the limit in ChooseVariant brought in step.
const TPacketDocType packetDocTypes[] = {
    {"Общая форма накладных", "Приходная накладная[*.*;TRepoNakl1_1Form[*.qrsa",
     "Расходная накладная[*.*;TRepoNakl1Form[*.qrsa"},
    {"Вторая форма накладной", "Приходная накладнаяVar2[*.*;TRepoNakl1_1Form[*.qrsa",
     "Расходная накладнаяVar2[*.*;TRepoNakl1Form[*.qrsa"},
    {"Счет-фактура", "Счет-фактура[*.*;TRepoNakl1_SFForm[*.qrsa", nullptr},
    {"Лист регистрации товаров", "Лист регистрации[*.*;TRepoNaklRegisterForm[*.qrsa", nullptr},
    {"Протокол согласования цен", "Протокол согласования цен[*.*;TRepoNakl1_ProtocolForm[*.qrsa", nullptr},
    {"Протокол согласования цен для ЖНВЛС", "Протокол согласования цен[*.*;TRepoNakl1_ProtocolForm[*.qrsa", nullptr},
    {"Приходный ордер", "Приходный ордер[*.*;TPrihOrdRepoForm[*.qrsa", nullptr},
    {"Реестр цен", "Реестр цен[*.*;TRepoReestrForm[*.qrsa", nullptr},
    {"Счет на оплату", "Счет[*.*;TRepoShetForm[*.qrsa", nullptr},
    {"Приложение к накладной", "Приложение[*.*;TRepoPrilForm[*.qrsa", nullptr},
    {"Товарный чек", "Товарный чек[*.*;TRepoNakl1_CHECKForm[*.qrsa", nullptr},
    {"Общая форма, разбитая по источникам финансирования", "Приходная накладная[*.*;TRepoNakl1_1Form[*.qrsa",
     "Расходная накладная[*.*;TRepoNakl1Form[*.qrsa"},
};
constexpr int packetDocTypeCount = int(std::size(packetDocTypes));

// Parameters are bound by position, so Params must follow the order of the placeholders in SQL;
// their names do not matter here.
QList<QVariantList> readRows(TFbDatabase* DB, const QString& SQL, const QVariantList& Params)
{
    TFbTransaction tr(DB);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(SQL);
    for (int i = 0; i < Params.size(); ++i)
        q.setParam(i, Params.at(i));
    q.execute();
    QList<QVariantList> rows;
    // The rows are copied while the transaction is open, and callers work on the copies after it
    // has ended.
    for (; !q.eof(); q.next())
        rows << q.row();
    scope.commit();
    return rows;
}

} // namespace

namespace PrintPacketStore {

QStringList DocTypeNames()
{
    QStringList names;
    for (const TPacketDocType& t : packetDocTypes)
        names << QString::fromUtf8(t.Name);
    return names;
}

// The match is exact. "Счет-фактура" is at index 2 and gives 3; an unknown or empty name gives -1
// + 1 = 0, which stands for no type.
int DocTypeOfName(const QString& Name)
{
    return int(DocTypeNames().indexOf(Name)) + 1;
}

// A number outside the list gives an empty string, so a stored row of an unknown type can still be
// loaded and shown without a caption.
QString DocTypeName(int DocType)
{
    return DocType >= 1 && DocType <= packetDocTypeCount ? QString::fromUtf8(packetDocTypes[DocType - 1].Name) : QString();
}

QString DocTypeMask(int DocType, int InvType)
{
    if (DocType < 1 || DocType > packetDocTypeCount)
        return QString();
    const TPacketDocType& t = packetDocTypes[DocType - 1];
    // The outgoing mask needs both kind 1 and an entry that has one. Type 2 with kind 1 takes its
    // MaskOut, while type 3 with kind 1 has a null there and falls back to MaskIn.
    return QString::fromUtf8(InvType == 1 && t.MaskOut ? t.MaskOut : t.MaskIn);
}

// The keys repeat the part of the masks before "[", so a change in one place needs the same change
// in the other. Types 1, 2 and 7 and numbers outside the list give an empty key, which the caller
// has to handle.
QString DocTypeReportKey(int DocType, int InvType)
{
    switch (DocType) {
    case 3:
        return QStringLiteral("Счет-фактура");
    case 4:
        return QStringLiteral("Лист регистрации");
    // Both price protocols share one report and differ just in caption, as their equal masks show.
    case 5:
    case 6:
        return QStringLiteral("Протокол согласования цен");
    case 8:
        return QStringLiteral("Реестр цен");
    case 9:
        return QStringLiteral("Счет");
    case 10:
        return QStringLiteral("Приложение");
    case 11:
        return QStringLiteral("Товарный чек");
    case 12:
        return InvType == 1 ? QStringLiteral("Расходная накладная") : QStringLiteral("Приходная накладная");
    default:
        return QString();
    }
}

QList<QPair<QString, qint64>> Packets(TFbDatabase* DB, int InvType)
{
    QList<QPair<QString, qint64>> list;
    for (const QVariantList& v :
         readRows(DB, QStringLiteral("select name, id from invoices_print_pack where invoice_type = :inv_type order by ID "),
                  {InvType}))
        list << qMakePair(v.value(0).toString(), v.value(1).toLongLong());
    return list;
}

// Ordering by id gives back the order in which Save inserted the rows, as long as the database
// hands out growing ids.
QList<TPrintPacketRow> Rows(TFbDatabase* DB, qint64 PacketID)
{
    QList<TPrintPacketRow> list;
    for (const QVariantList& v : readRows(DB,
                                          QStringLiteral("select id, doc_type, name, copies from invoices_print_pack_rows "
                                                         "where id_invoices_print_pack = :id order by id"),
                                          {PacketID}))
        list << TPrintPacketRow{v.value(0).toLongLong(), v.value(1).toInt(), v.value(2).toString(), v.value(3).toInt()};
    return list;
}

bool Exists(TFbDatabase* DB, qint64 PacketID)
{
    const QVariant id = FIBQueryValue(QStringLiteral("select id from invoices_print_pack where id = :id"), {PacketID}, DB);
    // Covers both ways a missing packet can come back, an invalid value and a null.
    return id.isValid() && !id.isNull();
}

QString Name(TFbDatabase* DB, qint64 PacketID)
{
    return FIBQueryValue(QStringLiteral("select name from invoices_print_pack where id = :id"), {PacketID}, DB).toString();
}

// Returns 0 when nothing is attached, because an empty value converts to 0. Attach keeps one
// attachment for an organisation and kind, so "first 1" normally has nothing to choose from.
qint64 AttachedPacket(TFbDatabase* DB, int InvType, qint64 Org)
{
    return FIBQueryValue(QStringLiteral("select first 1 id_invoices_print_pack from invoices_print_pack_orgs where "
                                        "invoice_type = :inv_type and id_orgs = :id"),
                         {InvType, Org}, DB)
        .toLongLong();
}

int AttachmentCount(TFbDatabase* DB, qint64 PacketID)
{
    return FIBQueryValue(
               QStringLiteral("select count(*) from invoices_print_pack_orgs where id_invoices_print_pack =:id"),
               {PacketID}, DB)
        .toInt();
}

// Creates the packet when PacketID is 0, otherwise updates it, and returns its ID in both cases.
// Inside, Name and Rows are the parameters and hide the functions of the same names.
qint64 Save(TFbDatabase* DB, qint64 PacketID, int InvType, const QString& Name, const QList<TPrintPacketRow>& Rows)
{
    TFbTransaction tr(DB);
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    qint64 id = PacketID;
    if (id == 0) {
        TFbQuery insert(&tr);
        insert.setSQL(QStringLiteral("insert into invoices_print_pack (invoice_type, name) values (:invoice_type, :name) "
                                     "returning id"));
        insert.setParam(0, InvType);
        insert.setParam(1, Name);
        insert.execute();
        id = insert.value(0).toLongLong();
    } else {
        TFbQuery update(&tr);
        update.setSQL(QStringLiteral("update invoices_print_pack set invoice_type = :invoice_type, name = :name where id = :id"));
        update.setParam(0, InvType);
        update.setParam(1, Name);
        update.setParam(2, id);
        update.execute();
        // The packet may have been deleted since the caller looked. Throwing here stops the save
        // before rows are written for a packet that does not exist.
        if (update.rowsAffected() == 0)
            throw Exception(QStringLiteral("Не найден данный вариант в базе"));
    }
    // The rows are replaced as a whole, not compared: the IDs in the list are ignored and the
    // inserted rows get new ones. For a new packet this deletes nothing.
    TFbQuery clear(&tr);
    clear.setSQL(QStringLiteral("delete from invoices_print_pack_rows where id_invoices_print_pack = :id"));
    clear.setParam(0, id);
    clear.execute();
    TFbQuery row(&tr);
    row.setSQL(QStringLiteral("insert into invoices_print_pack_rows (id_invoices_print_pack, doc_type, name, copies) "
                              "values (:id_invoices_print_pack, :doc_type, :name, :copies)"));
    // Prepared once, then run for each row with new parameters.
    row.prepare();
    for (const TPrintPacketRow& r : Rows) {
        row.setParam(0, id);
        row.setParam(1, r.DocType);
        row.setParam(2, r.VarName);
        row.setParam(3, r.Copies);
        row.execute();
    }
    // Reached after the last row is in, so a failure on the way does not commit a packet with part
    // of its rows.
    scope.commit();
    return id;
}

// Makes no check of its own; DeleteVariant asks AttachmentCount first and puts the question to the
// user.
void Delete(TFbDatabase* DB, qint64 PacketID)
{
    FibExecSQL(QStringLiteral("delete from invoices_print_pack where id = :id"), {PacketID}, DB);
}

// Replaces whatever the organisation had for this invoice kind: with packet 5 attached, attaching
// 8 deletes the link to 5 and inserts one to 8. The shared transaction keeps a failed insert from
// committing the deletion alone.
void Attach(TFbDatabase* DB, qint64 PacketID, qint64 Org, int InvType)
{
    TFbTransaction tr(DB);
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    FibExecSQLTr(QStringLiteral("delete from invoices_print_pack_orgs where id_orgs = :id1 and invoice_type = :invtype"),
                 {Org, InvType}, &tr);
    FibExecSQLTr(QStringLiteral("insert into invoices_print_pack_orgs(id_invoices_print_pack,id_orgs,invoice_type) values "
                                "(:VAL1,:VAL2,:VAL3) returning (id)"),
                 {PacketID, Org, InvType}, &tr);
    scope.commit();
}

// Works by organisation and kind, whichever packet is attached; attachments for other kinds stay.
void Detach(TFbDatabase* DB, qint64 Org, int InvType)
{
    FibExecSQL(QStringLiteral("delete from invoices_print_pack_orgs where id_orgs = :id1 and invoice_type = :invtype"),
               {Org, InvType}, DB);
}

} // namespace PrintPacketStore
