/*
 * Copies the rows of a cash check into an in-memory dataset under the field names of a cheque,
 * hands that to EgaisSendCheque and carries the answer back in Cheque. The caller's Kassa, Shift,
 * Number and ChequeTime go in; ResultText, Sign, Url and ChequeData come out. A std::exception on
 * the way ends as an error text and false instead of reaching the cash code.
 */
#include "marking/EgaisCash.h"
#include "marking/EgaisOutUnit.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "platform/dataset/ClientDataSet.h"

bool TEgaisCashCheques::SendCheque(TDataSet* Rows, bool IsReturn, qint64 Storage, TCashEgaisCheque& Cheque)
{
    try {
        if (!DM)
            throw Exception(QStringLiteral("Не проинициализирован модуль DM"));
        if (!Rows || !Rows->Active())
            throw Exception(QStringLiteral("Таблица не открыта или пуста"));
        // The cheque's own row form: one bottle a row.
        TClientDataSet rows;
        // The fields have to be added before CreateDataSet, which builds the dataset from them;
        // the copy loop below finds them by these names.
        rows.AddField(QStringLiteral("ID_GOODS"), ftLargeint);
        rows.AddField(QStringLiteral("name"), ftString, 300);
        rows.AddField(QStringLiteral("cena"), ftCurrency);
        rows.AddField(QStringLiteral("marks_barcodes"), ftString, 2000);
        rows.AddField(QStringLiteral("barcode"), ftString, 20);
        rows.AddField(QStringLiteral("MARK_BARCODE"), ftString, 2000);
        rows.AddField(QStringLiteral("litres"), ftFloat);
        rows.CreateDataSet();
        for (int row = 0; row < Rows->RowCount(); ++row) {
            const TDataSet::TRowScope at(Rows, row);
            const QString mark = Rows->FieldByName(QStringLiteral("MARKS_BARCODES"))->AsString();
            rows.Append();
            rows.FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(Rows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt());
            rows.FieldByName(QStringLiteral("name"))->SetAsString(Rows->FieldByName(QStringLiteral("NAME"))->AsString());
            rows.FieldByName(QStringLiteral("cena"))->SetAsCurrency(Rows->FieldByName(QStringLiteral("PRICE"))->AsCurrency());
            rows.FieldByName(QStringLiteral("marks_barcodes"))->SetAsString(mark);
            rows.FieldByName(QStringLiteral("barcode"))->SetAsString(Rows->FieldByName(QStringLiteral("BARCODE"))->AsString());
            // The same mark goes into both marks_barcodes and MARK_BARCODE, so a change to how it
            // is read must reach both fields.
            rows.FieldByName(QStringLiteral("MARK_BARCODE"))->SetAsString(mark);
            rows.FieldByName(QStringLiteral("litres"))->SetAsFloat(Rows->FieldByName(QStringLiteral("LITRES"))->AsFloat());
            rows.Post();
        }
        TEgaisChequeResult r;
        const bool ok = EgaisSendCheque(*DM, &rows, IsReturn, Cheque.Kassa, Storage, Cheque.Shift, Cheque.Number,
                                        Cheque.ChequeTime, r);
        // Copied whether ok is true or false, so the text of a refused cheque reaches the caller
        // too.
        Cheque.ResultText = r.ResultText;
        Cheque.Sign = r.Sign;
        Cheque.Url = r.Url;
        Cheque.ChequeData = r.SentText;
        return ok;
    } catch (const std::exception& e) {
        // Only ResultText is written here. When the failure comes before the answer is copied,
        // Sign, Url and ChequeData keep what the caller had in them.
        Cheque.ResultText = QStringLiteral("Ошибка: ") + ExceptionMessage(e);
        return false;
    }
}
