// Organisations (table ORGS): named parameters of an organisation (a column of ORGS or a free-form
// row of ORGS_ADV), settings a branch inherits from its parent organisation, the VAT mode, INN
// look-ups, the codes under which partners know the own organisations (ORGS_CODES), and the
// chooser of an organisation, which the reference books give (IDMOrgChooser).
//
// Missing rows answer the defaults (0, an empty text, false, the shared setting); only
// GetOrgParamValue and the look-up by partner raise for a missing argument.
#ifndef DATAMODULE_DBMAINUNITORGS_H
#define DATAMODULE_DBMAINUNITORGS_H

#include "dbkit/FbDatabase.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

class TCustomIniFile;

// The kind of organisation a chooser offers.
enum class TOrgType {
    atNone, atAllAgents, atStorage, atInOrg, atOutOrg, atAgent, atFinance, atCashClient, atChL, atParentOrg
};

// What the chooser of SelectOrg is asked to show.
struct TOrgChooserRequest
{
    TOrgType OrgType = TOrgType::atNone;
    QString DefaultFilter; // the element's default select filter ("FilterIsStorage" ...), empty for none
    QString Caption;       // the dialog's caption, empty for its own
    QString SearchText;    // filter line 1
    QString INN;           // filter line 6
    qint64 CurrentID = 0;  // the element's id
};

// The organisations list of the reference books as a select dialog. The upper layers register
// one (TRegistration<IDMOrgChooser>); without one nothing is chosen.
class IDMOrgChooser
{
public:
    virtual ~IDMOrgChooser() = default;
    // Shows the dialog; true when a choice was confirmed, the id in ResultOrg.
    virtual bool ChooseOrg(const TOrgChooserRequest& Request, qint64& ResultOrg) = 0;
};

class TDMOrgs
{
public:
    explicit TDMOrgs(TFbDatabase* DB);
    void SetDatabase(TFbDatabase* DB) { FDB = DB; }
    // The connection of the calling thread: the source's when one is set, else DB.
    TFbDatabase* Database() const { return FDBSource ? FDBSource() : FDB.data(); }
    void SetDatabaseSource(std::function<TFbDatabase*()> Source) { FDBSource = std::move(Source); }
    // The shared settings (their cache); without one the defaults hold.
    void SetSettingsIni(TCustomIniFile* Ini) { FIni = Ini; }

    // A column of ORGS (any letter case; NULL as Null) or else the ORGS_ADV value, Null when it
    // is empty. Raises for an empty name, id 0 or a missing organisation.
    QVariant GetOrgParamValue(qint64 ID, const QString& ParamName);
    // The value stored under the name (upper-cased), the default when there is none or it is empty.
    QString GetOrgAdvVal(qint64 ID_ORG, const QString& ParamName, const QString& DefaultVAlue);
    // Stores the value, or deletes the row for an empty one.
    void SetOrgAdvVal(qint64 ID_ORG, const QString& ParamName, const QString& ParamValue);
    // How the organisation's invoices are imported: its "ImportInvoicesScript", else its
    // "ImportInvoicesVariant", else "CHECK_IMPORT_FROM_OSTREL_TAG" when "ImportInvoicesOstrelOstrel"
    // is on; empty when none is set.
    QString GetImportInvoicesMethod(qint64 ID_ORG);

    // The first mark-up type: the organisation's above 0, else its parent's above 0, else the
    // shared setting FirstNacenType.
    qint16 GetFirstNacenTypeFromOrg(qint64 ID_ORG);
    // The first-price percent formula of vital drugs: any value the organisation has (0 too), else
    // its parent's, else the shared setting FirstPercentFormulaGNVLS.
    qint16 GetFirstPercentFormulaGNVLSFromOrg(qint64 ID_ORG);
    // main_nds_type 2 (without VAT) or 1 of the organisation, else of its parent; otherwise a
    // storage works without VAT when the shared setting NDSValueOut is 0.
    bool IsWithoutNDS(qint64 ID_ORG, bool IsStorage);

    // The INN, the parent's when the own one is empty; for id 0 that of the first main storage.
    QString GetOrgINN(qint64 ID);
    // The first organisation with the INN: its parent's id when it has one, else its own, and its
    // own name.
    bool GetOrgByINN(const QString& INN, qint64& ID, QString& NAME);
    bool GetProducerByINN(const QString& INN, qint64& ID, QString& NAME);

    // The partner's code of the own organisation (0: codes of no own organisation), its default
    // code first.
    QString GetExternalORGCode(qint64 ID_orgs_Internal, qint64 id_orgs_external);
    // The own organisation of a partner's code: CODE, else CODE1, matched against the stored
    // patterns (LIKE, upper-cased, trimmed); 0 when none. Raises for partner 0.
    qint64 GetIDInternalFromExternalORGCode(qint64 id_orgs_external, const QString& CODE, const QString& CODE1);
    // The same among the codes valid for every partner, limited to the organisations of the INN
    // (and KPP) and their branches when the INN is given.
    qint64 GetIDInternalFromExternalORGCode(const QString& INN_INTERNAL, const QString& KPP_INTERNAL,
                                            const QString& CODE, const QString& CODE1);

    // The storages registered in MDLP that are the parent of some organisation, by id.
    QList<qint64> MDLPGetMainOrgs();
    // Whether this database is the main one of the network (stid = stid_main).
    bool IsMainDB();

    // Lets the user choose an organisation through the registered chooser; 0 when nothing was
    // chosen.
    qint64 SelectOrg(TOrgType pOrgType, const QString& pCurrName, qint64 pCurrentID, const QString& pCurrentINN,
                     const QString& pCaption);
    bool SelectOrg(TOrgType pOrgType, const QString& pCurrName, qint64 pCurrentID, const QString& pCurrentINN,
                   const QString& pCaption, qint64& ResultOrg);
    // What SelectOrg asks of the chooser.
    static TOrgChooserRequest OrgChooserRequest(TOrgType pOrgType, const QString& pCurrName, qint64 pCurrentID,
                                                const QString& pCurrentINN, const QString& pCaption);

private:
    QPointer<TFbDatabase> FDB;
    std::function<TFbDatabase*()> FDBSource;
    TCustomIniFile* FIni = nullptr;
};

#endif // DATAMODULE_DBMAINUNITORGS_H
