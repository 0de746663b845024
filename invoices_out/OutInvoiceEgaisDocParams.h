// "Параметры ЕГАИС для расходного документа": what EGAIS returned for an outgoing invoice (its
// signature and link) and the packed source data, opened with the system's handlers; the same for
// an incoming invoice (in_invoices_egais) in the window made for incoming documents.
#ifndef INVOICES_OUT_OUTINVOICEEGAISDOCPARAMS_H
#define INVOICES_OUT_OUTINVOICEEGAISDOCPARAMS_H

#include "invoices_in/InvoiceTalk.h"

#include "gui/Forms.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class TDM;
class TkmFormSaver;

// What EGAIS returned for an outgoing invoice, as stored in out_invoices_egais (an incoming one:
// in_invoices_egais); no widgets.
struct TOutEgaisDocRecord
{
    qint64 ID = 0;          // 0: no record of the invoice
    QString InvoiceInfo;    // "Накладная: № ... склад: ..."; empty when the invoice is gone
    QString Sign, Url;
    bool HasPackData = false;

    static TOutEgaisDocRecord Read(TDM& Dm, qint64 Invoice, bool Incoming = false);
    // The packed source data of the record.
    static QByteArray PackData(TDM& Dm, qint64 ID, bool Incoming = false);
};

class TShowEgaisDocParamsForm : public TForm
{
    Q_OBJECT
public:
    // Frees itself when closed; stays on top. Incoming: the window of incoming invoices.
    TShowEgaisDocParamsForm(TDM& Dm, QWidget* Owner = nullptr, bool Incoming = false);
    bool Incoming() const { return FIncoming; }

    qint64 ID_INVOICE() const { return FID_INVOICE; }
    // The invoice's EGAIS record (0 or none: everything emptied and the buttons disabled).
    void SetID_INVOICE(qint64 Value);
    int InvoiceType = 0;

    void ButtonShowDataClick();
    void ButtonBrowserClick();
    void ButtonBrowserInnerClick();

    QLabel* LabInvoiceInfo = nullptr;
    QLineEdit* EditSIGN = nullptr;
    QLineEdit* EditURL = nullptr;
    QPushButton* ButtonShowData = nullptr;
    QPushButton* ButtonBrowser = nullptr;
    QPushButton* ButtonBrowserInner = nullptr;
    TkmFormSaver* kmFormSaver1 = nullptr;

protected:
    // Opens a file or a link with the system's handler; the tests keep what would be opened.
    virtual void OpenWithSystem(const QUrl& Url);
    virtual void Warning(const QString& Text);

private:
    // The stored link when it is a web link; empty, with a warning, otherwise.
    QString WebLink();

    TDM& FDM;
    const bool FIncoming;
    qint64 FID_INVOICE = 0;
};

// "Чек в ЕГАИС" of the outgoing window (ShowEgaisDocParams): the one data window it owns, created
// on the command and following the invoice the window loads while it is open.
class TOutEgaisDocParamsView : public TInvoiceTalk
{
public:
    // Create: make the window when there is none (the command); false only refreshes an open one.
    // Returns the window, nullptr when there is none.
    TShowEgaisDocParamsForm* ShowEgaisDocParams(TDM& Dm, QWidget* Owner, bool RowsOpen, qint64 InvoiceID, bool Create);
    TShowEgaisDocParamsForm* Window() const { return FWindow.data(); }

private:
    QPointer<TShowEgaisDocParamsForm> FWindow;
};

#endif // INVOICES_OUT_OUTINVOICEEGAISDOCPARAMS_H
