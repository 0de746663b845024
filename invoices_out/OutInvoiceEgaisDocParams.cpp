/*
 * Shows what is stored about an invoice's EGAIS record and opens its source data or its link.
 * TOutEgaisDocRecord reads the record, and SetID_INVOICE puts it into the form and enables the
 * buttons that have something to work on. The source data itself is fetched only on a click, while
 * both browser buttons pass through the same link check. TOutEgaisDocParamsView keeps one window
 * and either opens it on command or refreshes it when another invoice is loaded.
 */
#include "invoices_out/OutInvoiceEgaisDocParams.h"

#include "invoices_out/OutInvoiceEgais.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmFormSaver.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/NoticeHook.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryFile>
#include <QUrl>
#include <QVBoxLayout>

namespace outInvoiceEgaisDocParams {
namespace {

// The invoices' table and their EGAIS records' of the kind.
QString invoices(bool Incoming) { return Incoming ? QStringLiteral("in_invoices") : QStringLiteral("out_invoices"); }
// Derives the table name from the invoices' table: incoming gives in_invoices_egais, outgoing
// gives out_invoices_egais.
QString records(bool Incoming) { return invoices(Incoming) + QStringLiteral("_egais"); }

} // namespace
} // namespace outInvoiceEgaisDocParams

// A record shares its ID with the invoice, so one number serves both tables. ID stays 0 when there
// is no record, and the caller takes that as nothing to show.
TOutEgaisDocRecord TOutEgaisDocRecord::Read(TDM& Dm, qint64 Invoice, bool Incoming)
{
    using namespace outInvoiceEgaisDocParams;
    TOutEgaisDocRecord r;
    r.ID = Invoice != 0 ? Dm.QueryValue(QStringLiteral("select id from ") + records(Incoming) + QStringLiteral(" where id = :id"),
                                        {Invoice})
                              .toLongLong()
                        : 0;
    if (r.ID == 0)
        return r;
    // The names come from subselects rather than joins, so an invoice with no matching basis,
    // organisation or storage still returns its row.
    const auto h = Dm.ReadQuery(
        QStringLiteral("select a.id,a.number_doc,a.date_doc,a.id_doc_reasons,(select name from doc_reasons where id = "
                       "a.id_doc_reasons) as name_doc_reasons,summary_price,(select name from orgs where id = a.id_orgs) as "
                       "name_orgs,(select name from orgs where id = a.id_storage) as name_storage from ")
            + invoices(Incoming) + QStringLiteral(" a  where a.id=:id"),
        QVariantList{r.ID});
    if (!h->Eof())
        r.InvoiceInfo = QStringLiteral("Накладная: № ") + h->FieldByName(QStringLiteral("number_doc"))->AsString()
                        + QStringLiteral(" от ") + h->FieldByName(QStringLiteral("date_doc"))->AsString()
                        + QStringLiteral(", основание: ") + h->FieldByName(QStringLiteral("id_doc_reasons"))->AsString()
                        + QStringLiteral(": ") + h->FieldByName(QStringLiteral("name_doc_reasons"))->AsString()
                        + QStringLiteral(", на сумму: ") + h->FieldByName(QStringLiteral("summary_price"))->AsString()
                        + QStringLiteral(", контрагент: ") + h->FieldByName(QStringLiteral("name_orgs"))->AsString()
                        + QStringLiteral(", склад: ") + h->FieldByName(QStringLiteral("name_storage"))->AsString();
    // Only a flag is read for packdata, which keeps a possibly large blob out of every refresh;
    // PackData fetches it when asked.
    const auto e = Dm.ReadQuery(QStringLiteral("select id,sign,url,iif(packdata is null,0,1) as has_packdata from ")
                                    + records(Incoming) + QStringLiteral(" where id = :id"),
                                QVariantList{r.ID});
    // If the record is gone since the first query, the invoice text is still returned, with sign
    // and URL empty.
    if (e->Eof())
        return r;
    r.Sign = e->FieldByName(QStringLiteral("sign"))->AsString();
    r.Url = e->FieldByName(QStringLiteral("url"))->AsString();
    r.HasPackData = e->FieldByName(QStringLiteral("has_packdata"))->AsInteger() == 1;
    return r;
}

// A missing record or a null blob both come back as an empty array, which the caller tests for.
QByteArray TOutEgaisDocRecord::PackData(TDM& Dm, qint64 ID, bool Incoming)
{
    return Dm.QueryValue(QStringLiteral("select packdata from ") + outInvoiceEgaisDocParams::records(Incoming)
                             + QStringLiteral(" where id = :id"),
                         {ID})
        .toByteArray();
}

TShowEgaisDocParamsForm::TShowEgaisDocParamsForm(TDM& Dm, QWidget* Owner, bool Incoming)
    : TForm(Owner), FDM(Dm), FIncoming(Incoming)
{
    setObjectName(QStringLiteral("ShowEgaisDocParamsForm"));
    setWindowTitle(Incoming ? QStringLiteral("Параметры ЕГАИС для приходного документа")
                            : QStringLiteral("Параметры ЕГАИС для расходного документа"));
    // Closing the window destroys it, so whoever keeps a pointer to it must notice that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    LabInvoiceInfo = new QLabel(this);
    LabInvoiceInfo->setObjectName(QStringLiteral("LabInvoiceInfo"));
    LabInvoiceInfo->setWordWrap(true);
    layout->addWidget(LabInvoiceInfo);
    auto* form = new QFormLayout;
    EditSIGN = new QLineEdit(this);
    EditSIGN->setObjectName(QStringLiteral("EditSIGN"));
    EditSIGN->setReadOnly(true);
    EditURL = new QLineEdit(this);
    EditURL->setObjectName(QStringLiteral("EditURL"));
    EditURL->setReadOnly(true);
    form->addRow(QStringLiteral("подпись"), EditSIGN);
    form->addRow(QStringLiteral("url-адрес"), EditURL);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    ButtonShowData = new QPushButton(QStringLiteral("Исходные данные"), this);
    ButtonShowData->setObjectName(QStringLiteral("ButtonShowData"));
    ButtonBrowser = new QPushButton(QStringLiteral("Открыть в браузере"), this);
    ButtonBrowser->setObjectName(QStringLiteral("ButtonBrowser"));
    ButtonBrowserInner = new QPushButton(QStringLiteral("Открыть во внутр. браузере"), this);
    ButtonBrowserInner->setObjectName(QStringLiteral("ButtonBrowserInner"));
    buttons->addWidget(ButtonShowData);
    buttons->addStretch(1);
    buttons->addWidget(ButtonBrowser);
    buttons->addWidget(ButtonBrowserInner);
    layout->addLayout(buttons);
    resize(560, 180);
    kmFormSaver1 = new TkmFormSaver(this);
    connect(ButtonShowData, &QPushButton::clicked, this, [this] { ButtonShowDataClick(); });
    connect(ButtonBrowser, &QPushButton::clicked, this, [this] { ButtonBrowserClick(); });
    connect(ButtonBrowserInner, &QPushButton::clicked, this, [this] { ButtonBrowserInnerClick(); });
    // Puts the new form into its empty state with all three buttons disabled; invoice 0 causes no
    // query.
    SetID_INVOICE(0);
}

// Switches the form to another invoice, and can be called again on an open form.
void TShowEgaisDocParamsForm::SetID_INVOICE(qint64 Value)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor on the early return below and also if the read throws.
    struct TRestore { ~TRestore() { QApplication::restoreOverrideCursor(); } } restore;
    const TOutEgaisDocRecord r = TOutEgaisDocRecord::Read(FDM, Value, FIncoming);
    // This is the ID found in the EGAIS table, not the one passed in: an invoice without a record
    // leaves 0 here.
    FID_INVOICE = r.ID;
    // Everything is cleared before the early return, so data of the previous invoice cannot stay
    // on screen or remain clickable.
    LabInvoiceInfo->clear();
    EditSIGN->clear();
    EditURL->clear();
    ButtonShowData->setEnabled(false);
    ButtonBrowser->setEnabled(false);
    ButtonBrowserInner->setEnabled(false);
    if (FID_INVOICE == 0)
        return;
    LabInvoiceInfo->setText(r.InvoiceInfo);
    EditSIGN->setText(r.Sign);
    EditURL->setText(r.Url);
    ButtonShowData->setEnabled(r.HasPackData);
    // Any text enables the button; whether it is a web link is checked at the click, where the
    // user can be told why it is refused.
    ButtonBrowser->setEnabled(!EditURL->text().isEmpty());
    // The embedded browser's window is registered by the registers' unit.
    ButtonBrowserInner->setEnabled(!EditURL->text().isEmpty() && FindFormClass(QStringLiteral("TMyWebBrowserForm")));
}

void TShowEgaisDocParamsForm::ButtonShowDataClick()
{
    const QByteArray data = TOutEgaisDocRecord::PackData(FDM, FID_INVOICE, FIncoming);
    // The button is enabled for any blob that is not null, so one with zero bytes still gets this
    // far and ends in the warning.
    if (data.isEmpty()) {
        Warning(QStringLiteral("Исходных данных нет"));
        return;
    }
    // Qt replaces the XXXXXX with a unique part, and the .zip ending lets the system choose a
    // program for the file.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tmp_pack_XXXXXX.zip"));
    // The other program reads the file after this method has returned, so it must outlive the
    // QTemporaryFile object. It is therefore left in the temp folder.
    file.setAutoRemove(false);
    // A partial write counts as a failure, so a truncated archive is never opened.
    if (!file.open() || file.write(data) != data.size())
        throw Exception(QStringLiteral("Не удалось создать файл ") + file.fileName());
    // Closing flushes the data to disk before another program reads it.
    file.close();
    OpenWithSystem(QUrl::fromLocalFile(file.fileName()));
}

// Returns the trimmed link, or an empty string after telling the user why it cannot be opened.
// Callers only need to test for empty and must not show a second message.
QString TShowEgaisDocParamsForm::WebLink()
{
    const QString link = EditURL->text().trimmed();
    if (link.isEmpty()) {
        Warning(QStringLiteral("Ссылка пуста"));
        return {};
    }
    // What EGAIS stored is outside input: only a web link is opened.
    if (!IsEgaisWebLink(link)) {
        Warning(QStringLiteral("Ссылка не является адресом http(s): ") + link);
        return {};
    }
    return link;
}

void TShowEgaisDocParamsForm::ButtonBrowserClick()
{
    const QString link = WebLink();
    // Parsed in the same strict mode as in the check, so the URL opened is the one that was
    // accepted.
    if (!link.isEmpty())
        OpenWithSystem(QUrl(link, QUrl::StrictMode));
}

void TShowEgaisDocParamsForm::ButtonBrowserInnerClick()
{
    const QString link = WebLink();
    if (link.isEmpty())
        return;
    TForm* browser = CreateRegisteredForm(QStringLiteral("TMyWebBrowserForm"));
    if (!browser)
        return;
    browser->show();
    // The browser is known here only by its registered name, so Navigate is called through Qt's
    // meta-object system. It must stay a slot or invokable method taking one QString, because a
    // mismatch shows up only at run time.
    QMetaObject::invokeMethod(browser, "Navigate", Q_ARG(QString, link));
}

void TShowEgaisDocParamsForm::OpenWithSystem(const QUrl& Url)
{
    QDesktopServices::openUrl(Url);
}

void TShowEgaisDocParamsForm::Warning(const QString& Text)
{
    CreateHintW(Text);
}

// With Create false this is a silent refresh: no window is made and no notice appears. With Create
// true the user is told why nothing can be shown.
TShowEgaisDocParamsForm* TOutEgaisDocParamsView::ShowEgaisDocParams(TDM& Dm, QWidget* Owner, bool RowsOpen, qint64 InvoiceID,
                                                                     bool Create)
{
    if (!Create && !FWindow)
        return nullptr;
    // Without open rows, or with ID 0 below, an existing window is returned as it is and keeps
    // showing its previous invoice.
    if (!RowsOpen) {
        if (Create)
            Notice(nkWarning, QStringLiteral("Накладная не открыта"));
        return FWindow.data();
    }
    if (InvoiceID == 0) {
        if (Create)
            Notice(nkWarning, QStringLiteral("Функция возможна только для сохраненных накладных"));
        return FWindow.data();
    }
    // The window is made on first need and reused afterwards, so a later invoice replaces the
    // contents instead of opening a second window.
    if (!FWindow)
        FWindow = new TShowEgaisDocParamsForm(Dm, Owner);
    FWindow->SetID_INVOICE(InvoiceID);
    FWindow->show();
    return FWindow.data();
}
