/*
 * Finds the invoice row a scanned mark belongs to and passes the mark on to be added there.
 * ScanMark first rejects marks already entered, then tries the code as a medical mark, a box code,
 * a code that starts with 14 digits and, last, as a mark judged by the goods of the current row.
 * The current row of FRows is the shared state: a mark goes to the row the cursor stands on, so
 * each match is made by moving the cursor before into is called. Where no row matches, the user
 * may be asked whether the current row should take the mark.
 */
#include "invoices_out/OutInvoiceScanMarks.h"

#include "core/Questions.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWords.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitMarks.h"
#include "invoices_out/OutInvoiceMarks.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/GisMTUtilsCodes.h"
#include "services/MDLPUtilsMarks.h"

namespace outInvoiceScanMarks {
namespace {

// Both callers pass a 14-character GTIN without its first character, so that the result can be
// compared with the row's BARCODE.
QString eanOf(const QString& S)
{
    return CorrectBarCode(S, false, false, false, false);
}

const QString medHeader = QStringLiteral("Маркированные мед.изделия");

} // namespace
} // namespace outInvoiceScanMarks

// The four pointers are only stored, so the objects must outlive this one; the scanner creates it
// as a temporary for a single scan.
TOutInvoiceScanMarks::TOutInvoiceScanMarks(TDM* Dm, TClientDataSet* Rows, TClientDataSet* Marks, TOutInvoiceMarks* Adder)
    : FDM(Dm), FRows(Rows), FMarks(Marks), FAdder(Adder)
{
}

// On a hit the invoice cursor also moves, through IDPRIMARY, to the row that owns the mark, so the
// user sees where the duplicate is. An empty value counts as not found, which keeps a code without
// that part from matching marks whose field is blank.
bool TOutInvoiceScanMarks::locateMark(const char* Field, const QString& Value)
{
    if (!FMarks->Active() || Value.isEmpty() || !FMarks->Locate(QLatin1String(Field), Value))
        return false;
    FRows->Locate(QStringLiteral("IDPRIMARY"), FMarks->FieldByName(QStringLiteral("IDPRIMARY"))->Value());
    return true;
}

// The sound goes out before the question, since AskConfirm returns only with the answer. Any
// result other than 1 counts as a refusal.
bool TOutInvoiceScanMarks::ask(const QString& Question)
{
    emit FAdder->sound(QStringLiteral("InvoiceMarkConfirm"));
    return AskConfirm(Question) == 1;
}

void TOutInvoiceScanMarks::refuse(const QString& Sound, const QString& Text)
{
    emit FAdder->sound(Sound);
    emit FAdder->notice(Text, QString(), 1, 0);
}

// Takes Header before Text, while AddMarkToRow expects Text before Header; keep the swap when
// changing either call. No row is passed, so the caller must already have placed FRows on the
// target.
bool TOutInvoiceScanMarks::into(const QString& Code, const QString& Sgtin, const QString& Barcode, const QString& Sscc,
                                const QString& Header, const QString& Text, int Seconds)
{
    return FAdder->AddMarkToRow(Code, Sgtin, Barcode, Sscc, Text, Header, Seconds);
}

bool TOutInvoiceScanMarks::ScanMark(const QString& Code)
{
    if (!FRows->Active() || FRows->IsEmpty()) {
        refuse(QStringLiteral("InvoiceMarkError"),
               QStringLiteral("Не введено еще ни одного товара, для которого может быть указана марка"));
        return false;
    }
    // An unfinished row is posted first, because the searches below may move the cursor to another
    // row.
    if (FRows->State() == dsEdit || FRows->State() == dsInsert)
        FRows->Post();
    // The code is looked up both as scanned and in the form ExtractCIS gives, so either stored
    // form is caught as a duplicate.
    if (locateMark("BARCODE", Code) || locateMark("BARCODE", TGisMTUtils::ExtractCIS(Code))) {
        refuse(QStringLiteral("InvoiceMarkDoubleError"), QStringLiteral("Марка уже введена в накладную!"));
        return false;
    }
    const auto rowText = [this](const char* Field) { return FRows->FieldByName(QLatin1String(Field))->AsString(); };
    // Taken before any search for a matching row, so the group checks further down refer to the
    // row the user was on.
    const qint64 goods = FRows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
    QString gtin, serial, batch, expiry;
    TMDLPUtils::DecodeMarkMed(Code, gtin, serial, batch, expiry);
    // Both parts are required, because the SGTIN is the GTIN followed by the serial. A code with
    // only one of them falls through to the later checks.
    if (!gtin.isEmpty() && !serial.isEmpty()) {
        const QString sgtin = gtin + serial;
        if (locateMark("SGTIN", sgtin)) {
            refuse(QStringLiteral("InvoiceMarkDoubleError"), QStringLiteral("Данный SGTIN уже введен в накладную!"));
            return false;
        }
        // Dropping the first character turns 01234567890123 into 1234567890123, which eanOf then
        // receives.
        const QString ean = outInvoiceScanMarks::eanOf(gtin.mid(1));
        // The current row has priority over other rows with the same barcode or GTIN, so a mark
        // stays where the user is working.
        if (rowText("BARCODE") == ean || rowText("GTIN") == gtin)
            return into(Code, sgtin, {}, {}, QStringLiteral("Маркированные товары"),
                        QStringLiteral("Марка добавлена к списку марок для текущей позиции"));
        const TBookmark here = FRows->GetBookmark();
        if (FRows->Locate(QStringLiteral("BARCODE"), ean) || FRows->Locate(QStringLiteral("GTIN"), gtin))
            return into(Code, sgtin, {}, {}, QStringLiteral("Маркированные товары"),
                        QStringLiteral("Марка добавлена к списку марок для штрихкода: ") + rowText("BARCODE"));
        // Neither search found a row, so the cursor goes back to the user's row; the questions
        // below are about that row and read its fields.
        if (FRows->BookmarkValid(here))
            FRows->GotoBookmark(here);
        // Three cases for an unmatched GTIN: the row is not marked and its goods have no MDLP
        // group; the row has a barcode that differs; or the row has no barcode, and then the
        // scanned one is written along with the mark. A declined question in any of them ends in
        // false.
        if (FRows->FieldByName(QStringLiteral("ISMARKING"))->AsInteger() == 0 && FDM->Marks().GetMDLP_GROUP(goods).ID_GROUP == 0) {
            if (ask(QStringLiteral("Введенная марка опознана как мед.изделие, но её GTIN не совпадает ни с одним из имеющихся в "
                                   "накладной штрихкодов (EAN13)\r\nДобавить эту марку в текущую позицию, не помеченную как "
                                   "маркированный товар?")))
                return into(Code, sgtin, {}, {}, outInvoiceScanMarks::medHeader, QStringLiteral("Марка добавлена в текущую позицию"));
        } else if (!rowText("BARCODE").isEmpty()) {
            if (ask(QStringLiteral("Код GTIN марки не найден в накладной\r\nДобавить эту марку в текущую позицию (GTIN марки и "
                                   "штрихкод не совпадают)?")))
                return into(Code, sgtin, {}, {}, outInvoiceScanMarks::medHeader, QStringLiteral("Марка добавлена в текущую позицию"));
        } else if (ask(QStringLiteral("Соответствующий товар не найден по GTIN, но выделенный товар имеет пустой штрихкод, а "
                                      "также является маркируемым.\r\nДобавить марку и штрихкод к этому товару?"))) {
            return into(Code, sgtin, ean, {}, outInvoiceScanMarks::medHeader,
                        QStringLiteral("Марка и ШТРИХКОД добавлены к списку марок для текущей позиции"));
        }
        return false;
    }
    const QString sscc = TMDLPUtils::ExtractSSCC(Code);
    // A box code carries no GTIN to match a row by, so the current row is the only candidate and
    // the user has to confirm it.
    if (!sscc.isEmpty()) {
        if (ask(QStringLiteral("Добавить данный SSCC в текущую строку?")))
            return into(Code, {}, {}, sscc, outInvoiceScanMarks::medHeader, QStringLiteral("Марка добавлена в текущую позицию"));
        return false;
    }
    const QString head = Code.left(14);
    // Here the SGTIN is the first 21 characters, the 14 digits of the GTIN and the 7 characters
    // after them.
    if (CheckIntStr(head, false)) {
        const QString sgtin = Code.left(21);
        const QString ean = outInvoiceScanMarks::eanOf(head.mid(1));
        const QString rowBarcode = rowText("BARCODE");
        if (rowBarcode == ean)
            return into(Code, sgtin, {}, {}, QStringLiteral("Маркированный товар"),
                        QStringLiteral("Марка добавлена к списку марок для текущей позиции"));
        // Tobacco in a row without a barcode is accepted without a question, and the barcode
        // derived from the mark fills the row.
        if (rowBarcode.isEmpty()
            && FDM->Marks().GetGISMT_GROUP(goods).GisMTGroupCode.compare(QStringLiteral("tobacco"), Qt::CaseInsensitive) == 0)
            return into(Code, sgtin, ean, {}, QStringLiteral("Табачные изделия"),
                        QStringLiteral("Марка и ШТРИХКОД добавлены к списку марок для текущей позиции"));
        if (FRows->Locate(QStringLiteral("BARCODE"), ean))
            return into(Code, {}, {}, {}, QStringLiteral("Маркированный товар"),
                        QStringLiteral("Марка добавлена к списку марок для штрихкода ") + rowText("BARCODE"));
        if (ask(QStringLiteral("Если это маркируемый товар, то его GTIN не совпадает ни с одним из имеющихся в накладной "
                               "штрихкодов (EAN13)\r\nДобавить эту марку в текущую позицию?")))
            return into(Code, sgtin, {}, {}, QStringLiteral("Марка"), QStringLiteral("Марка добавлена в текущую позицию"));
        return false;
    }
    // The decision rests on the goods of the current row, not on the form of the code, so this
    // check comes after those that recognise the code itself.
    if (FDM->Marks().IDGOODSInFilterEGAIS(goods))
        return into(Code, {}, {}, {}, QStringLiteral("Марка ЕГАИС"), QStringLiteral("Марка добавлена к списку марок в текущей строке"),
                    3);
    refuse(QStringLiteral("InvoiceMarkError"),
           QStringLiteral("Марка не опознана как принадлежащая товарам, подлежащим маркировке, ввести невозможно."));
    return false;
}
