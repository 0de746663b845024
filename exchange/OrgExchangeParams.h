// Per-organisation exchange rules (additional values of the organisation), their three dialogs,
// the automatic export of outgoing invoices by those rules, the export of one outgoing invoice
// through a user script. The organisation's import method is TDMOrgs::GetImportInvoicesMethod.
#ifndef EXCHANGE_ORGEXCHANGEPARAMS_H
#define EXCHANGE_ORGEXCHANGEPARAMS_H

#include <QDialog>
#include <QList>
#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QWidget;
class TDataSet;
class TDM;

// The three dialogs, shown modally (ShowModal, so tests answer them); true when OK stored the
// values. The organisations list reaches them by the names "EditOrgExportInvoicesParams",
// "EditOrgImportInvoicesParams" and "EditOrgExportRefusalParams" (RegisterOrgParamsEditor).
// Edits the fourteen ExportInvoices values.
bool EditExportInvoicesParams(TDM& Dm, qint64 ID_ORG, QWidget* Parent = nullptr);
// Edits the five ImportInvoices values.
bool EditImportInvoicesParams(TDM& Dm, qint64 ID_ORG, QWidget* Parent = nullptr);
// Edits the two ExportRefusal values.
bool EditExportRefusalParams(TDM& Dm, qint64 ID_ORG, QWidget* Parent = nullptr);

// Entry points of the outgoing-invoice window and the outgoing-invoice register.
// Exports each invoice by its consignee's or recipient's rules (ExportInvoicesVariant 1, 2, 3),
// behind the wait window "Экспорт накладных"; never raises: the log, lines joined by "\r", empty
// when every invoice went.
QString AutoExportOutInvoices(TDM& Dm, const QList<qint64>& IDs);
// Runs the script file on one outgoing invoice (ScriptName is not used); never raises: the log,
// empty on success. Dataset: the invoice's rows, or nullptr to read them here. NeedReopen: the
// script's VarNeedReopen, true when the caller must reopen the invoice.
QString ExportOutInvoicesScript(TDM& Dm, const QString& ScriptFile, const QString& ScriptName, TDataSet* Dataset,
                                qint64 ID_invoice, bool& NeedReopen);

class TFormParamsExportInvoices : public QDialog
{
    Q_OBJECT
public:
    TFormParamsExportInvoices(TDM& Dm, qint64 ID_ORG, QWidget* Parent = nullptr);
    void LoadValues();
    void StoreValues();
    // Enables the controls that the variant (list index) uses.
    void VariantChanged(int Index);
    // The script's "…" button: picks a file (filter ScriptFiles *.pas, all files) into EditScript.
    void EditScriptButtonClick();

    QComboBox* EditVariant = nullptr;
    QLineEdit* EditScript = nullptr;
    QAction* BtnScript = nullptr;
    QLineEdit* EditDir = nullptr;
    QRadioButton* CheckInDir = nullptr;
    QRadioButton* CheckInMail = nullptr;
    QRadioButton* CheckInMailProcessor = nullptr;
    QLineEdit* EditAddress = nullptr;
    QLineEdit* EditTheme = nullptr;
    QPlainTextEdit* EditBody = nullptr;
    QComboBox* EditFileType = nullptr;
    QComboBox* EditLD = nullptr;
    QCheckBox* CheckUseZip = nullptr;
    QCheckBox* CheckUseNumberAsFilename = nullptr;
    QCheckBox* CheckAddHeader = nullptr;

private:
    TDM& FDM;
    qint64 FOrg;
    QList<QWidget*> FScriptLabels, FMailLabels, FFileTypeLabels, FLDLabels;
};

class TFormParamsImportInvoices : public QDialog
{
    Q_OBJECT
public:
    TFormParamsImportInvoices(TDM& Dm, qint64 ID_ORG, QWidget* Parent = nullptr);
    void StoreValues();

    QComboBox* EditVariant = nullptr;
    QLineEdit* EditScript = nullptr;
    QCheckBox* CheckOstrelOstrel = nullptr;
    QCheckBox* CheckAutoImport = nullptr;
    QLineEdit* EditFilePattern = nullptr;

private:
    TDM& FDM;
    qint64 FOrg;
};

class TFormParamsExportRefusal : public QDialog
{
    Q_OBJECT
public:
    TFormParamsExportRefusal(TDM& Dm, qint64 ID_ORG, QWidget* Parent = nullptr);
    void StoreValues();

    QLineEdit* EditScript = nullptr;
    QLineEdit* EditEMail = nullptr;

private:
    TDM& FDM;
    qint64 FOrg;
};

#endif // EXCHANGE_ORGEXCHANGEPARAMS_H
