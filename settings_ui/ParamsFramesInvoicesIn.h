// Settings pages of incoming invoices: returns, VAT for sale, unshipped generated invoices, the
// "order" mark of goods and the automation templates; the import of suppliers' invoices.
#ifndef SETTINGS_UI_PARAMSFRAMESINVOICESIN_H
#define SETTINGS_UI_PARAMSFRAMESINVOICESIN_H

#include "settings_ui/ParamsPage.h"

class TkmComboEdit;

// "Документы: Накладные: Приходные накладные"
class TParamsFrameDocsInvoicesIn : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesIn(QWidget* Parent = nullptr);
};

// "Документы: Накладные: Приходные накладные: Импорт накладных"
class TParamsFrameDocsInvoicesInImport : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesInImport(QWidget* Parent = nullptr);

    TkmComboEdit* EditInfoPreqInDocReason = nullptr;
    TkmComboEdit* EditAutoGenInDocReason = nullptr;

private:
    // A pick-list edit of the document-bases book bound to a shared text: the stored text is the
    // basis id, or else its code.
    TkmComboEdit* AddDocReason(const QString& Caption);
};

#endif // SETTINGS_UI_PARAMSFRAMESINVOICESIN_H
