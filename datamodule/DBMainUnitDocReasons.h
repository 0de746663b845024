// Document bases (table DOC_REASONS): what a basis is (return, transfer between own storages), its
// MDLP flags, the bases switched off by the shared setting DisabledPROsnov and those a source of
// finance excludes (its parameter "FilterFinanceOsn"); and the two date limits of the shared
// settings: how far back documents may be seen and edited. Administrators are never limited.
//
// A missing basis reads as type 0, flags false and an empty code.
#ifndef DATAMODULE_DBMAINUNITDOCREASONS_H
#define DATAMODULE_DBMAINUNITDOCREASONS_H

#include "dbkit/FbDatabase.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <functional>

class TCustomIniFile;
class TDMOrgs;

class TDMDocReasons
{
public:
    TDMDocReasons(TFbDatabase* DB, TDMOrgs& Orgs);
    void SetDatabase(TFbDatabase* DB) { FDB = DB; }
    // The connection of the calling thread: the source's when one is set, else DB.
    TFbDatabase* Database() const { return FDBSource ? FDBSource() : FDB.data(); }
    void SetDatabaseSource(std::function<TFbDatabase*()> Source) { FDBSource = std::move(Source); }
    // The shared settings (their cache); without one no limit and no basis is switched off.
    void SetSettingsIni(TCustomIniFile* Ini) { FIni = Ini; }
    // Today's date for the date limits (the clock when none is set).
    void SetToday(std::function<QDate()> Today) { FToday = std::move(Today); }

    qint64 GetIDDocReasons(const QString& CODE);
    // The basis code.
    QString GetOsnov(qint64 ID_DOC_REASONS);
    // invoice_type: 1 a transfer between own storages, 2 a return.
    int GetDocReasonType(qint64 ID);
    bool IsReturn(qint64 ID_DOC_REASON);
    bool IsTransfer(qint64 ID_DOC_REASON);
    bool IsReturnOrTransfer(qint64 ID_DOC_REASON);
    bool IsTransferOrReturn(qint64 ID_DOC_REASON) { return IsReturnOrTransfer(ID_DOC_REASON); }
    // Outgoing documents of the basis (by code: its first row) are not reported to MDLP; the Mix
    // forms for the mixed-box variant.
    bool MDLPDocReasonOutIsDisabled(const QString& CODE_DOC_REASON);
    bool MDLPDocReasonOutIsDisabled(qint64 ID_DOC_REASON);
    bool MDLPDocReasonOutMixIsDisabled(const QString& CODE_DOC_REASON);
    bool MDLPDocReasonOutMixIsDisabled(qint64 ID_DOC_REASON);

    // The code (exactly, letter case included) is one of the trimmed parts of DisabledPROsnov,
    // which separates codes by ";" or ",".
    bool DocReasonIsDisabled(const QString& CODE);
    // The parts of DisabledPROsnov as they stand, each in single quotes (inner quotes doubled),
    // joined by ",": ready for an SQL "in (...)".
    QString GetDocReasonDisabledCodes();
    // The ids of the switched-off codes (the trimmed parts) joined by ",", in the setting's order.
    QString GetDocReasonDisabledIDS();
    // The basis code is one of the parts (untrimmed) of the finance organisation's
    // "FilterFinanceOsn"; false for finance 0.
    bool FinanceIsDisabledForDocReason(qint64 ID_Finance, const QString& CodeDocREason);

    // Documents of the date may be seen: not before MinDateSeeDoc nor before today minus
    // MinDAysSeeDoc plus one.
    bool CheckMinDateSeeDoc(const QDateTime& CurrentDate);
    // The date, or the first date that may be seen when it may not.
    QDateTime CorrectMinDateSeeDoc(const QDateTime& CurrentDate);
    // Documents of the date may be edited (MinDateDocsEdit, MinDaysDocsEdit likewise); when not
    // and pShowWarning, a warning notice says so.
    bool CheckMinDateDocsEdit(const QDateTime& CurrentDate, bool pShowWarning);

private:
    QVariant ReasonValue(const QString& SQL, const QString& Name, const QVariant& Value);
    QString DisabledSetting();
    QDate Today() const;

    QPointer<TFbDatabase> FDB;
    std::function<TFbDatabase*()> FDBSource;
    TDMOrgs& FOrgs;
    TCustomIniFile* FIni = nullptr;
    std::function<QDate()> FToday;
};

#endif // DATAMODULE_DBMAINUNITDOCREASONS_H
