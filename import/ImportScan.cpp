/*
 * Links barcodes and GTINs to goods and producers through the producers_barcodes book, and reacts
 * to scanned codes on the current row of the bound table. Scanned sorts a code by length: short
 * ones fill the row from the goods or the book, very long ones search the rows for a mark.
 * SaveToBook and RemoveFromBook maintain the same book that the short scan consults, so a saved
 * link is found at a later scan. Results are reported as hints.
 */
#include "import/ImportScan.h"

#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbTransaction.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"

#include <QRegularExpression>

namespace importScan {
namespace {

const QString tableClosed = QStringLiteral("Таблица не открыта");

// Null and 0 both count as an unassigned id.
bool idEmpty(TDataSet* T, const QString& Name)
{
    TField* f = T->FieldByName(Name);
    return f->IsNull() || f->AsLargeInt() == 0;
}

// Only the first column decides. A query whose first column is Null counts as no row, so each
// query here puts its deciding id first.
bool hasRow(const QVariantList& Values) { return !Values.isEmpty() && Values.at(0).isValid() && !VarIsNull(Values.at(0)); }

} // namespace
} // namespace importScan

// Drops the first character and keeps the next 13, the form the book stores: "01234567890123"
// becomes "1234567890123". An empty GTIN gives an empty code, which SaveToBook relies on for its
// check.
QString TImportBarcodes::GTINCode(const QString& GTIN) { return GTIN.mid(1, 13); }

// Looks before deleting because the answer decides which hint the user gets. Every book row with
// the code is deleted, within the caller's transaction, so nothing is final until the caller
// commits.
bool TImportBarcodes::RemoveCode(const QString& Code, TFbTransaction& Tr)
{
    if (!importScan::hasRow(FDM.QueryValues(QStringLiteral("select first 1 id from producers_barcodes where barcode = :barcode"), {Code}, &Tr)))
        return false;
    FDM.ExecSQL(QStringLiteral("delete from producers_barcodes where barcode = :barcode"), {Code}, &Tr);
    return true;
}

// Takes both codes of the current row out of the book, then drops the row's goods and producer if
// at least one code was there. Hints come last, one for each code the row has.
void TImportBarcodes::RemoveFromBook()
{
    if (!FTable || !FTable->Active()) {
        CreateHintE(importScan::tableClosed);
        return;
    }
    const QString barcode = FTable->FieldByName(QStringLiteral("BARCODE"))->AsString();
    const QString gtin = FTable->FieldByName(QStringLiteral("GTIN"))->AsString();
    if (barcode.isEmpty() && gtin.isEmpty()) {
        CreateHintE(QStringLiteral("Штрихкод и GTIN пусты"));
        return;
    }
    TWaitCursor cursor;
    // Both codes go in one transaction: both or neither.
    bool barcodeRemoved = false, gtinRemoved = false;
    {
        TFbTransaction tr(FDM.FibDB());
        tr.setParams(true, false, false);
        TFbTransactionScope scope(tr);
        // The emptiness test comes first, so an empty code never reaches the database and counts
        // as not removed.
        barcodeRemoved = !barcode.isEmpty() && RemoveCode(barcode, tr);
        gtinRemoved = !gtin.isEmpty() && RemoveCode(GTINCode(gtin), tr);
        scope.commit();
    }
    // Reached only after the commit, so a failed removal leaves the row's ids in place. When
    // neither code was in the book they also stay.
    if (barcodeRemoved || gtinRemoved) {
        FTable->Edit();
        FTable->FieldByName(QStringLiteral("ID_GOODS"))->Clear();
        FTable->FieldByName(QStringLiteral("ID_PRODUCERS"))->Clear();
        FTable->Post();
    }
    if (!barcode.isEmpty()) {
        if (barcodeRemoved)
            CreateHintI(QStringLiteral("Штрихкод ") + barcode + QStringLiteral(" удален из реестра штрихкодов от производителей"));
        else
            CreateHintW(QStringLiteral("Данный штрихкод не найден в реестре штрихкодов от производителей"));
    }
    if (!gtin.isEmpty()) {
        if (gtinRemoved)
            CreateHintI(QStringLiteral("GTIN ") + gtin + QStringLiteral(" удален из реестра штрихкодов от производителей"));
        else
            CreateHintW(QStringLiteral("Данный GTIN не найден в реестре штрихкодов от производителей"));
    }
}

// Ties the row's barcode, or the 13 characters cut from its GTIN, to the row's goods and producer.
// All checks run before the first query, and the row itself is not changed.
void TImportBarcodes::SaveToBook(bool GTIN)
{
    if (!FTable || !FTable->Active()) {
        CreateHintE(importScan::tableClosed);
        return;
    }
    const QString code = GTIN ? GTINCode(FTable->FieldByName(QStringLiteral("GTIN"))->AsString())
                              : FTable->FieldByName(QStringLiteral("BARCODE"))->AsString();
    if (code.isEmpty()) {
        CreateHintE(GTIN ? QStringLiteral("GTIN пуст") : QStringLiteral("Штрихкод пуст"));
        return;
    }
    // Both ids must be set, since the book row written below stores them as a pair.
    if (importScan::idEmpty(FTable, QStringLiteral("ID_GOODS"))) {
        CreateHintE(QStringLiteral("Код товара не назначен, сохранение невозможно."));
        return;
    }
    if (importScan::idEmpty(FTable, QStringLiteral("ID_PRODUCERS"))) {
        CreateHintE(QStringLiteral("Код производителя не назначен, сохранение невозможно."));
        return;
    }
    const qint64 goods = FTable->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
    const qint64 producer = FTable->FieldByName(QStringLiteral("ID_PRODUCERS"))->AsLargeInt();
    TWaitCursor cursor;
    // If the code is held more than once, the row with the lowest id is the one compared and
    // replaced.
    const QVariantList held = FDM.QueryValues(
        QStringLiteral("select first 1 id,id_goods,id_producers from producers_barcodes where barcode = :barcode order by id"),
        {code});
    // With row 7 holding goods 10 and producer 20, saving 10 and 20 ends here without a write;
    // saving 10 and 21 deletes row 7 and inserts a new one.
    if (importScan::hasRow(held) && held.value(1).toLongLong() == goods && held.value(2).toLongLong() == producer) {
        CreateHint(QStringLiteral("Изменения по штрихкоду ") + code + QStringLiteral(" не требуются в реестре штрихкодов от производителей"));
        return;
    }
    // The held row is replaced in one transaction: the book never loses the code.
    TFbTransaction tr(FDM.FibDB());
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    // A code new to the book has nothing to delete and goes straight to the insert.
    if (importScan::hasRow(held))
        FDM.ExecSQL(QStringLiteral("delete from producers_barcodes where id = :id"), {held.at(0)}, &tr);
    FDM.ExecSQL(QStringLiteral("insert into producers_barcodes (barcode,id_goods,id_producers) values (:barcode,:id_goods,:id_producers)"),
                {code, goods, producer}, &tr);
    scope.commit();
    CreateHintI((GTIN ? QStringLiteral("GTIN") : QStringLiteral("Штрихкод")) + u' ' + code
                + QStringLiteral(" закреплен в реестре штрихкодов от производителей"));
}

// Up to 13 characters is a barcode, 150 or more is a mark. Lengths from 14 to 149 match neither
// branch and do nothing, not even a hint.
void TImportBarcodes::Scanned(const QString& Code)
{
    if (Code.size() <= 13)
        ScannedBarcode(Code);
    else if (Code.size() >= 150)
        FindMark(Code);
}

// Writes the code into the current row, then looks for its goods and producer, first in goods and
// then in the book. The row is in edit mode throughout and is posted on both the normal and the
// error path.
void TImportBarcodes::ScannedBarcode(const QString& Code)
{
    if (!FTable || !FTable->Active())
        return;
    FTable->Edit();
    FTable->FieldByName(QStringLiteral("BARCODE"))->SetAsString(Code);
    try {
        TWaitCursor cursor;
        const QVariantList goods = FDM.QueryValues(
            QStringLiteral("select first 1 id,id_producers from goods where barcode = :barcode"), {Code});
        // The goods table has priority: the book is asked only when this finds nothing. Both ids
        // are taken from the same record, so they belong together.
        if (importScan::hasRow(goods)) {
            FTable->FieldByName(QStringLiteral("ID_GOODS"))->SetAsVariant(goods.at(0));
            FTable->FieldByName(QStringLiteral("ID_PRODUCERS"))->SetAsVariant(goods.value(1));
            CreateHintI(QStringLiteral("Штрихкод найден в справочнике товаров"));
        } else {
            const QVariantList book = FDM.QueryValues(
                QStringLiteral("select first 1 id_goods,id_producers from producers_barcodes where barcode = :barcode"), {Code});
            if (importScan::hasRow(book)) {
                FTable->FieldByName(QStringLiteral("ID_GOODS"))->SetAsVariant(book.at(0));
                FTable->FieldByName(QStringLiteral("ID_PRODUCERS"))->SetAsVariant(book.value(1));
                CreateHintI(QStringLiteral("Штрихкод найден в реестре зарегистрированных штрихкодов"));
            } else {
                // Only the barcode has changed in this case; the row keeps the ids it had.
                CreateHint(QStringLiteral("Не найден штрихкод в справочнике товаров либо в реестре зарегистрированных штрихкодов"));
            }
        }
    } catch (...) {
        // The scanned barcode is kept even when the look-ups fail.
        FTable->Post();
        // The caller still learns of the failure, after the row has left edit mode.
        throw;
    }
    FTable->Post();
}

// Besides its answer, it moves the cursor: to the first row holding the mark, or to the last row
// when there is none.
bool TImportBarcodes::FindMark(const QString& Code)
{
    if (!FTable || !FTable->Active())
        return false;
    // Each line-break character splits on its own, so "A\r\nB" gives "A", an empty piece and "B".
    // The empty piece cannot equal a mark from Scanned, which has at least 150 characters.
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    bool found = false;
    // Keeps bound views from following every step of the walk. Each path out must enable them
    // again, or the grid would stay frozen.
    FTable->DisableControls();
    try {
        for (FTable->First(); !FTable->Eof(); FTable->Next()) {
            const QStringList pieces = FTable->FieldByName(QStringLiteral("MARKS_BARCODES"))->AsString().split(lineBreak);
            // Compares whole pieces, so a code that is only part of a longer mark does not match.
            if (pieces.contains(Code)) {
                found = true;
                break;
            }
        }
        if (!found)
            FTable->Last();
    } catch (...) {
        FTable->EnableControls();
        throw;
    }
    FTable->EnableControls();
    if (found)
        CreateHintI(QStringLiteral("Марка найдена!"));
    else
        CreateHintW(QStringLiteral("Марка не найдена в накладной: ") + QStringLiteral("\r\n") + Code);
    return found;
}
