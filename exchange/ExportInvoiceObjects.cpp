/*
 * Puts a plain property-style interface over an export window that need not be visible. Each
 * wrapper owns one window, and its getters and setters read and write the window's controls
 * directly, so no second copy of a setting exists and edits made on screen are what a getter
 * returns next. The two concrete wrappers differ in the window they build and in the one extra
 * option they expose.
 */
#include "exchange/ExportInvoiceObjects.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

// Takes over the window. The other methods use the pointer without checking it, so Form must not
// be null.
TExportInvoiceObject::TExportInvoiceObject(std::unique_ptr<TExportNaklForm> Form) : FExportForm(std::move(Form)) {}

TExportInvoiceObject::~TExportInvoiceObject() = default;

void TExportInvoiceObject::Show()
{
    FExportForm->show();
}

// Handles the events already queued before exec starts the dialog's own loop; the call returns the
// dialog result once the window closes.
int TExportInvoiceObject::ShowModal()
{
    QCoreApplication::processEvents();
    return FExportForm->exec();
}

bool TExportInvoiceObject::UseZip() const { return FExportForm->CheckUseZip->isChecked(); }
void TExportInvoiceObject::SetUseZip(bool v) { FExportForm->CheckUseZip->setChecked(v); }
bool TExportInvoiceObject::AddHeader() const { return FExportForm->CheckAddHeader->isChecked(); }
void TExportInvoiceObject::SetAddHeader(bool v) { FExportForm->CheckAddHeader->setChecked(v); }
QString TExportInvoiceObject::OutputToDirectory() const { return FExportForm->EditDir->text(); }
void TExportInvoiceObject::SetOutputToDirectory(const QString& v) { FExportForm->EditDir->setText(v); }
QString TExportInvoiceObject::OutputMailAddress() const { return FExportForm->EditAddress->text(); }
void TExportInvoiceObject::SetOutputMailAddress(const QString& v) { FExportForm->EditAddress->setText(v); }
QString TExportInvoiceObject::OutputMailTheme() const { return FExportForm->EditTheme->text(); }
void TExportInvoiceObject::SetOutputMailTheme(const QString& v) { FExportForm->EditTheme->setText(v); }
QString TExportInvoiceObject::OutputMailBody() const { return FExportForm->EditBody->toPlainText(); }
void TExportInvoiceObject::SetOutputMailBody(const QString& v) { FExportForm->EditBody->setPlainText(v); }
int TExportInvoiceObject::OutputFileLanguage() const { return FExportForm->EditLD->currentIndex(); }
void TExportInvoiceObject::SetOutputFileLanguage(int v) { FExportForm->EditLD->setCurrentIndex(v); }
QString TExportInvoiceObject::OutputFileLanguageName() const { return FExportForm->EditLD->currentText(); }

// The match is a case-sensitive substring test and stops at the first hit, so an empty v selects
// item 0 of a filled list.
void TExportInvoiceObject::SetOutputFileLanguageName(const QString& v)
{
    QComboBox* ld = FExportForm->EditLD;
    for (int i = 0; i < ld->count(); ++i)
        if (ld->itemText(i).contains(v)) {
            ld->setCurrentIndex(i);
            return;
        }
    ld->setCurrentIndex(-1);
}

// The window gets no Qt parent, which leaves the base class's unique_ptr as its sole owner.
TExportInvoiceToOstrel::TExportInvoiceToOstrel(TDM& Dm)
    : TExportInvoiceObject(std::make_unique<TExportNaklToOstForm>(Dm))
{
}

int TExportInvoiceToOstrel::OutputFileType() const { return Form()->EditFileType->currentIndex(); }
void TExportInvoiceToOstrel::SetOutputFileType(int v) { Form()->EditFileType->setCurrentIndex(v); }

TExportInvoiceTo1C::TExportInvoiceTo1C(TDM& Dm) : TExportInvoiceObject(std::make_unique<TExportNaklTo1CForm>(Dm)) {}

bool TExportInvoiceTo1C::UseNumberAsFilename() const { return Form()->CheckUseNumberAsFilename->isChecked(); }
void TExportInvoiceTo1C::SetUseNumberAsFilename(bool v) { Form()->CheckUseNumberAsFilename->setChecked(v); }
