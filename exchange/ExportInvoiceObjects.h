// Wrapper objects over a hidden export window each, for invoice windows, the register, the
// automatic export and scripts.
#ifndef EXCHANGE_EXPORTINVOICEOBJECTS_H
#define EXCHANGE_EXPORTINVOICEOBJECTS_H

#include "exchange/ExportInvoiceForms.h"

#include <QObject>
#include <memory>

// Base of the two wrappers: it holds the window and forwards calls to it, keeping no settings of
// its own. Code that has only this type can drive either layout, since what belongs to a single
// layout sits in the subclasses.
class TExportInvoiceObject : public QObject
{
    Q_OBJECT
public:
    ~TExportInvoiceObject() override;

    // The wrapper keeps ownership: the pointer is valid while the wrapper lives and must not be
    // deleted by the caller.
    TExportNaklForm* Form() const { return FExportForm.get(); }

    void SetCurrentInvoice(qint64 pID, bool IsInputDoc) { FExportForm->SetCurrentInvoice(pID, IsInputDoc); }
    void DoExport() { FExportForm->DoExport(); }
    QString MakeFiles() { return FExportForm->MakeFiles(); }
    void SendMail(const QString& pattachfile) { FExportForm->SendMail(pattachfile); }
    void CheckEdits() { FExportForm->CheckEdits(); }
    void Show();
    int ShowModal();

    // This flag and RestoreCurrClientIni are plain members of the window, not controls, so
    // changing them shows nothing on screen.
    bool NeedConnect() const { return FExportForm->NeedConnect; }
    void SetNeedConnect(bool v) { FExportForm->NeedConnect = v; }
    bool UseZip() const;
    void SetUseZip(bool v);
    bool AddHeader() const;
    void SetAddHeader(bool v);
    bool RestoreCurrClientIni() const { return FExportForm->RestoreCurrClientIni; }
    void SetRestoreCurrClientIni(bool v) { FExportForm->RestoreCurrClientIni = v; }
    // Passes on the window's -1 when no destination is checked.
    int OutputVariant() const { return FExportForm->OutputVariant(); }
    void SetOutputVariant(int v) { FExportForm->SetOutputVariant(v); }
    QString OutputToDirectory() const;
    void SetOutputToDirectory(const QString& v);
    QString OutputMailAddress() const;
    void SetOutputMailAddress(const QString& v);
    QString OutputMailTheme() const;
    void SetOutputMailTheme(const QString& v);
    QString OutputMailBody() const;
    void SetOutputMailBody(const QString& v);
    int OutputFileLanguage() const;
    void SetOutputFileLanguage(int v);
    QString OutputFileLanguageName() const;
    // Selects the first language whose text holds the value; none (-1) when no item does.
    void SetOutputFileLanguageName(const QString& v);

protected:
    // Protected, so a wrapper is created through a subclass that chooses the window.
    explicit TExportInvoiceObject(std::unique_ptr<TExportNaklForm> Form);

private:
    std::unique_ptr<TExportNaklForm> FExportForm;
};

// Adds the file type, a list that only the family window has.
class TExportInvoiceToOstrel : public TExportInvoiceObject
{
    Q_OBJECT
public:
    explicit TExportInvoiceToOstrel(TDM& Dm);
    int OutputFileType() const;
    void SetOutputFileType(int v);
};

// Adds the choice to name the body file after the invoice number, a check box that only the
// accounting window has.
class TExportInvoiceTo1C : public TExportInvoiceObject
{
    Q_OBJECT
public:
    explicit TExportInvoiceTo1C(TDM& Dm);
    bool UseNumberAsFilename() const;
    void SetUseNumberAsFilename(bool v);
};

#endif // EXCHANGE_EXPORTINVOICEOBJECTS_H
