// Marks from the scanner buffer (table marks_buffer, filled by the scanner workstations in
// scanning order) placed on the rows of an incoming invoice: drug marks whose SGTIN holds the
// row's barcode or GTIN, and the run of unit marks or boxes scanned after the row's goods barcode.
// A row takes marks while its quantity is above its count of marks. No widgets.
#ifndef INVOICES_IN_MARKSFROMBUFFER_H
#define INVOICES_IN_MARKSFROMBUFFER_H

#include <QDateTime>
#include <QSet>
#include <QString>

class IProgress;
class TClientDataSet;
class TFbDatabase;
class TFbQuery;

class TMarksFromBuffer
{
public:
    TMarksFromBuffer(TFbDatabase* DB, TClientDataSet* Rows, TClientDataSet* Marks);

    // Only rows flagged as marking take part.
    bool OnlyIsMarking = false;
    // Entries scanned before this are not looked at.
    QDateTime Since;

    // Places the marks; the number placed. The current row stays.
    int Run(IProgress* Progress = nullptr);
    // The marks placed so far (also after a failure).
    int Placed() const { return FPlaced; }
    // Today's midnight less 720 hours.
    static QDateTime DefaultSince();

private:
    bool hasRoom() const;
    void addMark(qint64 BufferID, const QString& Barcode, const QString& Sgtin, const QString& Sscc);
    void bySgtin(TFbQuery& Query);
    void afterBarcode(TFbQuery& Scans, TFbQuery& Following);

    TFbDatabase* FDB;
    TClientDataSet* FRows;
    TClientDataSet* FMarks;
    // SGTINs and boxes already in the invoice, on any row.
    QSet<QString> FSgtins, FBoxes;
    int FPlaced = 0;
};

#endif // INVOICES_IN_MARKSFROMBUFFER_H
