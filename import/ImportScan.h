// Barcodes of the import window's rows: keeping the producers' barcodes book in step with them
// (saving a row's barcode or GTIN with its goods and producer, removing them), and the codes of
// the barcode scanner (a short code is the current row's goods barcode, a long one a mark looked
// for among the rows' marks).
#ifndef IMPORT_IMPORTSCAN_H
#define IMPORT_IMPORTSCAN_H

#include <QString>

class TDataSet;
class TDM;
class TFbTransaction;

class TImportBarcodes
{
public:
    // Dm: the data module of the book; Table: the import window's row table.
    TImportBarcodes(TDM& Dm, TDataSet* Table) : FDM(Dm), FTable(Table) {}

    // The code of a GTIN in the book: its 13 characters from the second one.
    static QString GTINCode(const QString& GTIN);

    // "Удалить штрихкод и GTIN  из реестра штрихкодов".
    void RemoveFromBook();
    // "Сохранить штрихкод ..." (GTIN false) and "Сохранить GTIN ..." (GTIN true).
    void SaveToBook(bool GTIN);
    // A code read by the scanner: up to 13 characters a goods barcode, from 150 a mark; others
    // are ignored.
    void Scanned(const QString& Code);
    // The current row's barcode set to Code and matched through the goods list or the book.
    void ScannedBarcode(const QString& Code);
    // Makes current the first row whose marks hold a line equal to Code; false (the last row
    // current) when none does.
    bool FindMark(const QString& Code);

private:
    // Deletes every book row of the code in Tr; false when the book has no such code.
    bool RemoveCode(const QString& Code, TFbTransaction& Tr);

    TDM& FDM;
    TDataSet* FTable;
};

#endif // IMPORT_IMPORTSCAN_H
