// The tickets, rests and barcode replies passes of ImportEgaisDocuments: answers to what the
// system sent.
#include "core/SysUtils.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "marking/EgaisImport_p.h"

#include <QDateTime>

// Stores one ticket against the document it answers. The reply id and the ticket's kind lead to
// the row, the raw XML joins that row's pack, and the type, date and text go to the columns
// numbered by TicketNo(). An exception at any step before the delete leaves the ticket in the
// module.
void TEgaisImportRun::ImportTicket(const TEgaisListItem& Item)
{
    const QString& url = Item.Text;
    const QByteArray data = Fetch(url, QStringLiteral("Ошибка: Регистрация не получена,  адрес: "));
    const QDomDocument doc = Parse(data, url);
    NeedReplyId(Item);
    const TEgaisTicket ticket = EgaisReadOrRefuse([&] { return ReadEgaisTicket(doc, url); });
    // The id is looked up in the table the ticket's kind names, never carried from one to the other.
    const qint64 id =
        ticket.ForImport()
            ? FindId(QStringLiteral("select first 1 id from import_invoices where egais_answer_transportid = :transportid "),
                     {Item.ReplyId})
            : ExportDocId(Item.ReplyId);
    if (id == 0)
        throw EEgaisRefused(QStringLiteral("Ошибка: накладная с идентификатором TransportID ") + Item.ReplyId
                            + QStringLiteral(" не найдена в базе, нельзя провести сохранение информации о тикете ") + url);
    const QString table = ticket.ForImport() ? QStringLiteral("import_invoices") : QStringLiteral("export_docs_egais");
    // The row must exist in the very table updated below. An update whose where clause matches
    // nothing raises no error, so without this check the ticket would be deleted from the module
    // without having been saved.
    if (FindId(QStringLiteral("select id from ") + table + QStringLiteral(" where id = :id"), {id}) == 0)
        throw EEgaisRefused((ticket.ForImport() ? QStringLiteral("Ошибка: не могу найти ID по накладной к тикету ")
                                                : QStringLiteral("Ошибка: не могу найти ID по документу к тикету "))
                            + url + QStringLiteral(", документ проигнорирован"));
    // The update overwrites packdata as a whole, so the current pack is read first and the ticket
    // is added to it. For an incoming waybill that pack already holds the XML put there by
    // StoreWayBill.
    const QByteArray pack = ReadPack(QStringLiteral("select packdata from ") + table + QStringLiteral(" where id = :id"), id);
    // arg() replaces every %1, so ticket number 2 fills EGAIS_ANSWER_TICKET2_TYPE, _DT and _TEXT
    // in one step. Both statements take type, date, text, pack and id in the same order, which
    // lets a single Exec call serve either table.
    const QString sql =
        ticket.ForImport()
            ? QStringLiteral("update import_invoices set EGAIS_ANSWER_TICKET%1_TYPE = :EGAIS_ANSWER_TICKET%1_TYPE,"
                             "EGAIS_ANSWER_TICKET%1_DT=:EGAIS_ANSWER_TICKET%1_DT,EGAIS_ANSWER_TICKET%1_TEXT="
                             ":EGAIS_ANSWER_TICKET%1_TEXT,packdata=:packdata where id = :id")
            : QStringLiteral("update export_docs_egais set ANSWER_TICKET%1_TYPE = :P_TYPE, ANSWER_TICKET%1_DT = :P_DT,"
                             "ANSWER_TICKET%1_TEXT = :P_TEXT , PACKDATA = :PACKDATA where id = :ID");
    Exec(sql.arg(ticket.TicketNo()), {ticket.Type, ticket.Date, ticket.Text, EgaisPackAdd(pack, ticket.EntryName, data), id});
    // The commit has to precede the delete: in the other order a failed commit would lose the
    // ticket on both sides.
    FTr.commit();
    ++FTickets.Accepted;
    DeleteFromModule(url, QStringLiteral("Предупреждение: не могу удалить тикет из транспортного модуля: "), FTickets);
}

// Stores one stock reply as rows of rests_egais, one row per position, then deletes the reply from
// the module and marks the request it answers.
void TEgaisImportRun::ImportRests(const TEgaisListItem& Item)
{
    const QString& url = Item.Text;
    // This number steers the whole method: 2 for the shop reply, 1 for anything else. It picks the
    // element names in ReadEgaisRests, the wait window text and the REG_ID column.
    const int regId = Item.Kind() == TEgaisDocKind::ReplyRestsShopV2 ? 2 : 1;
    const std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет чтение остатков из ЕГАИС"));
    const QByteArray data = Fetch(url, QStringLiteral("Ошибка: Регистрация не получена,  адрес: "));
    const QDomDocument doc = Parse(data, url);
    // The copy is written before the rests are read, so a reply that ReadEgaisRests refuses can
    // still be looked at. Only a document that failed in Parse gets no copy.
    if (FRTLLogs)
        SaveEgaisLogCopy(QStringLiteral("EgaisRests/Rests") + (regId == 2 ? QStringLiteral("Shop") : QString())
                             + QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_hhmmss"))
                             + QStringLiteral(".xml"),
                         data);
    NeedReplyId(Item);
    const TEgaisRests rests = EgaisReadOrRefuse([&] { return ReadEgaisRests(doc, url, regId); });
    if (wait) {
        wait->setText(QStringLiteral("Идет чтение остатков из ЕГАИС"),
                      (regId == 1 ? QStringLiteral("СКЛАД: ") : QStringLiteral("МАГАЗИН: "))
                          + DateTimeToStr(rests.Date));
        wait->setMax(rests.Positions.size());
    }
    // One transaction for the reply: a position that fails leaves none of it, so the reply stays
    // in the module and is stored whole by a later run.
    try {
        FTr.ensureStarted();
        // The prepared insert is a member, so later replies of the same run use it again without
        // setting the SQL anew.
        if (!FRestsInsert) {
            FRestsInsert = std::make_unique<TFbQuery>(&FTr);
            FRestsInsert->setSQL(QStringLiteral(
                "insert into rests_egais (EGAIS_DT,REG_ID,QUANTITY,InformF1RegID,InformF2RegID,FullName,AlcCode,"
                "Capacity,UnitType,AlcVolume,ProductVCode,Producer_type,Producer_ClientRegID,Producer_INN,Producer_KPP,"
                "Producer_fullname,Producer_ShortName,Producer_country,Producer_regioncode,producer_description) values "
                "(:EGAIS_DT,:REG_ID,:QUANTITY,:InformF1RegID,:InformF2RegID,:FullName,:AlcCode,:Capacity,:UnitType,"
                ":AlcVolume,:ProductVCode,:Producer_type,:Producer_ClientRegID,:Producer_INN,:Producer_KPP,"
                ":Producer_fullname,:Producer_ShortName,:Producer_country,:Producer_regioncode,:producer_description)"));
        }
        TFbQuery& ins = *FRestsInsert;
        // Date and register are the same for the whole reply and are set once. The loop fills its
        // 18 values from index 2 on, which completes the 20 columns.
        ins.setParam(0, rests.Date);
        ins.setParam(1, regId);
        int done = 0;
        for (const TEgaisRestsPosition& p : rests.Positions) {
            // The order must follow the column list of the insert. Fields that the reader lets be
            // absent go through EgaisTextOrNull.
            const QVariantList values = {
                p.Quantity, EgaisTextOrNull(p.InformF1RegID), EgaisTextOrNull(p.InformF2RegID), p.FullName, p.AlcCode,
                p.Capacity, p.UnitType, p.AlcVolume, p.ProductVCode, EgaisTextOrNull(p.ProducerType),
                p.ProducerClientRegID, EgaisTextOrNull(p.ProducerINN), EgaisTextOrNull(p.ProducerKPP), p.ProducerFullName,
                EgaisTextOrNull(p.ProducerShortName), EgaisTextOrNull(p.ProducerCountry),
                EgaisTextOrNull(p.ProducerRegionCode), EgaisTextOrNull(p.ProducerDescription)};
            EgaisSetParams(ins, values, 2);
            ins.execute();
            // The bar moves once per 500 rows: with 1200 positions it is set at 500 and at 1000.
            // Because of the short circuit, done is counted only when there is a window.
            if (wait && ++done % 500 == 0)
                wait->setPosition(done);
        }
        FTr.commit();
    } catch (const std::exception& e) {
        throw EEgaisRefused(QStringLiteral("Ошибка при сохранении состава остатков ") + url + QStringLiteral(": ")
                            + ExceptionMessage(e));
    }
    ++FRests.Accepted;
    DeleteFromModule(url,
                     QStringLiteral("Предупреждение: не могу удалить документ с остатками из транспортного модуля: "),
                     FRests);
    // The list gives values for :dt and :txt only; :id is left for MarkRequestAnswered to supply.
    MarkRequestAnswered(Item,
                        QStringLiteral(" update export_docs_egais set answer_ticket1_dt = :dt,answer_ticket1_text = :txt "
                                       "where id = :id"),
                        {QDate::currentDate(), QStringLiteral("Остатки приняты")});
}

// Writes the received barcodes into the barcodes_egais rows that are waiting for them. Each mark
// is committed on its own, so the marks before a bad one stay saved while the reply stays in the
// module. Since these are updates of existing rows, running the same reply again rewrites them and
// adds no duplicates.
void TEgaisImportRun::ImportBarcodes(const TEgaisListItem& Item)
{
    const QString& url = Item.Text;
    const std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет чтение штрихкодов из ЕГАИС"));
    const QByteArray data = Fetch(url, QStringLiteral("Ошибка: информация не получена,  адрес: "));
    const QDomDocument doc = Parse(data, url);
    NeedReplyId(Item);
    const TEgaisBarcodes reply = EgaisReadOrRefuse([&] { return ReadEgaisBarcodes(doc, url); });
    const QString failed = QStringLiteral("Ошибка при сохранении состава штрихкодов ") + url + QStringLiteral(": ");
    if (wait)
        wait->setMax(reply.Marks.size());
    int done = 0;
    for (const TEgaisBarcodeMark& m : reply.Marks) {
        // The reply id alone covers a whole request, so type, rank and number are needed as well
        // to single out one mark.
        const qint64 id =
            FindId(QStringLiteral("select first 1 id from barcodes_egais where TRANSPORTID = :p1 and PRODUCT_TYPE=:p2 "
                                  "and PRODUCT_RANK=:p3 and PRODUCT_NUMBER=:p4"),
                   {Item.ReplyId, m.Type, m.Rank, m.Number});
        if (id == 0)
            throw EEgaisRefused(failed + QStringLiteral("Ошибка: не найдена запись со штрихкодом: TYPE:") + m.Type
                                + QStringLiteral(", RANK:") + m.Rank + QStringLiteral(", NUMBER: ") + m.Number
                                + QStringLiteral(", TRANSPORTID: ") + Item.ReplyId);
        QString alcCode;
        // The code is computed before the update, so a malformed barcode leaves its row untouched.
        try {
            alcCode = EgaisAlcCodeFromBarcode(m.Barcode);
        } catch (const Exception& e) {
            throw EEgaisRefused(failed + e.message());
        }
        try {
            Exec(QStringLiteral("update barcodes_egais set answer_dt=current_timestamp,egaisbarcode=:p1,alccode_calc=:p2 "
                                "where id = :p3"),
                 {m.Barcode, alcCode, id});
            FTr.commit();
        } catch (const std::exception& e) {
            throw EEgaisRefused(failed + ExceptionMessage(e));
        }
        if (wait)
            wait->setPosition(++done);
    }
    // This test comes after the loop on purpose: the reader hands over the marks it read before
    // the broken one. If the third of five marks lacks a field, the first two are stored, then the
    // exception skips both the delete and the marking of the request.
    if (!reply.Error.isEmpty())
        throw EEgaisRefused(reply.Error);
    ++FBarcodes.Accepted;
    DeleteFromModule(url,
                     QStringLiteral("Предупреждение: не могу удалить документ с остатками из транспортного модуля: "),
                     FBarcodes);
    MarkRequestAnswered(Item,
                        QStringLiteral("update export_docs_egais set answer_ticket1_dt = :dt, answer_ticket1_type = 1, "
                                       "answer_ticket1_text = :txt, answer_ticket2_type = 1 where id = :id"),
                        {QDate::currentDate(), QStringLiteral("Штрихкоды получены")});
}
