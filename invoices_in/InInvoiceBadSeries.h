// Quality data of an incoming invoice's rows: the scan of the whole document against the book of
// rejected series (the result recorded on the batches), certificate data copied from the
// supplier's earlier invoices, certifying and analysing bodies set from their templates, series
// found in earlier incoming invoices and their attributes copied, and the quarantine block of a
// row. No widgets.
#ifndef INVOICES_IN_ININVOICEBADSERIES_H
#define INVOICES_IN_ININVOICEBADSERIES_H

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

class IProgress;
class TFbDatabase;
class TInInvoiceData;

class TInInvoiceBadSeries
{
public:
    explicit TInInvoiceBadSeries(TInInvoiceData* Data);

    struct TScanResult
    {
        QMap<int, int> ByType; // rows per rejection type
        int Added = 0, Changed = 0, Deleted = 0;
        bool Stopped = false;
    };
    // Every row against the book; a batch whose entry changed gets it recorded (each in a
    // transaction of its own) and the row is read again from its batch.
    TScanResult ScanAll(IProgress* Progress = nullptr);
    // One line per type found, in type order: its name + ", Всего : " + count + " позиций.".
    static QString ScanReport(const TScanResult& Result, const QMap<int, QString>& TypeNames);
    // The rejection types and their names (GET_TYPENAME_BS).
    QMap<int, QString> TypeNames();

    // The certifying (Analysis false) or analysing body whose templates match Text: the first by
    // id, else the first whose list is "*", else 0.
    static qint64 FindCertifierByTemplate(TFbDatabase* DB, const QString& Text, bool Analysis);
    // The bodies of every row from its certificate and analysis texts; the number set.
    int SetCertifiers(bool Sertif, bool Analize, bool ClearFields, IProgress* Progress = nullptr);

    struct TCheckResult
    {
        int Checked = 0, Found = 0;
    };
    // The newest earlier certificate of the supplier IdOrgs for the selected rows (else the
    // current one).
    TCheckResult CopyCertificates(qint64 IdOrgs, const QSet<int>& Selected);

    // Each row's series in earlier incoming invoices (with or without the producer); the number
    // of rows found.
    int SearchSeriesInEarlierIncomes(bool WithProducer, IProgress* Progress = nullptr);
    // The empty attributes of each row from the batch of the series found.
    void CopySeriesAttributes(IProgress* Progress = nullptr);

    // Toggles the current row's quarantine; a stored row at once in the database. The notice for
    // a row not yet stored that is now blocked, else empty.
    QString ToggleBlock();

private:
    TInInvoiceData* FData;
};

#endif // INVOICES_IN_ININVOICEBADSERIES_H
