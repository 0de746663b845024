// The internal defectura loader: rows of a dataset, delimited text or a client-dataset file into
// EXT_DEFECTURA for one user, the goods, producers and countries found by code or name, or made.
// The user's old rows are replaced (ClearBeforeLoad) or merged into (WithDelete drops those the
// load did not meet); the delete and the load are one transaction, so a failed load keeps the
// previous rows.
#ifndef PRICES_DEFECTLOADERUNIT_H
#define PRICES_DEFECTLOADERUNIT_H

#include "core/kmStringUtilsCodePage.h"

#include <QString>

class TDataSet;
class TFbDatabase;
class TStringList;

class TDefectLoader
{
public:
    // Db: the data module's connection when null; UserID: the logged-in user when negative.
    explicit TDefectLoader(TFbDatabase* Db = nullptr, qint64 UserID = -1);
    ~TDefectLoader();
    TDefectLoader(const TDefectLoader&) = delete;
    TDefectLoader& operator=(const TDefectLoader&) = delete;

    void LoadFromDataset(TDataSet* SourceDataSet);
    // A client-dataset file (either form), then LoadFromDataset.
    void LoadFromXML(const QString& SourceFileName);
    // Delimited text through ReadTXT, then LoadFromDataset.
    void LoadFromTXT(const QString& SourceFileName, const QString& Delimiter = QStringLiteral("\t"),
                     bool FieldNames = true, const QString& MissStrings = QString(), ConversionTypes Conversion = ctNone,
                     bool NullF = false, int NullFNum = 1, bool NoCSVAlgoritm = false);
    // The same over lines of text (ReadTXTList).
    void LoadFromStrings(const TStringList& SourceData, const QString& Delimiter = QStringLiteral("\t"),
                         bool FieldNames = true, const QString& MissStrings = QString(), ConversionTypes Conversion = ctNone,
                         bool NullF = false, int NullFNum = 1, bool NoCSVAlgoritm = false);
    // The first sheet of a workbook, its first row as the column names.
    void LoadFromXLS(const QString& SourceFileName);

    // The interactive load (DefectLoaderDialog.cpp): a file read by the table reader, its columns
    // mapped in a dialog, loaded; an error shows and the mapping dialog opens again.
    void LoadFromDialog();

    int RecordsInserted() const { return FRecordsInserted; }
    int RecordsUpdated() const { return FRecordsUpdated; }
    int RecordsDeleted() const { return FRecordsDeleted; }
    qint64 UserID() const { return FUserID; }

    // Column names of the source; a name that is no column is the value of every row.
    QString Field_Name_Goods, Field_CODE_Goods, Field_Name_producer, Field_Code_Producer, Field_name_country,
        field_code_country, Field_Balance, Field_Demand, Field_Sales_Rate, Field_avg_price, Field_min_balance;
    bool RefreshCaches = true;
    bool Goods_join_with_PRoducer = false;
    bool ShowWait = true;
    QString WaitText;
    bool WithDelete = true;
    bool ClearBeforeLoad = true;

private:
    void CheckGoodsNameField() const;

    TFbDatabase* FDb = nullptr;
    qint64 FUserID = 0;
    int FRecordsDeleted = 0;
    int FRecordsUpdated = 0;
    int FRecordsInserted = 0;
    struct TCaches;
    TCaches* FCaches = nullptr;
};

#endif // PRICES_DEFECTLOADERUNIT_H
