// The retail cheque of a cash check's EGAIS bottles, sent at the sale (or its cancellation).
#include "marking/EgaisOutUnit.h"
#include "marking/EgaisOut_p.h"
#include "marking/EgaisXmlWriter.h"

#include "core/Exception.h"
#include "core/kmStringUtilsWords.h"
#include "datamodule/DBMainUnit.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "shell/MyDBIniUnit.h"

#include <cmath>

using namespace egaisout;

namespace egaisOutCheque {
namespace {

// The start of a fault message for the row the dataset stands on; the caller appends what is wrong
// with it. Goods 15 gives "Ошибка: товар 15: " and the name.
QString goods(TDataSet* Rows)
{
    return QStringLiteral("Ошибка: товар ") + Rows->FieldByName(QStringLiteral("ID_GOODS"))->AsString() + QStringLiteral(": ")
           + Rows->FieldByName(QStringLiteral("name"))->AsString();
}

// The first fault of the rows; empty when the check has EGAIS rows and all are sound.
QString rowsFault(TDM& Dm, TDataSet* Rows, QList<bool>& Egais)
{
    int count = 0;
    for (Rows->First(); !Rows->Eof(); Rows->Next()) {
        const bool egais = Dm.Marks().IDGOODSInFilterEGAIS(Rows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt());
        // One flag for each row passed, other goods included, so that a flag's index is the row's
        // position. The caller hands in an empty list and uses it only when there is no fault,
        // since a fault leaves it cut short.
        Egais << egais;
        if (!egais)
            continue;
        ++count;
        if (Rows->FieldByName(QStringLiteral("cena"))->AsCurrency() <= 0)
            return goods(Rows) + QStringLiteral(" имеет некорректную цену");
        if (Rows->FieldByName(QStringLiteral("marks_barcodes"))->AsString().trimmed().isEmpty())
            return goods(Rows) + QStringLiteral(" имеет пустой 2D-код");
        if (Rows->FieldByName(QStringLiteral("barcode"))->AsString().trimmed().isEmpty())
            return goods(Rows) + QStringLiteral(" имеет пустой штрихкод");
    }
    // A check without EGAIS goods is refused too, so a cheque with no bottles is not sent.
    if (count == 0)
        return QStringLiteral("Ошибка: в чеке не обнаружено товаров для отчета в ЕГАИС");
    return {};
}

} // namespace
} // namespace egaisOutCheque

// Checks the rows and the organisation, builds the cheque, uploads it and judges the answer. Each
// false return leaves its reason in Result.ResultText; only success fills Url, Sign and SentText.
bool EgaisSendCheque(TDM& Dm, TDataSet* Rows, bool IsReturn, const QString& Kassa, qint64 StorageID, const QString& Shift,
                     int Number, const QDateTime& ChequeTime, TEgaisChequeResult& Result)
{
    Result = {};
    if (StorageID == 0) {
        Result.ResultText = QStringLiteral("Ошибка: не указан склад");
        return false;
    }
    QByteArray xml;
    TEgaisReply reply;
    try {
        // Thrown rather than returned, so the handler below puts "Ошибка: " before it like any
        // other failure of this stage.
        if (!Rows || !Rows->Active())
            throw Exception(QStringLiteral("Таблица не открыта или пуста"));
        QList<bool> egais;
        const QString fault = egaisOutCheque::rowsFault(Dm, Rows, egais);
        if (!fault.isEmpty()) {
            Result.ResultText = fault;
            return false;
        }
        const auto org = Dm.ReadQuery(QStringLiteral("select inn, kpp, address, name from orgs where id = :id"), QVariantList{StorageID});
        if (org->Eof()) {
            Result.ResultText = QStringLiteral("Ошибка: склад с ID=") + QString::number(StorageID) + QStringLiteral(" не найден");
            return false;
        }
        const QString inn = org->Fields(0)->AsString(), kpp = org->Fields(1)->AsString(),
                      address = org->Fields(2)->AsString(), name = org->Fields(3)->AsString();
        // Names only the first missing field, in the order INN, KPP, address, name; all four
        // become attributes of the cheque.
        const QString missing = inn.isEmpty()       ? QStringLiteral("Ошибка: ИНН нашей организации не указан")
                                : kpp.isEmpty()     ? QStringLiteral("Ошибка: КПП нашей организации не указан")
                                : address.isEmpty() ? QStringLiteral("Ошибка: Адрес нашей организации не указан")
                                : name.isEmpty()    ? QStringLiteral("Ошибка: Наименование нашей организации не указано")
                                                    : QString();
        if (!missing.isEmpty()) {
            Result.ResultText = missing;
            return false;
        }
        TEgaisXmlWriter w(TEgaisXmlWriter::TLayout::Lines, QStringLiteral(" "));
        w.Start(QStringLiteral("Cheque"), {{QStringLiteral("inn"), inn},
                                           {QStringLiteral("datetime"), ChequeTime.toString(QStringLiteral("ddMMyyhhmm"))},
                                           {QStringLiteral("kpp"), kpp},
                                           {QStringLiteral("kassa"), Kassa},
                                           {QStringLiteral("address"), address},
                                           {QStringLiteral("name"), name},
                                           {QStringLiteral("number"), QString::number(Number)},
                                           {QStringLiteral("shift"), Shift}});
        // Position of the row in the flags that rowsFault() gathered. It advances in the loop
        // header, so it moves on for skipped rows as well; with flags true, false, true the third
        // row still reads the third flag. The dataset must keep its order between the two passes.
        qsizetype i = 0;
        for (Rows->First(); !Rows->Eof(); Rows->Next(), ++i) {
            if (!egais.value(i))
                continue;
            Currency price = Rows->FieldByName(QStringLiteral("cena"))->AsCurrency();
            // A return is the same cheque with negative prices. The sign is turned on the raw
            // integer, so no rounding comes in: 150.00 becomes -150.00. The check for a price
            // above zero ran earlier, on the price as stored.
            if (IsReturn)
                price = Currency::fromRaw(-price.raw());
            const double litres = Rows->FieldByName(QStringLiteral("litres"))->AsFloat();
            w.Empty(QStringLiteral("Bottle"),
                    {{QStringLiteral("barcode"), Rows->FieldByName(QStringLiteral("MARK_BARCODE"))->AsString()},
                     {QStringLiteral("ean"), BarcodeAdd13(Rows->FieldByName(QStringLiteral("barcode"))->AsString().trimmed())},
                     {QStringLiteral("price"), TEgaisXmlWriter::Fixed(price, 2)},
                     {QStringLiteral("volume"), TEgaisXmlWriter::Fixed(Currency::fromRaw(qint64(std::llround(litres * 10000))), 4)}});
        }
        // Set before the upload, so the caller has the text of the cheque even when sending fails.
        // The bytes sent come from this same text.
        Result.ChequeText = w.Text();
        xml = Result.ChequeText.toUtf8();
        const bool logs = TMyDBIniFile(nullptr, *Dm.Ini()).GetEgaisRTLLogs();
        const QString folder = QStringLiteral("EgaisCheque/") + ChequeTime.toString(QStringLiteral("yyyy_MM_dd")) + u'/';
        const QString kind = IsReturn ? QStringLiteral("ChequeReturn") : QStringLiteral("Cheque");
        // Cheque and answer share this part of the name, so their copies pair up: Cheque143005.xml
        // and ChequeAnswer143005.xml, in a folder for the day.
        const QString time = ChequeTime.toString(QStringLiteral("hhmmss"));
        if (logs)
            SaveEgaisLogCopy(folder + kind + time + QStringLiteral(".xml"), xml);
        reply = TEgaisTransport().Upload(QStringLiteral("/xml"), QStringLiteral("@Cheque.xml"), xml);
        if (!reply.Done) {
            Result.ResultText =
                QStringLiteral("Ошибка: Не могу отправить данные в транспортный модуль. Проверьте функциональность модуля");
            return false;
        }
        if (logs)
            SaveEgaisLogCopy(folder + kind + QStringLiteral("Answer") + time + QStringLiteral(".xml"), reply.Body);
    } catch (const std::exception& e) {
        Result.ResultText = QStringLiteral("Ошибка: ") + ExceptionMessage(e);
        return false;
    }
    // Judged apart from the sending, so a fault in reading the answer gets its own message prefix.
    try {
        const TEgaisUploadAnswer judged = ParseEgaisUploadAnswer(reply.Body);
        // Empty when the module did not refuse; otherwise the text is already the message to hand
        // back.
        Result.ResultText = RefusalText(judged, true);
        if (!Result.ResultText.isEmpty())
            return false;
        Result.Url = judged.Url;
        Result.Sign = judged.Sign;
        Result.ResultText = judged.Text;
        // Equals ChequeText, but is filled only here, after acceptance, so a non-empty SentText
        // marks a cheque the module took.
        Result.SentText = Result.ChequeText;
        return true;
    } catch (const std::exception& e) {
        Result.ResultText = QStringLiteral("Ошибка при выполнении: ") + ExceptionMessage(e);
        return false;
    }
}
