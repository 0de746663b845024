/*
 * Exports outgoing invoices by settings kept per organisation, and provides the dialogs that edit
 * the export, import and refusal settings. The settings are named text values that pass through
 * OrgVal and SetOrgVal, so their names and text forms are the contract between the dialogs and the
 * export code. AutoExportOutInvoices chooses the organisation whose settings apply to an invoice,
 * then runs a built-in exporter prepared by FillExporter or hands over to ExportOutInvoicesScript.
 * Both report through a returned log, which is empty when there is nothing to tell. The dialogs
 * write their values after OK, through EditOrgParams.
 */
#include "exchange/OrgExchangeParams.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "core/WaitWindow.h"
#include "core/kmStringUtilsConv.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmBDE.h"
#include "exchange/ExchangeRegistration_p.h"
#include "exchange/ExportInvoiceObjects.h"
#include "exchange/FamilyPacket.h"
#include "grid/kmCopyTable2TableUnit.h"
#include "gui/Forms.h"
#include "refbooks/r7RefOrgsUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "scripting/FastScriptUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The name is taken as Latin-1, so setting names have to stay within that character set. Default
// is handed on for a setting without a value.
QString OrgVal(TDM& Dm, qint64 Org, const char* Name, const QString& Default = QString())
{
    return Dm.Orgs().GetOrgAdvVal(Org, QLatin1String(Name), Default);
}

void SetOrgVal(TDM& Dm, qint64 Org, const char* Name, const QString& Value)
{
    Dm.Orgs().SetOrgAdvVal(Org, QLatin1String(Name), Value);
}

// The export dialog stores Booleans as "-1" and "0".
QString ExportBool(bool v)
{
    return v ? QStringLiteral("-1") : QStringLiteral("0");
}

// The stored number is the position in the dialog's variant list minus one: -1 stands for no
// variant, 1 and 2 for the built-in exporters, 3 for a script. Text that is not a number also
// counts as -1, so a damaged value acts like an organisation without settings.
int VariantOf(TDM& Dm, qint64 Org)
{
    bool ok = false;
    const int v = OrgVal(Dm, Org, "ExportInvoicesVariant", QStringLiteral("-1")).trimmed().toInt(&ok);
    return ok ? v : -1;
}

// The buttons merely close the dialog with a result. Saving is left to EditOrgParams, which looks
// at that result. The box belongs to d.
QDialogButtonBox* OkCancel(QDialog* d)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return box;
}

// Copies the settings that both built-in exporters share. What only one of them knows, the file
// name rule or the file type, has to be set by the caller while it still holds the concrete type.
void FillExporter(TDM& Dm, qint64 Org, TExportInvoiceObject& E)
{
    E.SetRestoreCurrClientIni(false);
    // The target is stored as three separate flags, and the first one set wins: directory 0, mail
    // 1, mail processor 2. With none set the exporter gets -1.
    int out = -1;
    if (StrToBoolProtected(OrgVal(Dm, Org, "ExportInvoicesCheckInDir")))
        out = 0;
    else if (StrToBoolProtected(OrgVal(Dm, Org, "ExportInvoicesCheckInMail")))
        out = 1;
    else if (StrToBoolProtected(OrgVal(Dm, Org, "ExportInvoicesCheckInMailProcessor")))
        out = 2;
    E.SetOutputVariant(out);
    E.SetUseZip(StrToBoolProtected(OrgVal(Dm, Org, "ExportInvoicesUseZip")));
    E.SetOutputToDirectory(OrgVal(Dm, Org, "ExportInvoicesDir"));
    E.SetOutputMailAddress(OrgVal(Dm, Org, "ExportInvoicesAddress"));
    E.SetOutputMailTheme(OrgVal(Dm, Org, "ExportInvoicesTheme"));
    E.SetOutputMailBody(OrgVal(Dm, Org, "ExportInvoicesBody"));
    // This is a position in the dialog's language list, where 0 is the default entry, so "3" means
    // the third driver of GetLangDrivers. Empty or unreadable text becomes 0, which is the default
    // again.
    E.SetOutputFileLanguage(OrgVal(Dm, Org, "ExportInvoicesEditLD").trimmed().toInt());
    // The header is on until someone turns it off. LoadValues uses the same default; the two must
    // agree, or the dialog would show something other than what the export does.
    E.SetAddHeader(StrToBoolProtected(OrgVal(Dm, Org, "ExportInvoicesAddHeader", QStringLiteral("true"))));
}

} // namespace

// Exports the invoices one after another and returns what went wrong, one entry per problem,
// separated by carriage returns. There are two levels of error handling: a failing exporter costs
// just its own invoice, while an error outside it, such as a failed query, ends the run and keeps
// the log collected so far.
QString AutoExportOutInvoices(TDM& Dm, const QList<qint64>& IDs)
{
    QStringList log;
    if (IDs.isEmpty()) {
        log << QStringLiteral("Не указаны накладные, которые надо экспортировать");
        return log.join(QLatin1Char('\r'));
    }
    try {
        // There may be no wait window, so each use below checks the pointer.
        std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Экспорт накладных"));
        if (wait)
            wait->SetProgressBounds(0, int(IDs.size()));
        for (qint64 id : IDs) {
            // Counted before the work, so that invoices skipped with continue move the progress
            // too.
            if (wait)
                wait->IncProgress();
            std::unique_ptr<TClientDataSet> h =
                Dm.ReadQuery(QStringLiteral("select * from out_invoices where id = :id"), QVariantList{id});
            if (h->RecordCount() == 0) {
                log << QStringLiteral("Не найдена накладная под кодом ") + QString::number(id);
                continue;
            }
            h->First();
            const TField* consField = h->FindField(QStringLiteral("id_orgs_consignee"));
            // A null or absent consignee becomes 0, which the check below takes as "none".
            const qint64 consignee = consField && !consField->IsNull() ? consField->AsVariant().toLongLong() : 0;
            qint64 org = h->FindField(QStringLiteral("id_orgs"))->AsVariant().toLongLong();
            // The consignee's settings win, but only if it has a variant. With id_orgs 10 and
            // consignee 20, organisation 20 is used when its variant is 1; when it is -1, the
            // settings of 10 apply.
            if (consignee != 0 && VariantOf(Dm, consignee) != -1)
                org = consignee;
            const int variant = VariantOf(Dm, org);
            if (variant == -1) {
                // The name is fetched for the log alone, so the query runs just for organisations
                // without a variant.
                const QVariant name = Dm.QueryValue(QStringLiteral("select name from orgs where id = :id"), QVariantList{org});
                log << QStringLiteral("Не прописано вариантов для организации ") + QString::number(org)
                        + QStringLiteral(" (") + name.toString() + QLatin1Char(')');
                continue;
            }
            if (variant == 1 || variant == 2) {
                // This inner block keeps the loop going: the error is logged with the invoice ID
                // and the next invoice follows.
                try {
                    std::unique_ptr<TExportInvoiceObject> e;
                    if (variant == 1) {
                        // The setter for the file name rule is called on the concrete class.
                        // Afterwards the object moves into the base pointer, through which both
                        // kinds are treated alike. The other branch does the same with the file
                        // type.
                        auto ac = std::make_unique<TExportInvoiceTo1C>(Dm);
                        ac->SetUseNumberAsFilename(StrToBoolProtected(OrgVal(Dm, org, "ExportInvoicesUseNumberAsFilename")));
                        e = std::move(ac);
                    } else {
                        auto fam = std::make_unique<TExportInvoiceToOstrel>(Dm);
                        fam->SetOutputFileType(OrgVal(Dm, org, "ExportInvoicesFileType").trimmed().toInt());
                        e = std::move(fam);
                    }
                    // Settings first, then the invoice, then the export: DoExport takes no
                    // arguments and works from what the exporter has been given by then.
                    FillExporter(Dm, org, *e);
                    e->SetCurrentInvoice(id, false);
                    e->DoExport();
                } catch (...) {
                    log << QStringLiteral("Накладная ") + QString::number(id) + QStringLiteral(": ")
                            + CurrentExceptionMessage();
                }
            } else if (variant == 3) {
                // Needed for the call, but its answer is not used: no dataset is passed in, so
                // there is none to reopen.
                bool reopen = false;
                // The null dataset makes the function read the invoice rows itself. It turns
                // exceptions into log text, so no try block is needed around it.
                const QString l = ExportOutInvoicesScript(Dm, OrgVal(Dm, org, "ExportInvoicesScript"), QString(),
                                                          nullptr, id, reopen);
                // An empty text means success and would just add a blank entry.
                if (!l.isEmpty())
                    log << l;
            }
        }
    } catch (...) {
        log << QStringLiteral("Ошибка: ") + CurrentExceptionMessage();
    }
    return log.join(QLatin1Char('\r'));
}

// Runs a script file for one invoice: reads the invoice, publishes its data as script variables,
// compiles and executes. The result is the error text, empty on success. NeedReopen is written
// after the script has run; on an early return or an exception it keeps the caller's value, so it
// should be initialised before the call.
QString ExportOutInvoicesScript(TDM& Dm, const QString& ScriptFile, const QString& ScriptName, TDataSet* Dataset,
                                qint64 ID_invoice, bool& NeedReopen)
{
    QStringList log;
    try {
        std::unique_ptr<TClientDataSet> h = Dm.ReadQuery(QStringLiteral("select * from out_invoices where id = :id"),
                                                         QVariantList{ID_invoice});
        if (h->RecordCount() == 0) {
            log << QStringLiteral("Не найден расходный документ с ID =") + QString::number(ID_invoice);
            return log.join(QLatin1Char('\r'));
        }
        h->First();
        // An absent column and a null both come back as an invalid value, which later turns into 0
        // or empty text. An invoice without a consignee thus gives agent2 = 0.
        auto val = [&](const char* name) {
            const TField* f = h->FindField(QLatin1String(name));
            return f && !f->IsNull() ? f->AsVariant() : QVariant();
        };
        // Fetches one text by ID. A null ID is looked up as 0, and a query without a result gives
        // empty text, so the script variables get a string in each case.
        auto look = [&](const char* sql, const QVariant& id) {
            const QVariant v = Dm.QueryValue(QLatin1String(sql), QVariantList{id.toLongLong()});
            return v.isValid() && !v.isNull() ? v.toString() : QString();
        };
        TMyFastScript script;
        script.LoadFromFile(ScriptFile);
        const qint64 agent = val("id_orgs").toLongLong(), agent2 = val("id_orgs_consignee").toLongLong();
        const QVariant reason = val("id_doc_reasons"), storage = val("id_storage");
        // Declared outside the block below, because it owns the rows that Dataset then points to.
        // They must live until the script has finished.
        std::unique_ptr<TClientDataSet> rows;
        // A dataset given by the caller is used as it is and stays the caller's.
        if (!Dataset) {
            std::unique_ptr<TMyDBIniFile> ini = std::make_unique<TMyDBIniFile>(nullptr, *Dm.Ini());
            // The row order follows the program's setting: the flag is true when
            // GetExportInvoicesOrder() is 1.
            rows = ReadInvoiceRows(Dm, ID_invoice, false, ini->GetExportInvoicesOrder() == 1, true);
            Dataset = rows.get();
        }
        const QString S = QStringLiteral("string"), I = QStringLiteral("Int64"), B = QStringLiteral("Boolean"),
                      D = QStringLiteral("TDateTime");
        // The variable names from here on are the interface to the script files. Renaming one
        // breaks the scripts that use it, and one that is not set before compiling is unknown to
        // them.
        script.SetVariable(QStringLiteral("VariantName"), S, ScriptName);
        script.SetVariable(QStringLiteral("VariantFile"), S, ScriptFile);
        script.SetVariable(QStringLiteral("ExportEMAIL"), S, OrgVal(Dm, agent, "ExportInvoicesAddress"));
        script.SetVariable(QStringLiteral("exportAgent"), I, agent);
        script.SetVariable(QStringLiteral("exportAgentName"), S, look("select name from orgs where id =:id", agent));
        script.SetVariable(QStringLiteral("exportAgentCODE"), S, look("select code from orgs where id =:id", agent));
        script.SetVariable(QStringLiteral("exportAgent2"), I, agent2);
        script.SetVariable(QStringLiteral("exportAgent2Name"), S, look("select name from orgs where id =:id", agent2));
        script.SetVariable(QStringLiteral("exportAgent2CODE"), S, look("select code from orgs where id =:id", agent2));
        // Without a consignee the lookup is skipped and the address is empty.
        script.SetVariable(QStringLiteral("ExportEMAIL2"), S, agent2 ? OrgVal(Dm, agent2, "ExportInvoicesAddress") : QString());
        script.SetVariable(QStringLiteral("exportNakladID"), I, ID_invoice);
        script.SetVariable(QStringLiteral("exportNakladISChanged"), B, false);
        // The number is passed as an integer, so text with other characters than digits, such as
        // "A-17", becomes 0. ExportNakladID_DOC carries the external number as text.
        script.SetVariable(QStringLiteral("exportNakladNom"), I, val("number_doc").toString().trimmed().toLongLong());
        script.SetVariable(QStringLiteral("ExportNakladID_DOC"), S, val("number_doc_ext").toString());
        script.SetVariable(QStringLiteral("ExportNakladDATA"), D, val("date_doc"));
        script.SetVariable(QStringLiteral("ExportNakladOsn"), I, reason.toLongLong());
        script.SetVariable(QStringLiteral("ExportNakladOsnov"), S, look("select name from doc_reasons where id =:id", reason));
        script.SetVariable(QStringLiteral("ExportNakladOsnovCODE"), S, look("select code from doc_reasons where id =:id", reason));
        script.SetVariable(QStringLiteral("ExportNakladFACTURA"), S, val("number_fact").toString());
        script.SetVariable(QStringLiteral("ExportNakladSklad"), I, storage.toLongLong());
        script.SetVariable(QStringLiteral("ExportNakladSrok"), D, val("pay_deadline"));
        script.SetVariable(QStringLiteral("ExportNakladID_USER"), I, val("id_db_users").toLongLong());
        // The same storage ID as in ExportNakladSklad, under a second name for the scripts.
        script.SetVariable(QStringLiteral("ExportSklad"), I, storage.toLongLong());
        // Storages are rows of orgs, hence the same table as for the agents.
        script.SetVariable(QStringLiteral("ExportSkladName"), S, look("select name from orgs where id =:id", storage));
        script.SetVariable(QStringLiteral("ExportSkladCODE"), S, look("select code from orgs where id =:id", storage));
        // The script gets the object itself and no copy, so moving or editing rows in it affects
        // the caller's dataset as well.
        script.SetVariable(QStringLiteral("Dataset"), QStringLiteral("TDataset"), QVariant::fromValue<QObject*>(Dataset));
        // The way back from the script: it starts as false, the script may set it to true, and it
        // is read after Execute.
        script.SetVariable(QStringLiteral("VarNeedReopen"), B, false);
        // The engine resolves names at compile time: the variables are declared before.
        if (!script.Compile()) {
            // A script that does not compile is not executed, and its error text is the whole
            // answer.
            log << script.GetErrorString();
            return log.join(QLatin1Char('\r'));
        }
        script.Execute();
        // Read before the error check, so a script that asked for a reopen and then failed still
        // gets it.
        NeedReopen = script.GetVariable(QStringLiteral("VarNeedReopen")).toBool();
        if (!script.ErrorMsg.isEmpty())
            log << script.GetErrorString();
    } catch (...) {
        log << CurrentExceptionMessage();
    }
    return log.join(QLatin1Char('\r'));
}

// ---- Dialogs ------------------------------------------------------------------------------------

TFormParamsExportInvoices::TFormParamsExportInvoices(TDM& Dm, qint64 ID_ORG, QWidget* Parent)
    : QDialog(Parent), FDM(Dm), FOrg(ID_ORG)
{
    setObjectName(QStringLiteral("TFormParamsExportInvoices"));
    setWindowTitle(QStringLiteral("Редактор параметров экспорта накладных"));
    auto* form = new QFormLayout;
    auto label = [this](const QString& t) { return new QLabel(t, this); };
    // The order of these entries is stored data: the saved variant is the index minus one, so an
    // entry put in the middle would change the meaning of saved settings. VariantChanged relies on
    // the same positions.
    EditVariant = new QComboBox(this);
    EditVariant->addItems({QStringLiteral("Вариант не указан"), QStringLiteral("Экспорт в систему Ostex"),
                           QStringLiteral("Совместимый с 1С формат"), QStringLiteral("Формат Острел"),
                           QStringLiteral("Скрипт")});
    form->addRow(label(QStringLiteral("Вариант Экспорта:")), EditVariant);
    EditScript = new QLineEdit(this);
    EditScript->setObjectName(QStringLiteral("EditScript"));
    BtnScript = new QAction(QStringLiteral("…"), EditScript);
    BtnScript->setToolTip(QStringLiteral("Выбрать файл скрипта"));
    EditScript->addAction(BtnScript, QLineEdit::TrailingPosition);
    connect(BtnScript, &QAction::triggered, this, &TFormParamsExportInvoices::EditScriptButtonClick);
    QLabel* ls = label(QStringLiteral("Скрипт:"));
    // Labels are collected in lists so that VariantChanged can grey them out together with their
    // fields.
    FScriptLabels << ls;
    form->addRow(ls, EditScript);
    // The three radio buttons have the same parent, so Qt lets at most one be checked. They are
    // still saved as three separate flags, which FillExporter reads.
    CheckInDir = new QRadioButton(QStringLiteral("Экспорт файлов в каталог:"), this);
    EditDir = new QLineEdit(this);
    form->addRow(CheckInDir, EditDir);
    CheckInMail = new QRadioButton(QStringLiteral("Письмо (встроенный модуль отправки)"), this);
    CheckInMailProcessor = new QRadioButton(QStringLiteral("Почта в MailProcessor"), this);
    form->addRow(CheckInMail);
    form->addRow(CheckInMailProcessor);
    EditAddress = new QLineEdit(this);
    form->addRow(label(QStringLiteral("Адрес:")), EditAddress);
    EditTheme = new QLineEdit(this);
    EditBody = new QPlainTextEdit(this);
    EditBody->setMaximumHeight(70);
    QLabel* lt = label(QStringLiteral("Тема:"));
    QLabel* lb = label(QStringLiteral("Текст:"));
    FMailLabels << lt << lb;
    form->addRow(lt, EditTheme);
    form->addRow(lb, EditBody);
    EditFileType = new QComboBox(this);
    // The index in this list is what gets saved and later passed to SetOutputFileType, so the
    // captions must keep their order.
    EditFileType->addItems(PacketFileTypeCaptions());
    EditFileType->setToolTip(QStringLiteral("Выбор активен только для варианта \"Формат Острел\""));
    QLabel* lf = label(QStringLiteral("Тип файлов:"));
    FFileTypeLabels << lf;
    form->addRow(lf, EditFileType);
    EditLD = new QComboBox(this);
    // The default entry takes index 0 and moves the drivers up by one: the first driver is 1.
    // FillExporter passes this index on unchanged.
    EditLD->addItem(QStringLiteral(" По-умолчанию"));
    for (const TLangDriverDesc& d : GetLangDrivers())
        EditLD->addItem(d.Description + QStringLiteral(" (") + d.Name + QLatin1Char(')'));
    QLabel* ll = label(QStringLiteral("Язык:"));
    FLDLabels << ll;
    form->addRow(ll, EditLD);
    CheckUseZip = new QCheckBox(QStringLiteral("Использовать упаковку zip"), this);
    CheckUseNumberAsFilename = new QCheckBox(QStringLiteral("Использовать номер документа в качестве имени файла"), this);
    CheckAddHeader = new QCheckBox(QStringLiteral("Включить файл заголовка в пакет"), this);
    form->addRow(CheckUseZip);
    form->addRow(CheckUseNumberAsFilename);
    form->addRow(CheckAddHeader);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(OkCancel(this));
    connect(EditVariant, &QComboBox::currentIndexChanged, this, &TFormParamsExportInvoices::VariantChanged);
    // Comes last, because it fills the fields created above and relies on them all being there.
    LoadValues();
}

void TFormParamsExportInvoices::EditScriptButtonClick()
{
    QFileDialog dialog(this, QStringLiteral("Скрипт"));
    dialog.setObjectName(QStringLiteral("OpenScriptDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("ScriptFiles (*.pas)"), QStringLiteral("All files (*)")});
    // The dialog opens at the current script. With an empty field this step is left out, as there
    // is no path to start from.
    const QFileInfo current(EditScript->text().trimmed());
    if (!EditScript->text().trimmed().isEmpty()) {
        dialog.setDirectory(current.absolutePath());
        dialog.selectFile(current.fileName());
    }
    // Cancelling leaves the script field as it was.
    if (ShowModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    EditScript->setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
}

// Enables the fields that the chosen variant uses. Index is the list position, so 2 and 3 are the
// built-in exporters with a target, and 4 is the script; for 0 and 1 the target and script fields
// are all greyed out. Fields are disabled and not cleared, so their text survives a change of
// variant.
void TFormParamsExportInvoices::VariantChanged(int Index)
{
    EditScript->setEnabled(Index == 4);
    BtnScript->setEnabled(Index == 4);
    for (QWidget* w : FScriptLabels)
        w->setEnabled(Index == 4);
    const bool dest = Index == 2 || Index == 3;
    for (QWidget* w : {static_cast<QWidget*>(CheckInDir), static_cast<QWidget*>(CheckInMail),
                       static_cast<QWidget*>(CheckInMailProcessor), static_cast<QWidget*>(EditDir)})
        w->setEnabled(dest);
    // The address stays open for scripts too, since ExportOutInvoicesScript passes it to them as
    // ExportEMAIL.
    EditAddress->setEnabled(dest || Index == 4);
    EditTheme->setEnabled(dest);
    EditBody->setEnabled(dest);
    for (QWidget* w : FMailLabels)
        w->setEnabled(dest);
    EditFileType->setEnabled(Index == 3);
    for (QWidget* w : FFileTypeLabels)
        w->setEnabled(Index == 3);
    EditLD->setEnabled(dest);
    for (QWidget* w : FLDLabels)
        w->setEnabled(dest);
    CheckUseZip->setEnabled(dest);
    // Follows whether the zip box is available, not whether it is ticked.
    CheckAddHeader->setEnabled(CheckUseZip->isEnabled());
    // Each change of variant presets this box: ticked for index 2, cleared for the others.
    // LoadValues therefore has to set the saved value afterwards.
    CheckUseNumberAsFilename->setChecked(Index == 2);
}

void TFormParamsExportInvoices::LoadValues()
{
    // Undoes the shift of the saved number: -1 selects entry 0 and 3 selects entry 4.
    EditVariant->setCurrentIndex(VariantOf(FDM, FOrg) + 1);
    // Called directly, because the combo box sends no signal when the index stays the same. An
    // organisation without a variant keeps index 0, and its fields would otherwise stay enabled.
    VariantChanged(EditVariant->currentIndex());
    EditScript->setText(OrgVal(FDM, FOrg, "ExportInvoicesScript"));
    EditDir->setText(OrgVal(FDM, FOrg, "ExportInvoicesDir"));
    EditAddress->setText(OrgVal(FDM, FOrg, "ExportInvoicesAddress"));
    EditTheme->setText(OrgVal(FDM, FOrg, "ExportInvoicesTheme"));
    EditBody->setPlainText(OrgVal(FDM, FOrg, "ExportInvoicesBody"));
    EditFileType->setCurrentIndex(OrgVal(FDM, FOrg, "ExportInvoicesFileType").trimmed().toInt());
    EditLD->setCurrentIndex(OrgVal(FDM, FOrg, "ExportInvoicesEditLD").trimmed().toInt());
    CheckUseZip->setChecked(StrToBoolProtected(OrgVal(FDM, FOrg, "ExportInvoicesUseZip")));
    CheckAddHeader->setChecked(StrToBoolProtected(OrgVal(FDM, FOrg, "ExportInvoicesAddHeader", QStringLiteral("true"))));
    // Must stay after VariantChanged, which overwrites this box with its preset.
    CheckUseNumberAsFilename->setChecked(StrToBoolProtected(OrgVal(FDM, FOrg, "ExportInvoicesUseNumberAsFilename")));
    CheckInDir->setChecked(StrToBoolProtected(OrgVal(FDM, FOrg, "ExportInvoicesCheckInDir")));
    CheckInMail->setChecked(StrToBoolProtected(OrgVal(FDM, FOrg, "ExportInvoicesCheckInMail")));
    CheckInMailProcessor->setChecked(StrToBoolProtected(OrgVal(FDM, FOrg, "ExportInvoicesCheckInMailProcessor")));
}

// The counterpart of LoadValues, with the same names. Fields that are greyed out are saved too, so
// the settings of another variant are kept.
void TFormParamsExportInvoices::StoreValues()
{
    // Entry 0, no variant, is saved as -1, the value that VariantOf reports for an organisation
    // without settings.
    SetOrgVal(FDM, FOrg, "ExportInvoicesVariant", QString::number(EditVariant->currentIndex() - 1));
    SetOrgVal(FDM, FOrg, "ExportInvoicesScript", EditScript->text());
    SetOrgVal(FDM, FOrg, "ExportInvoicesDir", EditDir->text());
    SetOrgVal(FDM, FOrg, "ExportInvoicesAddress", EditAddress->text());
    SetOrgVal(FDM, FOrg, "ExportInvoicesTheme", EditTheme->text());
    SetOrgVal(FDM, FOrg, "ExportInvoicesBody", EditBody->toPlainText());
    SetOrgVal(FDM, FOrg, "ExportInvoicesFileType", QString::number(EditFileType->currentIndex()));
    SetOrgVal(FDM, FOrg, "ExportInvoicesEditLD", QString::number(EditLD->currentIndex()));
    // Saved as "-1" or "0" and read back with StrToBoolProtected, here and in the export.
    SetOrgVal(FDM, FOrg, "ExportInvoicesUseZip", ExportBool(CheckUseZip->isChecked()));
    SetOrgVal(FDM, FOrg, "ExportInvoicesAddHeader", ExportBool(CheckAddHeader->isChecked()));
    SetOrgVal(FDM, FOrg, "ExportInvoicesUseNumberAsFilename", ExportBool(CheckUseNumberAsFilename->isChecked()));
    SetOrgVal(FDM, FOrg, "ExportInvoicesCheckInDir", ExportBool(CheckInDir->isChecked()));
    SetOrgVal(FDM, FOrg, "ExportInvoicesCheckInMail", ExportBool(CheckInMail->isChecked()));
    SetOrgVal(FDM, FOrg, "ExportInvoicesCheckInMailProcessor", ExportBool(CheckInMailProcessor->isChecked()));
}

// Fills its fields straight from the stored settings while it builds them, so it has no separate
// loading step.
TFormParamsImportInvoices::TFormParamsImportInvoices(TDM& Dm, qint64 ID_ORG, QWidget* Parent)
    : QDialog(Parent), FDM(Dm), FOrg(ID_ORG)
{
    setObjectName(QStringLiteral("TFormParamsImportInvoices"));
    setWindowTitle(QStringLiteral("Редактор параметров импорта накладных"));
    auto* form = new QFormLayout;
    EditVariant = new QComboBox(this);
    // The empty entry stands for "no variant" and is what a new organisation shows.
    EditVariant->addItem(QString());
    TStringList variants;
    ListTab2TabVariants(variants);
    for (int i = 0; i < variants.Count(); ++i)
        EditVariant->addItem(variants[i]);
    // The variant is saved by its caption, not by position, so the list may be reordered but a
    // renamed entry is no longer found. In that case the selection stays on the empty entry.
    EditVariant->setCurrentText(OrgVal(Dm, ID_ORG, "ImportInvoicesVariant"));
    form->addRow(EditVariant);
    EditScript = new QLineEdit(OrgVal(Dm, ID_ORG, "ImportInvoicesScript"), this);
    form->addRow(new QLabel(QStringLiteral("- скрипт"), this), EditScript);
    CheckOstrelOstrel = new QCheckBox(QStringLiteral("Вариант импорта острел->острел"), this);
    CheckOstrelOstrel->setChecked(StrToBoolProtected(OrgVal(Dm, ID_ORG, "ImportInvoicesOstrelOstrel")));
    form->addRow(CheckOstrelOstrel);
    CheckAutoImport = new QCheckBox(QStringLiteral("Разрешить автоимпорт в реестр импортируемых накладных"), this);
    CheckAutoImport->setChecked(StrToBoolProtected(OrgVal(Dm, ID_ORG, "ImportInvoicesAutoImport")));
    form->addRow(CheckAutoImport);
    EditFilePattern = new QLineEdit(OrgVal(Dm, ID_ORG, "ImportInvoicesFilePattern"), this);
    form->addRow(new QLabel(QStringLiteral("- шаблон имени файла накладных для распознавания"), this), EditFilePattern);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(OkCancel(this));
}

void TFormParamsImportInvoices::StoreValues()
{
    // The import settings use the words "True" and "False", unlike the "-1" and "0" of the export
    // dialog. Both forms are read through StrToBoolProtected.
    auto b = [](bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); };
    SetOrgVal(FDM, FOrg, "ImportInvoicesVariant", EditVariant->currentText());
    SetOrgVal(FDM, FOrg, "ImportInvoicesScript", EditScript->text());
    SetOrgVal(FDM, FOrg, "ImportInvoicesOstrelOstrel", b(CheckOstrelOstrel->isChecked()));
    SetOrgVal(FDM, FOrg, "ImportInvoicesAutoImport", b(CheckAutoImport->isChecked()));
    SetOrgVal(FDM, FOrg, "ImportInvoicesFilePattern", EditFilePattern->text());
}

// Two text fields, filled on creation from the stored settings and saved unchanged by StoreValues.
TFormParamsExportRefusal::TFormParamsExportRefusal(TDM& Dm, qint64 ID_ORG, QWidget* Parent)
    : QDialog(Parent), FDM(Dm), FOrg(ID_ORG)
{
    setObjectName(QStringLiteral("TFormParamsExportRefusal"));
    setWindowTitle(QStringLiteral("Редактор параметров экспорта отказов покупателям"));
    auto* form = new QFormLayout;
    EditScript = new QLineEdit(OrgVal(Dm, ID_ORG, "ExportRefusalScriptName"), this);
    form->addRow(new QLabel(QStringLiteral("Скрипт:"), this), EditScript);
    EditEMail = new QLineEdit(OrgVal(Dm, ID_ORG, "ExportRefusalEMail"), this);
    form->addRow(new QLabel(QStringLiteral("- Эл.почта и прочие метки"), this), EditEMail);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(OkCancel(this));
}

void TFormParamsExportRefusal::StoreValues()
{
    SetOrgVal(FDM, FOrg, "ExportRefusalScriptName", EditScript->text());
    SetOrgVal(FDM, FOrg, "ExportRefusalEMail", EditEMail->text());
}

namespace {

// Shows the dialog; stores its values on OK only.
template <class TDialog>
bool EditOrgParams(TDM& Dm, qint64 ID_ORG, QWidget* Parent)
{
    // Works for a dialog class with this constructor and a StoreValues method. The dialog lives on
    // the stack, so its fields can still be read after it has closed and are freed on return.
    TDialog f(Dm, ID_ORG, Parent);
    if (ShowModal(&f) != QDialog::Accepted)
        return false;
    f.StoreValues();
    return true;
}

// Gives the global data module or throws, so that an editor opened without one ends in a clear
// message and not in a null access.
TDM& OrgParamsDM()
{
    if (!DM)
        throw Exception(QStringLiteral("Не найден модуль данных (OrgExchangeParams)"));
    return *DM;
}

// The organisations list's automation items.
} // namespace

// Ties each dialog to the action name under which it is opened. The data module is asked for
// inside the lambdas, when an editor is opened, so this function may run before DM is set.
void RegisterOrgExchangeParams()
{
    RegisterOrgParamsEditor(QStringLiteral("EditOrgExportInvoicesParams"),
                            [](QWidget* Parent, qint64 Org) { EditExportInvoicesParams(OrgParamsDM(), Org, Parent); });
    RegisterOrgParamsEditor(QStringLiteral("EditOrgImportInvoicesParams"),
                            [](QWidget* Parent, qint64 Org) { EditImportInvoicesParams(OrgParamsDM(), Org, Parent); });
    RegisterOrgParamsEditor(QStringLiteral("EditOrgExportRefusalParams"),
                            [](QWidget* Parent, qint64 Org) { EditExportRefusalParams(OrgParamsDM(), Org, Parent); });
}

// True means that the user pressed OK and the values were stored. False means that nothing was
// written. The two functions below work the same way.
bool EditExportInvoicesParams(TDM& Dm, qint64 ID_ORG, QWidget* Parent)
{
    return EditOrgParams<TFormParamsExportInvoices>(Dm, ID_ORG, Parent);
}

bool EditImportInvoicesParams(TDM& Dm, qint64 ID_ORG, QWidget* Parent)
{
    return EditOrgParams<TFormParamsImportInvoices>(Dm, ID_ORG, Parent);
}

bool EditExportRefusalParams(TDM& Dm, qint64 ID_ORG, QWidget* Parent)
{
    return EditOrgParams<TFormParamsExportRefusal>(Dm, ID_ORG, Parent);
}
