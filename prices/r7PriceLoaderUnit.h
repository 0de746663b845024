// TPriceLoader: every supplier's price list enters the database through it. Whatever the source,
// the rows end up in one dataset and LoadFromDataset does the rest: it checks the price lists to
// be filled, locks their headers, writes one TEMP_PRICES row per source row and price list and
// runs LOAD_PRICE_FROM_PRICES, which merges them into PRICES_ROWS and PRICES_ROWS_REGISTRIES.
// One load may fill several price lists of one supplier: each list has its own price, retail
// price and quantity columns (PricesCount, CurrentPrice and the per-list properties).
//
// Column-name settings name columns of the source; where a setting may be a constant, a text
// that names no column is the value of every row. The readers of files, presets and import
// scripts are in r7PriceLoaderSources.cpp.
#ifndef PRICES_R7PRICELOADERUNIT_H
#define PRICES_R7PRICELOADERUNIT_H

#include "core/kmStringUtilsCodePage.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TClientDataSet;
class TDataSet;
class TFbDatabase;
class TFbTransaction;
class TStringList;
using TStrings = TStringList;
class IWaitWindow;

class TPriceLoader : public QObject
{
    Q_OBJECT
public:
    explicit TPriceLoader(QObject* AOwner = nullptr);
    ~TPriceLoader() override;

    // The load proper; see the file comment. Committed on return; any failure rolls it back
    // and raises.
    void LoadFromDataset(TDataSet* SourceDataSet);

    // Per-list properties: slot CurrentPrice of their arrays.
    qint64 ID_Price() const;
    void SetID_Price(qint64 Value);
    QString Field_Price() const;
    void SetField_Price(const QString& Value);
    QString Field_Price_RTL() const;
    void SetField_Price_RTL(const QString& Value);
    QString Field_Quantity() const;
    void SetField_Quantity(const QString& Value);
    QString Field_Quantity_NMR() const;
    void SetField_Quantity_NMR(const QString& Value);
    QString Field_Quantity_DNMR() const;
    void SetField_Quantity_DNMR(const QString& Value);
    int PricesCount() const { return int(m_lists.size()); }
    // Resizes the per-list arrays; new slots have id 0 and no columns.
    void SetPricesCount(int Value);
    int CurrentPrice() const { return m_current; }
    // A value not below PricesCount raises PricesCount to Value + 1 first.
    void SetCurrentPrice(int Value);

    // Shared column-name settings.
    QString Field_Code, Field_Code_Goods, Field_Name_Goods, Field_Form_Goods, Field_Code_Producer,
        Field_Name_Producer, Field_Code_Country, Field_Name_Country, Field_Price_without_nds, Field_Price_first,
        Field_Price_first_with_nds, Field_NDS, Field_Shelf_Life, Field_Ex_Rate, Field_ID_Valuta, Field_MIN_AMOUNT,
        Field_Units, Field_Place_cap, Field_IsLiveneed, Field_IsMarking, Field_GTIN, Field_COMMENTS,
        Field_Price_Registry, Field_Barcode, Field_Seria, Field_MNN, Field_ID_Goods_OX, Field_ID_Producers_OX,
        Field_ID_Countries_OX;
    // Carried for scripts; the load reads neither.
    bool RefreshCaches = true;
    bool Goods_Join_With_Producer = false;
    QString ExternalFilePath;
    // The supplier's date of the price list; null: the time of the load.
    QDateTime DT_UPDATE;
    bool ShowWait = true;
    QString WaitText;

    // Results of the last load: the server procedure's last report.
    QString ResultString() const { return m_resultString; }
    int ResultCnt() const { return m_resultCnt; }
    int ResultCntAdd() const { return m_resultCntAdd; }
    int ResultCntDel() const { return m_resultCntDel; }
    int ResultCntPrices() const { return m_resultCntPrices; }
    int ResultCntBalances() const { return m_resultCntBalances; }
    // What the last load changed or left out of the source, one line a kind of remark, for the
    // user: characters outside the database's code page replaced, texts cut to their columns,
    // prices that are no number (those rows are not loaded). Empty when the source loaded as is.
    QStringList ResultNotes() const { return m_resultNotes; }
    void ClearResults();

    // Empties every column setting (of the per-list ones, the current list's).
    void ClearFields();
    // Sets every column setting to its default name (per-list ones: of the current list).
    void InitFieldsToDefault();
    // The setting checks run first by every load.
    void CheckPriceFields() const;
    // What a load checks and writes of the source (LoadFromDataset's copy of it): that the unique
    // code column holds no repeats, then one row of TEMP_PRICES values per source row and price
    // list, in the order of the insert's parameters (a row without a price is left out).
    void CheckUniqueCodes(TDataSet* Copy) const;
    // Texts are fitted to the database: a character the code page 1251 lacks becomes "?", a name
    // longer than its column is cut; both, and prices that are no number, go to Notes. A code or
    // other short text longer than its column is refused.
    void ReadTempPriceRows(TDataSet* Copy, const std::function<void(const QVariantList& Values)>& Row,
                           IWaitWindow* Wait = nullptr, QStringList* Notes = nullptr) const;
    // A file read for a load must hold at least one row with a goods name (or code) and a price
    // above 0 in the columns the settings name; else the error says so and nothing is loaded (a
    // load of no row would empty the price list).
    void CheckSourceRows(TDataSet* SourceDataSet) const;

    // Key list of the existing rows of the loader's price lists (KeyFields: ";" or "," between
    // the names, none: ID), marked as used by CurrentKeysCheck; CurrentKeysDeleteNotUsed deletes
    // the unmarked rows in a transaction of its own and returns how many.
    int CurrentKeysInit(const QString& KeyFields = QString(), const QString& Where = QString());
    void CurrentKeysCheck(const QVariant& KeyValues);
    int CurrentKeysDeleteNotUsed();

    // The header whose columns equal the values, 0 when none or no pair is given.
    qint64 FindPrice(const QStringList& FieldNames, const QVariantList& FieldValues);

    // --- Sources (r7PriceLoaderSources.cpp) ---
    // The dataset import scripts fill; rebuilt by InitImportCDS from the current settings.
    TClientDataSet* ImportCDS() const { return m_importCDS; }
    void InitImportCDS();
    bool LoadFromTXT(const QString& SourceFileName, const QString& Delimiter = QStringLiteral("\t"),
                     bool FieldNames = true, const QString& MissStrings = QString(), ConversionTypes Conversion = ctNone,
                     bool NullF = false, int NullFNum = 1, bool NoCSVAlgoritm = false, int MissRows = 0,
                     const QString& MissRowsToString = QString());
    bool LoadFromStrings(const TStrings& SourceData, const QString& Delimiter = QStringLiteral("\t"),
                         bool FieldNames = true, const QString& MissStrings = QString(), ConversionTypes Conversion = ctNone,
                         bool NullF = false, int NullFNum = 1, bool NoCSVAlgoritm = false, int MissRows = 0,
                         const QString& MissRowsToString = QString());
    bool LoadFromXLS(const QString& SourceFileName, bool UseOle = false, bool UseFirstRowsAsFieldNames = true,
                     int Missrows = 0, bool UseOldMethodForOle = false, const QString& MissRowsToString = QString());
    // A client-dataset file, either of its forms.
    void LoadFromXML(const QString& SourceFileName);
    void LoadFromDialog();
    void LoadFromMapFile(const QString& Filename, const QString& MappingsFile);
    void LoadFromPriceSettings(const QString& SourceFileName = QString());
    void LoadFromScript(const QString& ScriptName = QString(), const QString& SourceFileName = QString());
    QString QuerySourceFileName();
    // The captions of the mapping dialog: "name=caption" lines in their order.
    static QStringList MappingCaptions();
    // Takes the settings from a mapping (target name -> source column) as the mapping dialog or
    // a preset gives it; errors for a missing goods name or price.
    void ApplyMapping(const QStringList& TargetNames, const QStringList& SourceColumns);
    // The mapping of a preset's "caption=source column" lines: the target names of the captions
    // it has, in the mapping dialog's order, and their source columns.
    static void ReadPresetMapping(const TStrings& PresetFields, QStringList& TargetNames, QStringList& SourceColumns);

private:
    struct TList
    {
        qint64 Id = 0;
        QString Price, PriceRTL, Quantity, QuantityNMR, QuantityDNMR;
    };
    TList& list();
    const TList& list() const;
    void setResults(const QVariantList& row);
    // The steps of LoadFromDataset: the price lists exist and share one supplier; their headers
    // locked (the ids, sorted, each once); the source's rows into TEMP_PRICES (the remarks on
    // them); the server's merge; the headers' update times; the old row versions swept.
    void checkPriceLists(TFbDatabase* DB) const;
    std::vector<qint64> lockHeaders(TFbTransaction& Tr) const;
    QStringList writeTempPrices(TFbTransaction& Tr, TDataSet* Copy, IWaitWindow* Wait) const;
    void mergeTempPrices(TFbTransaction& Tr, const std::vector<qint64>& IDs, IWaitWindow* Wait);
    void stampHeaders(TFbTransaction& Tr, const std::vector<qint64>& IDs) const;
    void sweepLoadedRows(TFbDatabase* DB) const;
    std::unique_ptr<IWaitWindow> openWait(const QString& AdvancedText = QString()) const;
    // A desktop warning with Done and the remarks of the last load.
    void showResultNotes(const QString& Done) const;

    std::vector<TList> m_lists;
    int m_current = 0;
    TClientDataSet* m_keys = nullptr;
    QStringList m_keyFields;
    TClientDataSet* m_importCDS = nullptr;
    QString m_resultString;
    QStringList m_resultNotes;
    int m_resultCnt = 0, m_resultCntAdd = 0, m_resultCntDel = 0, m_resultCntPrices = 0, m_resultCntBalances = 0;
};

#endif // PRICES_R7PRICELOADERUNIT_H
