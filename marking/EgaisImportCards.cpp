// The registration cards and histories passes of ImportEgaisDocuments.
#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "marking/EgaisImport_p.h"
#include "marking/ShowEGAISDocsFields.h"

// Files a card by one of two routes. If its ReplyId matches a row of export_docs_egais, the card
// is only added to that document's archive. Otherwise it belongs to an imported waybill, which is
// found by date, identity and shipper, checked against the card and given its registration
// numbers.
void TEgaisImportRun::ImportCard(const TEgaisListItem& Item)
{
    const QString& url = Item.Text;
    const QString notReceived = QStringLiteral("Ошибка: Регистрация не получена,  адрес: ");
    // 0 stands both for a card without ReplyId and for a ReplyId that matches no outgoing
    // document; both go on to the imported waybills.
    const qint64 idExport = Item.ReplyId.isEmpty() ? 0 : ExportDocId(Item.ReplyId);
    if (idExport != 0) {
        // The card of a waybill the system sent goes into that document's archive.
        const QByteArray data = Fetch(url, notReceived);
        try {
            // The archive is read, extended and written back whole, so the read and the update
            // belong in one transaction.
            FTr.ensureStarted();
            const QByteArray pack =
                ReadPack(QStringLiteral("select packdata from export_docs_egais where id = :ID"), idExport);
            Exec(QStringLiteral("update export_docs_egais set packdata = :packdata where id = :id"),
                 {EgaisPackAdd(pack, EgaisDocEntryName(url), data), idExport});
            // The commit precedes DeleteFromModule: if saving fails, the refusal thrown below
            // skips the deletion and the card stays in the module.
            FTr.commit();
        } catch (const std::exception& e) {
            throw EEgaisRefused(QStringLiteral("Ошибка при сохранении информации в исходящих в UTM документов ") + url
                                + QStringLiteral(" в базе: ") + ExceptionMessage(e));
        }
        DeleteFromModule(url,
                         QStringLiteral("Предупреждение: не могу удалить документ (регистрация накладной) из "
                                        "транспортного модуля: "),
                         FCards);
        return;
    }

    const QByteArray data = Fetch(url, notReceived);
    // The card is read completely before the first update, so a malformed one is refused with
    // nothing to undo.
    const TEgaisCard card = EgaisReadOrRefuse([&] { return ReadEgaisCard(Parse(data, url), url); });
    FTr.ensureStarted();
    const QString about = QStringLiteral("Ошибка: накладная с идентификатором ") + card.Identity
                          + QStringLiteral(", датой ") + DateToStr(card.Date)
                          + QStringLiteral(", ID поставщика ") + card.ShipperCode;
    // Deleted and rejected invoices do not count, so a card cannot attach itself to one of them.
    // The four values stand in the order of the placeholders.
    const qint64 idDoc = FindId(
        QStringLiteral("select id from import_invoices where date_doc = :DATE_DOC  and ID_EXTERN = :ID_EXTERN and "
                       "ID_ORG_EXTERN = :ID_ORG_EXTERN and SYSTAG = :SYSTAG and DATE_DELETED is NULL and "
                       "DATE_REJECTED_ORG is NULL "),
        {card.Date, card.Identity, card.ShipperCode, EgaisSysTag});
    if (idDoc == 0)
        throw EEgaisRefused(about + QStringLiteral(" не найдена в базе, нельзя провести сохранение информации по рег.карточке ")
                            + url);
    {
        TFbQuery q(&FTr);
        q.setSQL(QStringLiteral("select EGAIS_WBREGID from import_invoices where ID=:ID "));
        q.setParam(0, idDoc);
        q.execute();
        // NULL and an empty string both mean "not registered yet". A card that was filed but left
        // in the module is refused here on the next run, so it does not overwrite the
        // registration.
        if (!q.eof() && !q.isNull(0) && !q.value(0).toString().isEmpty())
            throw EEgaisRefused(about + QStringLiteral(" уже имеет регистрацию,  нельзя провести сохранение информации по рег.карточке ")
                                + url);
    }
    QList<qint64> rows;
    {
        TFbQuery q(&FTr);
        // The order by ID is essential: the card names rows by number, and the place in this list
        // is that number. Another order would put registration ids on the wrong goods.
        q.setSQL(QStringLiteral("select ID from import_invoices_rows where id_import_invoices = :id order by ID"));
        q.setParam(0, idDoc);
        for (q.execute(); !q.eof(); q.next())
            rows << q.value(0).toLongLong();
    }
    // Compared before the first update: a card declaring 4 positions for a waybill of 3 rows is
    // refused whole.
    if (rows.size() != card.ContentCount)
        throw EEgaisRefused(about + QStringLiteral(" не совпадает по размеру с информаией в рег.карточке ") + url);

    // All or nothing: a position that cannot be filed refuses the card, which stays in the module.
    for (const TEgaisCard::Position& p : card.Positions) {
        // Rows are numbered from 1 and the list from 0: with three rows, p.Row 3 takes rows[2] and
        // p.Row 4 is refused.
        if (p.Row > rows.size())
            throw EEgaisRefused(QStringLiteral("Ошибка: элемент Identity(%1) не соответствует номер строки для строки в "
                                               "рег.карточке ")
                                    .arg(p.Row)
                                + url + QStringLiteral(", ошибка: в накладной %1 строк").arg(rows.size()));
        try {
            // Not committed yet. If a later position is refused, the exception leaves this method
            // and Run rolls back the rows already updated.
            Exec(QStringLiteral("update import_invoices_rows set EGAIS_InformBRegID = :fvalue where id = :id"),
                 {p.InformF2RegId, rows[p.Row - 1]});
        } catch (const std::exception& e) {
            throw EEgaisRefused(QStringLiteral("Ошибка при сохранении рег. информации в составе документа ") + url
                                + QStringLiteral(": ") + ExceptionMessage(e));
        }
    }
    try {
        const QByteArray pack =
            ReadPack(QStringLiteral("select packdata from import_invoices where id= :id"), idDoc);
        // The header is written last, in the same transaction as the rows, so EGAIS_WBREGID never
        // appears without the ids of its positions. That field blocks a second card and is what
        // ImportHistory searches by. A missing fix date is stored as NULL.
        Exec(QStringLiteral("update import_invoices set EGAIS_WBREGID = :EGAIS_WBREGID,EGAIS_FIXNUMBER=:EGAIS_FIXNUMBER,"
                            "EGAIS_FIXDATE=:EGAIS_FIXDATE,packdata=:packdata where id = :id"),
             {card.WBRegId, card.FixNumber,
              card.FixDate.isValid() ? QVariant(card.FixDate) : QVariant::fromValue(nullptr),
              EgaisPackAdd(pack, QStringLiteral("formbreginfo.xml"), data), idDoc});
        FTr.commit();
    } catch (const std::exception& e) {
        throw EEgaisRefused(QStringLiteral("Ошибка при сохранении рег.карточки к накладной ") + url
                            + QStringLiteral(" в базе: ") + ExceptionMessage(e));
    }
    // Raised only after the commit, so a card that failed to save shows up as skipped in the
    // summary.
    ++FCards.Accepted;
    DeleteFromModule(url,
                     QStringLiteral("Предупреждение: не могу удалить документ (регистрация накладной) из транспортного "
                                    "модуля: "),
                     FCards);
}

// Files a history in the archive of the imported waybill whose EGAIS_WBREGID it names. The waybill
// therefore needs its card first; a card committed earlier in the same run is enough. Only the
// registration id is taken from the document, which is otherwise stored as received.
void TEgaisImportRun::ImportHistory(const TEgaisListItem& Item)
{
    const QString& url = Item.Text;
    const QByteArray data = Fetch(url, QStringLiteral("Ошибка: История накладной не получена,  адрес: "));
    const QString regId = EgaisReadOrRefuse([&] { return ReadEgaisHistoryRegId(Parse(data, url), url); });
    FTr.ensureStarted();
    const qint64 idDoc =
        FindId(QStringLiteral("select id from import_invoices where EGAIS_WBREGID = :EGAIS_WBREGID and SYSTAG = :SYSTAG "
                              "and DATE_DELETED is NULL and DATE_REJECTED_ORG is NULL"),
               {regId, EgaisSysTag});
    // A history whose waybill has no card yet ends here and stays in the module, so a later run
    // can file it once the card has arrived.
    if (idDoc == 0)
        throw EEgaisRefused(QStringLiteral("Ошибка: накладная с регистрационной информацией WBREGID=") + regId
                            + QStringLiteral(" не найдена в базе, нельзя провести сохранение информации по рег.карточке ")
                            + url);
    try {
        const QByteArray pack =
            ReadPack(QStringLiteral("select packdata from import_invoices where id= :id"), idDoc);
        Exec(QStringLiteral("update import_invoices set packdata = :packdata where id = :id"),
             {EgaisPackAdd(pack, QStringLiteral("historyf2reg.xml"), data), idDoc});
        // As with the cards, the commit comes before the count and the deletion, so a failed save
        // leaves the module's copy in place.
        FTr.commit();
    } catch (const std::exception& e) {
        throw EEgaisRefused(QStringLiteral("Ошибка при сохранении информации по истории движения ") + url
                            + QStringLiteral(" в базе: ") + ExceptionMessage(e));
    }
    ++FHistories.Accepted;
    DeleteFromModule(url,
                     QStringLiteral("Предупреждение: не могу удалить документ (история накладной) из транспортного "
                                    "модуля: "),
                     FHistories);
}
