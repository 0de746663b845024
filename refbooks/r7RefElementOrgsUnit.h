// The organisations book (table ORGS) with the organisations' bank accounts as its detail table
// (orgs_accounts). The select lists every column of ORGS but the MDLP client secret, which stays
// out of lists and grids, and the names of the linked country, city, groups, head organisation
// and manager. The current account follows the organisation's default account.
//
// Also here: the conversions of the card's MDLP ids and the print packs bound to an organisation.
#ifndef REFBOOKS_R7REFELEMENTORGSUNIT_H
#define REFBOOKS_R7REFELEMENTORGSUNIT_H

#include "refbooks/kmRefElementUnit.h"

#include <QList>
#include <QString>
#include <QVariant>

// One print pack: a row of invoices_print_pack.
struct TOrgPrintPack
{
    qint64 ID = 0;
    QString Name;
};

class tr7RefElementOrgs : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tr7RefElementOrgs(QObject* Owner);

    QString TableName() override { return QStringLiteral("ORGS"); }
    QString TableNameDetail() override { return QStringLiteral("orgs_accounts"); }
    QString SQLText() override;
    QString SQLTextDetail() override;
    TRefEditFormClass GetEditFormClass() override;
    TRefEditFormClass GetEditFormClassDetail() override;
    TRefSelectFormClass GetSelectFormClass() override;
    // The card (TEditOrgsForm) and the account form (TEditOrg_ACCForm).
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
    void OnGetValuesDetail(QDialog* Form, bool IsInserting) override;
    void OnSetValuesDetail(QDialog* Form, bool IsInserting) override;
    // A changed id also makes the organisation's default account the current detail record.
    void SetID(const QString& Value) override;

    // Makes the account the organisation's default one, saves the organisation and lets the
    // owner show it again.
    void SetDefault_ACC(const QString& IDDetail);

    // The MDLP system id as stored: trimmed, Null when empty; otherwise it must be a UUID.
    static QVariant MDLPSysIDValue(const QString& Text);
    // The MDLP place-of-activity id as stored: trimmed, Null when empty, else its first 14
    // characters trimmed and padded on the left with "0" to 14; it must read as an integer.
    static QVariant MDLPStorageIDValue(const QString& Text);

    // The print packs of a document kind (0 incoming, 1 outgoing), by name.
    QList<TOrgPrintPack> PrintPacks(int InvoiceType);
    // The pack of the kind bound to the current organisation; 0 when none.
    qint64 GetPrintPack(int InvoiceType);
    // Binds the pack (0: none) of the kind to the current organisation when it differs from
    // OldPack, the old binding removed in the same transaction. True when it wrote.
    bool SetPrintPack(int InvoiceType, qint64 OldPack, qint64 NewPack);
    // Both kinds at once (incoming, then outgoing), in one transaction.
    void SetPrintPacks(qint64 OldIn, qint64 NewIn, qint64 OldOut, qint64 NewOut);

protected:
    void InitElement() override;
};

#endif // REFBOOKS_R7REFELEMENTORGSUNIT_H
