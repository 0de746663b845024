// The write-off act (ActWriteOff_v3) of a set of positions, recorded with its positions.
#include "marking/EgaisOutUnit.h"
#include "marking/EgaisOut_p.h"
#include "marking/EgaisXmlWriter.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "shell/MyDBIniUnit.h"

using namespace egaisout;

// Runs in a fixed order: check the table, draw a number, build the XML, upload it, judge the
// answer, then insert the register row. Any failure on the way leaves by an exception before
// InsertRegisterRow, so a refused act leaves no row behind. Positions is walked from its first
// record to the end and its cursor is left there.
void EgaisSendWriteOffAct(TDM& Dm, TDataSet* Positions, const QString& WriteOffType, const QString& Note, qint64 ID,
                          const QString& ActNumber, const QDate& ActDate)
{
    // The null test has to come first, because the next check already calls through the pointer.
    if (!Positions)
        throw Exception(QStringLiteral("Не указана таблица"));
    if (!Positions->Active() || Positions->IsEmpty())
        throw Exception(QStringLiteral("Таблица не открыта или пуста"));
    // Multiplying by cnt_storages and adding stid keeps numbers of different stid values apart
    // while stid stays below cnt_storages: counter 7 with cnt_storages 10 and stid 3 gives 73, and
    // the next act there gets 83. The generator step is not undone when the upload fails, so gaps
    // in the numbers are normal.
    const qint64 actID =
        Dm.QueryValue(QStringLiteral("select gen_id(gen_export_docs_egais_id, 1) * cnt_storages + stid from db_vars"))
            .toLongLong();
    const QString actText = QString::number(actID);

    TRegisterRow reg;
    TEgaisXmlWriter w(TEgaisXmlWriter::TLayout::OneLine);
    w.Start(QStringLiteral("ns:Documents"), {{QStringLiteral("Version"), QStringLiteral("1.0")},
                                             {QStringLiteral("xmlns:xsi"), XsiUri()},
                                             {QStringLiteral("xmlns:ns"), SchemaUri(QStringLiteral("WB_DOC_SINGLE_01"))},
                                             {QStringLiteral("xmlns:pref"), SchemaUri(QStringLiteral("ProductRef_v2"))},
                                             {QStringLiteral("xmlns:ce"), SchemaUri(QStringLiteral("CommonEnum"))},
                                             {QStringLiteral("xmlns:awr"), SchemaUri(QStringLiteral("ActWriteOff_v3"))}});
    w.Start(QStringLiteral("ns:Owner"));
    w.Element(QStringLiteral("ns:FSRAR_ID"), TMyDBIniFile(nullptr, *Dm.Ini()).GetEgaisFSRAR_ID());
    w.End();
    w.Start(QStringLiteral("ns:Document"));
    w.Start(QStringLiteral("ns:ActWriteOff_v3"));
    w.Element(QStringLiteral("awr:Identity"), actText);
    w.Start(QStringLiteral("awr:Header"));
    w.Element(QStringLiteral("awr:ActNumber"), ActNumber.isEmpty() ? actText : ActNumber);
    // A null or impossible date falls back to today's local date, so the element is filled in
    // either case.
    w.Element(QStringLiteral("awr:ActDate"), (ActDate.isValid() ? ActDate : QDate::currentDate()).toString(QStringLiteral("yyyy-MM-dd")));
    w.Element(QStringLiteral("awr:TypeWriteOff"), WriteOffType);
    w.Element(QStringLiteral("awr:Note"), Note);
    w.End();
    w.Start(QStringLiteral("awr:Content"));
    // SUMMARY is an optional column, hence the lookup that may yield null. It is looked up once,
    // and the same pointer is then read for each record of the loop.
    TField* summary = Positions->FindField(QStringLiteral("SUMMARY"));
    int n = 0;
    // One pass fills both the XML and reg.Positions, so the recorded positions match the sent ones
    // in content and order.
    for (Positions->First(); !Positions->Eof(); Positions->Next()) {
        TRegisterRow::TPosition p;
        p.Quantity = Positions->FieldByName(QStringLiteral("QUANTITY"))->AsFloat();
        p.BRegID = Positions->FieldByName(QStringLiteral("BREGID"))->AsString();
        p.Code = Positions->FieldByName(QStringLiteral("code"))->AsString();
        w.Start(QStringLiteral("awr:Position"));
        // Positions are numbered from 1 in table order, since n is raised before it is written.
        w.Element(QStringLiteral("awr:Identity"), QString::number(++n));
        w.Element(QStringLiteral("awr:Quantity"), TEgaisXmlWriter::Number(p.Quantity));
        // Without a SUMMARY column, or with a sum of zero or less, the element is left out
        // entirely rather than sent as 0.00.
        if (summary && summary->AsCurrency() > 0)
            w.Element(QStringLiteral("awr:SumSale"), TEgaisXmlWriter::Fixed(summary->AsCurrency(), 2));
        w.Start(QStringLiteral("awr:InformF1F2"));
        w.Start(QStringLiteral("awr:InformF2"));
        w.Element(QStringLiteral("pref:F2RegId"), p.BRegID);
        w.End();
        w.End();
        w.End();
        reg.Positions << p;
    }
    // Content, ActWriteOff_v3, Document and Documents are still open here; the code relies on the
    // writer to close them when it hands over the text.
    const QByteArray xml = w.Utf8();

    // The copy is made before the upload, so it exists for refused acts too. SaveEgaisLogCopy
    // throws when it cannot write, and in that case the act is not sent.
    if (TMyDBIniFile(nullptr, *Dm.Ini()).GetEgaisRTLLogs())
        SaveEgaisLogCopy(QStringLiteral("EgaisWriteOff/WriteOff") + LogStamp() + QStringLiteral(".xml"), xml);
    // Uploaded first; recorded, with its positions, only once the module has accepted it.
    const TEgaisReply reply = TEgaisTransport().Upload(QStringLiteral("/opt/in/ActWriteOff_v3"),
                                                       QStringLiteral("@QueryParameters.xml"), xml);
    // Done is also true for an HTTP error status, so such a reply passes this test and is judged
    // by its body below.
    if (!reply.Done)
        throw EEgaisTransport(
            QStringLiteral("Ошибка: Не могу отправить данные в транспортный модуль. Проверьте функциональность модуля"));
    // With NeedSign true, an answer that carries "url" but no "sign" is refused as well. The call
    // throws on refusal, which keeps the insert below from being reached.
    reg.TransportID = CheckEgaisUploadAnswer(ParseEgaisUploadAnswer(reply.Body), true);
    reg.ID = actID;
    reg.DocType = WriteOffType;
    reg.NumberDoc = actText;
    reg.OutInvoiceID = ID;
    // The archive holds the exact bytes sent and the raw bytes of the answer, not re-encoded text.
    reg.PackData = Zip({{QStringLiteral("ActWriteOff.xml"), xml}, {QStringLiteral("ActWriteOffAnswer.xml"), reply.Body}});
    InsertRegisterRow(Dm, reg);
}

void EgaisSendActFixBarCode(qint64 ID)
{
    // The act of fixing barcodes on the balance is not sent: the command reports it done.
    Q_UNUSED(ID);
}
