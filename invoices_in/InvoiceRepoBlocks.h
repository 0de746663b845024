// The report variables both invoice windows give their print forms for one organisation picker
// (its id, names, codes, country, city, address and its default bank account) and for the
// additional header fields.
#ifndef INVOICES_IN_INVOICEREPOBLOCKS_H
#define INVOICES_IN_INVOICEREPOBLOCKS_H

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class TkmRefElement;
class TFbDatabase;
class QWidget;

using TRepoVars = QList<QPair<QString, QVariant>>;

// The picker's id, 0 when none.
qint64 RepoElementID(const TkmRefElement* Element);
QString RepoElementText(const TkmRefElement* Element, const char* Field);

// The block of one role with Suffix ("_ORG", "_STORAGE", "_ORG2"); AccountName names the account
// number's variable (the windows' templates differ there).
void AddRepoOrgBlock(TRepoVars& Vars, const TkmRefElement* Element, const QString& Suffix, const QString& AccountName,
                     TFbDatabase* DB);

// "VARAdvInfo_" + id of every additional header field of the window's ControlBar.
void AddRepoAdvInfo(TRepoVars& Vars, QWidget* ControlBar);

#endif // INVOICES_IN_INVOICEREPOBLOCKS_H
