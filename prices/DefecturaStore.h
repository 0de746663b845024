// The defectura of the multi-price window: the client dataset CDSExtDefect kept in
// "PREQ/PREQ.CDS" of the local data folder (older files upgraded with the fields they lack), the
// checks made when a row is posted, the exclusion list of the auto-order ("PREQ/NOAUTOPREQ.CDS"),
// the client filter, and the ways of filling and matching it (DefecturaImport.cpp): the family's
// files, registration against own books, the similar-names analysis and the group filter.
// No widgets: the window shows what these report.
#ifndef PRICES_DEFECTURASTORE_H
#define PRICES_DEFECTURASTORE_H

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class IProgress;
class TClientDataSet;
class TR7Register;

class TExtDefectura : public QObject
{
    Q_OBJECT
public:
    explicit TExtDefectura(QObject* Parent = nullptr);
    ~TExtDefectura() override;

    static QString GetExtDefectFileName();
    static QString GetNoAutoPreqFileName();
    static QString GetOstrelPreqFolderName();

    TClientDataSet* CDSExtDefect() const { return FCDS; }
    TClientDataSet* CdsNoAutoPreq() const { return FNoAutoPreq; }
    bool Active() const;

    // ---- Opening: the file (created empty when missing), upgraded; the totals; the first row.
    void Open();
    // Writes the defectura to its file and closes it.
    void Close();
    struct TTotals
    {
        double Preq = 0, SummaNeed = 0, WithoutPreq = 0, SummaWithoutPreq = 0, SummaPreq = 0;
    };
    TTotals Totals() const { return FTotals; }

    // ---- Row checks (the dataset's BeforePost) and the state of an import.
    bool FCheckNormFieldsExtDefect = false;
    bool FUseExternalCodes = false;
    TR7Register* FAutoRegExtDefect = nullptr;

    // ---- Exclusion list
    void CheckActiveNoAutoPreq();
    // The current row's goods on or off the list; false with Warning set when the row has no goods.
    bool ToggleNoAutoPreq(QString* Warning);

    // ---- Client filter: the parts switched on, joined (empty: no filter); Notices gets the notices.
    static QString ExtDefectFilterText(bool NoAutoPreqFilter, bool GroupFilter, QStringList* Notices = nullptr);
    void ApplyExtDefectFilter(bool NoAutoPreqFilter, bool GroupFilter, QStringList* Notices = nullptr);

    // ---- Imports (DefecturaImport.cpp). The family file, a ".cds" alone or in a ".zip": the
    // defectura's rows replaced by the file's rows with kol not 0. Throws with the message to show;
    // a file missing, of another kind or unreadable leaves the defectura as it was.
    void ImportDefecturaFromOstrelFile(const QString& FileName, IProgress* Progress = nullptr);
    // The newest "*.zip" of the family folder, empty when none.
    static QString NewestOstrelFile(const QString& Folder);
    // After an accepted import: the file and the files of the folder not newer than it are
    // deleted; files that arrived meanwhile stay.
    static void RemoveImportedOstrelFiles(const QString& ImportedFile);

    // ---- Registration from the current row to the last. Kind: 0 goods, 1 producers, 2 pairs.
    // Register answers one name (a TR7Register's Registration normally); Stop is polled after
    // every row. Returns {rows that took part, rows that got a code}.
    QPair<int, int> RegisterRows(int Kind, TR7Register& Register, const std::function<bool()>& Stop = {});
    // Unregistered price rows whose normalised name starts with a row's first-word stem, from the
    // current row to the last, matched by Register (goods; with Pair also producer and country);
    // a found code makes the price row's trigger match it again. Returns the price rows matched.
    int RegisterSimilarPriceRows(bool Pair, TR7Register& Register, const std::function<bool()>& Stop = {});
    // The similar-names counts into not_reg_count over all rows; the total.
    int AnalyzeSimilarNames(const std::function<bool()>& Stop = {});
    // Goods-group filter: the condition over goods groups (ids of the chooser, "g.ID", "g.CODE").
    static QString GoodsOfGroupsSQL(const QString& Condition);
    // Marks filter_group 1 on rows whose goods is in Goods, 0 elsewhere.
    void MarkFilterGroup(const QSet<qint64>& Goods);
    // preq, checked_dt and dialog_tag emptied in every row.
    void ClearPreqField();

signals:
    void opened();

private:
    void DefineFields();
    void UpgradeFile();
    void CalcTotals();
    void BeforePost();

    TClientDataSet* FCDS = nullptr;
    TClientDataSet* FNoAutoPreq = nullptr;
    TTotals FTotals;
};

#endif // PRICES_DEFECTURASTORE_H
