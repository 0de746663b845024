/*
 * Builds the two modal dialogs of the service journal, for an entry and for one participant of it,
 * and the two functions that run them. Each function fills its dialog from the stored row or from
 * the caller's defaults, then shows it in a loop until the save succeeds or the user cancels, so
 * typed input survives a failed check or save. In the entry dialog the start, end and duration
 * fields keep each other in step through change handlers. The data of an automatic participant is
 * held in the FCl fields, goes to the participant dialog and back, and is saved together with a
 * new entry. Setting a combo from code runs its choice handler, so the order in which fields are
 * filled matters throughout.
 */
#include "clients/ServiceJobJournalEditors.h"

#include "settlements/SelectContractOut.h"

#include "clients/PerformersUnit.h"
#include "clients/ClientsControls.h"
#include "clients/r7RefElementClubMansUnit.h"
#include "clients/ServiceJobJournalWrite.h"
#include "clients/ServiceJobsUnit.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "settlements/ContractSpec.h"
#include "settlements/SelectContractOut.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QIntValidator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

namespace serviceJobJournalEditors {
namespace {

// The display has no seconds. A shown 00:00 is treated by the change handlers as "not set";
// whether a time really counts is told by the check box beside it.
QTimeEdit* time(QWidget* parent, const char* name)
{
    auto* e = new QTimeEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDisplayFormat(QStringLiteral("HH:mm"));
    return e;
}

// Adds the button row at the form's present end, so call it after the other rows. The accept
// button is returned because the callers disable it when the entry's date may not be edited.
QPushButton* buttons(QDialog* d, QFormLayout* form)
{
    auto* buttons = new QDialogButtonBox(d);
    QPushButton* ok = buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOk"));
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("BtnCancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    form->addRow(buttons);
    return ok;
}

// The box decides, not the time: a ticked box with 00:00 is a real midnight, while an unticked one
// gives no value whatever the edit shows.
std::optional<QTime> checkedTime(const QCheckBox* c, const QTimeEdit* e)
{
    return c->isChecked() ? std::optional<QTime>(e->time()) : std::nullopt;
}

// The time goes first and the box last, because the time's change handler may tick the box. For a
// stored midnight the handlers tick nothing, so the box is set here; for NULL the edit goes to
// 00:00 and the box is cleared.
void setCheckedTime(QCheckBox* c, QTimeEdit* e, const QVariant& v)
{
    e->setTime(VarIsClear(v) ? QTime(0, 0) : v.toTime());
    c->setChecked(!VarIsClear(v));
}

// Text that is empty or no integer gives NULL, so an unknown count stays apart from a typed "0",
// which gives 0.
QVariant intOrNull(const QLineEdit* e)
{
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok);
    return ok ? QVariant(v) : VarNull();
}

// One date rule for both dialogs: it enables the accept button on loading, and the entry editor
// applies it again before saving.
bool dateEditable(TDM& Dm, QDate d)
{
    return Dm.DocReasons().CheckMinDateDocsEdit(d.startOfDay(), true);
}

} // namespace
} // namespace serviceJobJournalEditors

// Creates the widgets first, then binds the combos to their handlers, then presets values and
// connects the time signals. The handlers use other widgets of the form, so all of these must
// exist before a combo is bound.
TEditServiceJobJournalForm::TEditServiceJobJournalForm(TDM& Dm, QWidget* Owner) : QDialog(Owner), FDm(Dm)
{
    setObjectName(QStringLiteral("EditServiceJobJournalForm"));
    setWindowTitle(QStringLiteral("Услуга:"));
    auto* form = new QFormLayout(this);
    auto combo = [this](const char* name) {
        auto* e = new TkmComboEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    EditServiceJob = combo("EditServiceJob");
    form->addRow(QStringLiteral("Наименование:"), EditServiceJob);
    EditComments = new QPlainTextEdit(this);
    EditComments->setObjectName(QStringLiteral("EditComments"));
    EditComments->setMaximumHeight(60);
    form->addRow(QStringLiteral("Информация:"), EditComments);
    EditDate_Doc = CreateOptionalDateEdit(this, "EditDate_Doc");
    form->addRow(QStringLiteral("дата"), EditDate_Doc);
    CheckStartTime = new QCheckBox(this);
    EditStartTime = serviceJobJournalEditors::time(this, "EditStartTime");
    form->addRow(CheckStartTime, EditStartTime);
    CheckStartTime->setText(QStringLiteral("старт"));
    CheckEndTime = new QCheckBox(QStringLiteral("окончание"), this);
    EditEndTime = serviceJobJournalEditors::time(this, "EditEndTime");
    form->addRow(CheckEndTime, EditEndTime);
    EditDuration = new QSpinBox(this);
    EditDuration->setObjectName(QStringLiteral("EditDuration"));
    // 1440 minutes is a whole day; added to a start it wraps round to the same time of day.
    EditDuration->setRange(0, 24 * 60);
    // Qt shows this text at the minimum, so 0 looks blank, which fits DurationChanged treating 0
    // as no duration. It is a space because an empty text would switch the feature off.
    EditDuration->setSpecialValueText(QStringLiteral(" "));
    form->addRow(QStringLiteral("продолжительность в минутах"), EditDuration);
    EditPerformer = combo("EditPerformer");
    form->addRow(QStringLiteral("Исполнитель:"), EditPerformer);
    EditClientsCount = new QLineEdit(this);
    // The validator limits typing but the field can still be left empty, which intOrNull later
    // turns into NULL. The edit owns its validator.
    EditClientsCount->setValidator(new QIntValidator(0, 1000000, EditClientsCount));
    form->addRow(QStringLiteral("заявленное количество клиентов"), EditClientsCount);
    EditFixedClientsCount = new QLineEdit(this);
    EditFixedClientsCount->setValidator(new QIntValidator(0, 1000000, EditFixedClientsCount));
    form->addRow(QStringLiteral("итоговое фиксированное количество клиентов"), EditFixedClientsCount);
    EditStorage = combo("EditStorage");
    form->addRow(QStringLiteral("Внутр.предприятие /склад:"), EditStorage);
    EditOrg = combo("EditOrg");
    BtnOrgAdv = new QPushButton(QStringLiteral("Доп-но"), this);
    BtnOrgAdv->setObjectName(QStringLiteral("BtnOrgAdv"));
    auto* orgRow = new QHBoxLayout;
    orgRow->addWidget(EditOrg, 1);
    orgRow->addWidget(BtnOrgAdv);
    LabOrg = new QLabel(QStringLiteral("Добавить автоматически одного участника:"), this);
    LabOrg->setObjectName(QStringLiteral("LabOrg"));
    form->addRow(LabOrg, orgRow);
    BtnOk = serviceJobJournalEditors::buttons(this, form);

    // Two handlers serve one combo: the first takes the defaults of the service itself, the second
    // those of the template whose id the chosen element carries as its detail.
    InitComboEdit<tr7RefElementServiceJobs>(
        EditServiceJob, QString(), [this](TkmRefElement*) { ServiceChosen(); }, [this](TkmRefElement*) { TemplateChosen(); });
    InitComboEdit<tr7RefElementPerformers>(EditPerformer);
    InitComboEdit<tr7RefElementOrgs>(EditStorage, QStringLiteral("FilterIsStorage"));
    InitComboEdit<tr7RefElementClubMans>(EditOrg, QString(), [this](TkmRefElement*) { ClientChosen(); });
    connect(BtnOrgAdv, &QPushButton::clicked, this, [this] { BtnOrgAdvClick(); });
    ClearClientExtras();
    // Built from hour and minute only, so no seconds hide behind the HH:mm display or get into the
    // saved time.
    EditStartTime->setTime(QTime(QTime::currentTime().hour(), QTime::currentTime().minute()));
    CheckStartTime->setChecked(true);
    // Connected after the presets above, so that these do not run the handlers.
    connect(EditStartTime, &QTimeEdit::timeChanged, this, [this] { StartChanged(); });
    connect(EditEndTime, &QTimeEdit::timeChanged, this, [this] { EndChanged(); });
    connect(EditDuration, &QSpinBox::valueChanged, this, [this] { DurationChanged(); });
}

// Forgets what was entered for the automatic participant. FClSummary is not touched here: it
// follows the service and is set by ServiceChosen.
void TEditServiceJobJournalForm::ClearClientExtras()
{
    FClCheckStartTime = FClCheckEndTime = false;
    FClStartTime = FClEndTime = QTime(0, 0);
    FClPayDeadline = QDate();
    FClContract = FClSpecSJ = 0;
    FClComment.clear();
}

// Takes the performer and price from the chosen service. The price is zeroed first, so that
// clearing the service leaves no price of the former one for the automatic participant.
void TEditServiceJobJournalForm::ServiceChosen()
{
    FClSummary = 0;
    TkmRefElement* e = GetElement(EditServiceJob);
    if (!e || e->IDInt() == 0)
        return;
    // A service without a performer leaves the present performer in place.
    if (const qint64 performer = e->AsInt64(QStringLiteral("ID_PERFORMER")); performer != 0)
        SetComboEditID(EditPerformer, performer);
    FClSummary = e->AsDouble(QStringLiteral("PRICE"));
}

// Fills a new entry from the template behind the chosen service. Each value missing in the
// template leaves its field as it was.
void TEditServiceJobJournalForm::TemplateChosen()
{
    // Stored entries keep their own values, and a client fixed by the caller, shown by the
    // disabled combo, must not be replaced by the template's.
    if (FID != 0 || !EditOrg->isEnabled())
        return;
    // Cleared even when the choice has no template, as the extras were entered for the previous
    // choice.
    ClearClientExtras();
    const qint64 tmpl = GetElement(EditServiceJob)->IDIntDetail();
    if (tmpl == 0)
        return;
    const std::optional<TServiceJobTemplateValues> t = ReadServiceJobTemplate(FDm.FibDB(), tmpl);
    if (!t)
        return;
    if (t->idPerformer.isValid())
        SetComboEditID(EditPerformer, t->idPerformer.toLongLong());
    // A ticked start wins over the template's, and the constructor ticks it, so the template's
    // start is used only after the user has cleared the box. Setting it runs StartChanged, which
    // ticks the box again.
    if (!CheckStartTime->isChecked() && t->timeStart.isValid())
        EditStartTime->setTime(t->timeStart.toTime());
    // Only one of end and duration is taken, since each gives the other. With a start of 09:00, a
    // template duration of 60 gives the end 10:00 through DurationChanged; a template end of 10:30
    // gives 90 minutes through EndChanged.
    if (CheckEndTime->isChecked() || !t->timeEnd.isValid()) {
        if (t->duration.isValid())
            EditDuration->setValue(t->duration.toInt());
    } else {
        EditEndTime->setTime(t->timeEnd.toTime());
    }
    // An absent client converts to 0 and is skipped. Otherwise ClientChosen runs, finds the
    // template's own client and keeps the template.
    if (const qint64 org = t->idOrgs.toLongLong(); org != 0)
        SetComboEditID(EditOrg, org);
}

// Keeps the rule that an entry refers to a template only while its client is the template's. If
// the template is for client 5 and the user picks 7, the detail becomes 0 and the entry is saved
// without a template.
void TEditServiceJobJournalForm::ClientChosen()
{
    const qint64 org = ComboEditID(EditOrg);
    TkmRefElement* e = GetElement(EditServiceJob);
    if (org == 0 || !e || e->IDIntDetail() == 0)
        return;
    const std::optional<TServiceJobTemplateValues> t = ReadServiceJobTemplate(FDm.FibDB(), e->IDIntDetail());
    // A template that cannot be read, or one without a client (0 here), differs from the chosen
    // client too and is detached.
    if (!t || t->idOrgs.toLongLong() != org)
        e->SetIDDetail(QStringLiteral("0"));
}

// Lends the automatic participant's data to a participant dialog and copies it back only on
// acceptance, so cancelling leaves the FCl fields and the client as they were. Nothing is written
// to the database here.
void TEditServiceJobJournalForm::BtnOrgAdvClick()
{
    TEditServiceJobJournalClientForm c(FDm);
    // The client must go in first: choosing one makes the dialog drop its contract and service
    // line, which are set further down.
    SetComboEditID(c.EditOrg, ComboEditID(EditOrg));
    c.EditOrg->setEnabled(EditOrg->isEnabled());
    // The box is ticked explicitly, because the dialog's own handler does not tick it for 00:00.
    if (FClCheckStartTime) {
        c.EditStartTime->setTime(FClStartTime);
        c.CheckStartTime->setChecked(true);
    }
    if (FClCheckEndTime) {
        c.EditEndTime->setTime(FClEndTime);
        c.CheckEndTime->setChecked(true);
    }
    // A price of 0 means none and is shown as an empty field; 1500 is shown as 1500.00.
    c.EditSummary->setText(FClSummary == 0 ? QString() : QString::number(FClSummary, 'f', 2));
    SetOptionalDate(c.EditPayDeadline, FClPayDeadline);
    c.EditComments->setText(FClComment);
    c.SetID_CONTRACT(FClContract);
    c.SetID_SPEC_SJ(FClSpecSJ);
    // Handed over for the contract choice. If no service was chosen yet, the dialog may return the
    // one of the picked service line.
    c.ID_SERVICE_JOBS = ComboEditID(EditServiceJob);
    if (ShowModal(&c) != QDialog::Accepted)
        return;
    // May run ClientChosen, which detaches the entry's template when the client is no longer the
    // template's.
    SetComboEditID(EditOrg, ComboEditID(c.EditOrg));
    FClCheckStartTime = c.CheckStartTime->isChecked();
    FClStartTime = c.EditStartTime->time();
    FClCheckEndTime = c.CheckEndTime->isChecked();
    FClEndTime = c.EditEndTime->time();
    FClPayDeadline = OptionalDate(c.EditPayDeadline);
    FClComment = c.EditComments->text();
    FClContract = c.ID_CONTRACT();
    FClSpecSJ = c.ID_SPEC_SJ();
    // The same service is not set again: that would put back the service's performer over the template's.
    if (c.ID_SERVICE_JOBS != ComboEditID(EditServiceJob))
        SetComboEditID(EditServiceJob, c.ID_SERVICE_JOBS);
    // Comes last because setting a service runs ServiceChosen, which would overwrite the amount
    // from the dialog with the service's price.
    FClSummary = ServiceJobNumberValue(c.EditSummary).toDouble();
}

// Turns the form's "none" marks into unset values: an amount of 0 and times with an unticked box
// are not passed on.
TServiceJobJournalClientValues TEditServiceJobJournalForm::AutoClient() const
{
    TServiceJobJournalClientValues c;
    c.idOrgs = ComboEditID(EditOrg);
    c.info = FClComment;
    if (FClSummary != 0)
        c.summary = FClSummary;
    if (FClCheckStartTime)
        c.timeStart = FClStartTime;
    if (FClCheckEndTime)
        c.timeEnd = FClEndTime;
    c.idContract = FClContract;
    c.idSpecSJ = FClSpecSJ;
    c.payDeadline = FClPayDeadline;
    return c;
}

// Moving the start keeps the duration and shifts the end: with 90 minutes, a start of 10:00 gives
// 11:30. A start of 00:00 counts as not set, so for a real midnight the user ticks the box by
// hand.
void TEditServiceJobJournalForm::StartChanged()
{
    if (FUpdating)
        return;
    const QTime start = EditStartTime->time();
    if (start != QTime(0, 0)) {
        CheckStartTime->setChecked(true);
        DurationChanged();
    }
}

// Derives the end from start and duration; without either of them the end stays. QTime wraps at
// midnight, so 23:30 plus 60 minutes gives 00:30.
void TEditServiceJobJournalForm::DurationChanged()
{
    if (FUpdating)
        return;
    const QTime start = EditStartTime->time();
    if (start == QTime(0, 0) || EditDuration->value() == 0)
        return;
    const QTime end = start.addSecs(EditDuration->value() * 60);
    if (EditEndTime->time() != end) {
        // Stops the end's signal from running EndChanged, which would write the duration back. As
        // EndChanged is silenced, the box has to be ticked here.
        FUpdating = true;
        EditEndTime->setTime(end);
        CheckEndTime->setChecked(true);
        FUpdating = false;
    }
}

// Derives the duration from start and end, the reverse of DurationChanged. An end of 00:30 after a
// start of 23:30 counts as the next day and gives 60 minutes.
void TEditServiceJobJournalForm::EndChanged()
{
    if (FUpdating)
        return;
    if (EditEndTime->time() != QTime(0, 0))
        CheckEndTime->setChecked(true);
    // Without a start there is nothing to measure from, so the duration is kept.
    if (EditStartTime->time() == QTime(0, 0))
        return;
    // Without the flag the new duration would run DurationChanged and set the end a second time.
    FUpdating = true;
    EditDuration->setValue(ServiceJobDurationMinutes(EditStartTime->time(), EditEndTime->time()));
    FUpdating = false;
}

// Builds the participant's fields; the client combo is bound only after the contract labels exist,
// because its handler rewrites both of them.
TEditServiceJobJournalClientForm::TEditServiceJobJournalClientForm(TDM& Dm, QWidget* Owner) : QDialog(Owner), FDm(Dm)
{
    setObjectName(QStringLiteral("EditServiceJobJournalClientForm"));
    setWindowTitle(QStringLiteral("Участник:"));
    auto* form = new QFormLayout(this);
    EditOrg = new TkmComboEdit(this);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    form->addRow(QStringLiteral("Наименование (ФИО):"), EditOrg);
    EditComments = new QLineEdit(this);
    EditComments->setObjectName(QStringLiteral("EditComments"));
    form->addRow(QStringLiteral("Комментарий:"), EditComments);
    EditSummary = new QLineEdit(this);
    EditSummary->setObjectName(QStringLiteral("EditSummary"));
    EditSummary->setValidator(new QDoubleValidator(EditSummary));
    form->addRow(QStringLiteral("стоимость"), EditSummary);
    CheckStartTime = new QCheckBox(QStringLiteral("прибытие"), this);
    EditStartTime = serviceJobJournalEditors::time(this, "EditStartTime");
    form->addRow(CheckStartTime, EditStartTime);
    CheckEndTime = new QCheckBox(QStringLiteral("убытие"), this);
    EditEndTime = serviceJobJournalEditors::time(this, "EditEndTime");
    form->addRow(CheckEndTime, EditEndTime);
    EditPayDeadline = CreateOptionalDateEdit(this, "EditPayDeadline");
    form->addRow(QStringLiteral("срок оплаты"), EditPayDeadline);
    LabDogovor = new QLabel(this);
    LabDogovor->setObjectName(QStringLiteral("LabDogovor"));
    SpeedButton1 = new QPushButton(QStringLiteral("..."), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setToolTip(QStringLiteral("Выбрать договор и/или спецификацию"));
    auto* dogovorRow = new QHBoxLayout;
    dogovorRow->addWidget(LabDogovor, 1);
    dogovorRow->addWidget(SpeedButton1);
    form->addRow(QStringLiteral("По договору:"), dogovorRow);
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    LabSpec = new QLabel(this);
    LabSpec->setObjectName(QStringLiteral("LabSpec"));
    form->addRow(QString(), LabSpec);
    BtnOk = serviceJobJournalEditors::buttons(this, form);
    // Another client drops the contract and its service line.
    InitComboEdit<tr7RefElementClubMans>(EditOrg, QString(), [this](TkmRefElement* e) {
        // Clearing the client keeps the contract. The handler also runs when code sets the client,
        // so whoever fills this dialog must set the client before the contract and service line.
        if (e->IDInt() != 0) {
            SetID_CONTRACT(0);
            SetID_SPEC_SJ(0);
        }
    });
    // Typing a time ticks its box, for both pairs alike. 00:00 changes nothing, so code that loads
    // a midnight or an absent time sets the box itself after the time.
    for (auto [check, edit] : {std::pair{CheckStartTime, EditStartTime}, std::pair{CheckEndTime, EditEndTime}})
        connect(edit, &QTimeEdit::timeChanged, check, [check](QTime t) {
            if (t != QTime(0, 0))
                check->setChecked(true);
        });
}

// Works on copies, so a cancelled choice leaves the dialog unchanged.
void TEditServiceJobJournalClientForm::SpeedButton1Click()
{
    qint64 contract = FContract, spec = FSpecSJ, org = ComboEditID(EditOrg);
    Currency price;
    if (!SelectContractOut(contract, spec, org, price, ID_SERVICE_JOBS))
        return;
    // A changed client first: it drops contract and row, which the choice then sets.
    if (org != ComboEditID(EditOrg))
        SetComboEditID(EditOrg, org);
    // Compared after the client was set, which may have zeroed the field. If contract 12 was shown
    // and comes back with another client, FContract is 0 by now, so 12 differs and is set again.
    if (contract != FContract)
        SetID_CONTRACT(contract);
    if (spec != FSpecSJ)
        SetID_SPEC_SJ(spec);
    // The service is taken from the line only when none was known; BtnOrgAdvClick then passes it
    // on to the entry.
    if (ID_SERVICE_JOBS == 0 && spec != 0)
        ID_SERVICE_JOBS = ReadSpecServiceLineText(FDm.FibDB(), spec).idServiceJobs;
    // A choice without a price keeps the amount already typed.
    if (!price.isZero())
        EditSummary->setText(CurrToStrF(price, TFloatFormat::ffFixed, 2));
}

// Reads the caption from the database at each call; 0 means no contract and empties the label
// without a query.
void TEditServiceJobJournalClientForm::SetID_CONTRACT(qint64 Value)
{
    FContract = Value;
    LabDogovor->setText(Value == 0 ? QString() : ClientContractCaption(FDm.FibDB(), Value));
}

// Shows the service line's name, followed by its price unless that is 0. An id of 0 means no line
// and needs no query.
void TEditServiceJobJournalClientForm::SetID_SPEC_SJ(qint64 Value)
{
    FSpecSJ = Value;
    if (Value == 0) {
        LabSpec->clear();
        return;
    }
    const TSpecServiceLineText line = ReadSpecServiceLineText(FDm.FibDB(), Value);
    QString text = line.serviceName;
    if (line.price != 0)
        text += QStringLiteral(" (стоимость: ") + FormatFloat(QStringLiteral(",0.00;; ;"), line.price) + u')';
    LabSpec->setText(text);
}

// Runs the entry dialog. Only an accepted and saved dialog returns a nonzero result through the
// loop below; a missing row raises an exception before the dialog is shown.
qint64 EditServiceJobJournal(TDM& Dm, qint64 ID, qint64 ID_ServiceJobs, qint64 ID_Org, qint64 ID_Contract, qint64 ID_SpecSJ,
                             qint64 ID_Performer)
{
    TEditServiceJobJournalForm d(Dm);
    // Set before the combos are filled, because TemplateChosen looks at it to leave a stored entry
    // alone.
    d.FID = ID;
    if (ID != 0) {
        auto row = Dm.ReadQuery(QStringLiteral("select * from service_job_journal where id = :id"),
                                QStringList{QStringLiteral("id")}, QVariantList{ID});
        if (row->IsEmpty())
            throw Exception(QStringLiteral("Не могу найти редактируемую запись (") + QString::number(ID) + QStringLiteral(")"));
        // Gives an invalid QVariant for NULL, so the conversions below yield 0, an empty text or
        // an invalid date, and isValid tells NULL from 0.
        auto v = [&row](const char* name) {
            const TField* f = row->FieldByName(QString::fromLatin1(name));
            return f->IsNull() ? QVariant() : f->AsVariant();
        };
        SetOptionalDate(d.EditDate_Doc, v("DATE_DOC").toDate());
        // With a closed date the entry can be viewed but not accepted.
        d.BtnOk->setEnabled(serviceJobJournalEditors::dateEditable(Dm, v("DATE_DOC").toDate()));
        // The service goes before the performer: choosing it puts in the service's own performer,
        // which the stored one then replaces, even when that is none.
        SetComboEditID(d.EditServiceJob, v("ID_SERVICE_JOBS").toLongLong());
        GetElement(d.EditServiceJob)->SetIDIntDetail(v("ID_SERVICE_JOB_TMPL").toLongLong());
        SetComboEditID(d.EditPerformer, v("ID_PERFORMER").toLongLong());
        // No automatic participant for an existing entry.
        for (QWidget* w : std::initializer_list<QWidget*>{d.EditOrg, d.LabOrg, d.BtnOrgAdv})
            w->setEnabled(false);
        // The start is loaded before the end, so that EndChanged can work out the duration, which
        // is not read from the row: 09:00 and 10:15 show 75 minutes.
        serviceJobJournalEditors::setCheckedTime(d.CheckStartTime, d.EditStartTime, v("TIME_START"));
        serviceJobJournalEditors::setCheckedTime(d.CheckEndTime, d.EditEndTime, v("TIME_END"));
        d.EditComments->setPlainText(v("INFO").toString());
        SetComboEditID(d.EditStorage, v("ID_STORAGE").toLongLong());
        d.EditClientsCount->setText(v("CLIENTS_COUNT").isValid() ? v("CLIENTS_COUNT").toString() : QString());
        d.EditFixedClientsCount->setText(v("FIXED_CLIENTS_COUNT").isValid() ? v("FIXED_CLIENTS_COUNT").toString() : QString());
    } else {
        SetOptionalDate(d.EditDate_Doc, QDate::currentDate());
        d.FClContract = ID_Contract;
        d.FClSpecSJ = ID_SpecSJ;
        if (ID_ServiceJobs != 0)
            SetComboEditID(d.EditServiceJob, ID_ServiceJobs);
        // Set after the service, so that the caller's performer wins over the service's.
        if (ID_Performer != 0)
            SetComboEditID(d.EditPerformer, ID_Performer);
        // A client given by the caller is fixed: the combo is disabled, and BtnOrgAdvClick carries
        // that state into the participant dialog.
        if (ID_Org != 0) {
            SetComboEditID(d.EditOrg, ID_Org);
            d.EditOrg->setEnabled(false);
        }
    }
    // The same dialog object is shown again after each failed check, with everything the user
    // typed.
    for (;;) {
        if (ShowModal(&d) != QDialog::Accepted)
            return 0;
        // Checked again because the user may have moved the entry to another date since loading.
        if (!serviceJobJournalEditors::dateEditable(Dm, OptionalDate(d.EditDate_Doc)))
            continue;
        if (ComboEditID(d.EditServiceJob) == 0) {
            CreateHintW(QStringLiteral("Необходимо указать услугу"));
            continue;
        }
        if (!OptionalDate(d.EditDate_Doc).isValid()) {
            CreateHintW(QStringLiteral("Необходимо указать дату"));
            continue;
        }
        TServiceJobJournalEntryValues e;
        e.id = ID;
        e.idServiceJobs = ComboEditID(d.EditServiceJob);
        // Already 0 if ClientChosen has detached the template.
        e.idTmpl = GetElement(d.EditServiceJob)->IDIntDetail();
        e.idPerformer = ComboEditID(d.EditPerformer);
        e.idStorage = ComboEditID(d.EditStorage);
        e.info = d.EditComments->toPlainText();
        e.dateDoc = OptionalDate(d.EditDate_Doc);
        e.timeStart = serviceJobJournalEditors::checkedTime(d.CheckStartTime, d.EditStartTime);
        e.timeEnd = serviceJobJournalEditors::checkedTime(d.CheckEndTime, d.EditEndTime);
        e.clientsCount = serviceJobJournalEditors::intOrNull(d.EditClientsCount);
        e.fixedClientsCount = serviceJobJournalEditors::intOrNull(d.EditFixedClientsCount);
        // Only a new entry brings an automatic participant; for a stored one an empty set of
        // values is passed.
        const TServiceJobJournalClientValues c = ID == 0 ? d.AutoClient() : TServiceJobJournalClientValues{};
        try {
            return SaveServiceJobJournalEntry(Dm.FibDB(), e, c);
        } catch (const std::exception& ex) {
            // Nothing was saved: the next OK tries the whole entry again.
            CreateHintE(ExceptionMessage(ex), QStringLiteral("Ошибка"));
        }
    }
}

// Runs the participant dialog. For a stored participant, the entry, client, amount and date come
// from the database and the matching arguments are ignored; they serve only for a new one.
qint64 EditServiceJobJournalClient(TDM& Dm, qint64 ID, qint64 ID_ServiceJobJournal, qint64 ID_Org, double Summary,
                                   QDate DateDoc, int DefaultDaysPayDeadline)
{
    TEditServiceJobJournalClientForm d(Dm);
    qint64 entry = ID_ServiceJobJournal;
    QDate entryDate = DateDoc;
    if (ID != 0) {
        // The subquery adds the date of the entry the participant belongs to, by which editing is
        // allowed or refused.
        auto row = Dm.ReadQuery(QStringLiteral("select a.*,(select date_doc from service_job_journal where id = "
                                               "a.id_service_job_journal) as date_doc from service_job_journal_cl a "
                                               "where id = :id"),
                                QStringList{QStringLiteral("id")}, QVariantList{ID});
        if (row->IsEmpty())
            throw Exception(QStringLiteral("Не могу найти редактируемую запись (") + QString::number(ID) + QStringLiteral(")"));
        auto v = [&row](const char* name) {
            const TField* f = row->FieldByName(QString::fromLatin1(name));
            return f->IsNull() ? QVariant() : f->AsVariant();
        };
        entry = v("ID_SERVICE_JOB_JOURNAL").toLongLong();
        entryDate = v("DATE_DOC").toDate();
        // The client comes before the contract and service line, as choosing a client clears both.
        SetComboEditID(d.EditOrg, v("ID_ORGS").toLongLong());
        serviceJobJournalEditors::setCheckedTime(d.CheckStartTime, d.EditStartTime, v("TIME_START"));
        serviceJobJournalEditors::setCheckedTime(d.CheckEndTime, d.EditEndTime, v("TIME_END"));
        // A NULL amount leaves the field empty, while a stored 0 is shown as 0.00.
        if (v("SUMMARY").isValid())
            d.EditSummary->setText(QString::number(v("SUMMARY").toDouble(), 'f', 2));
        d.EditComments->setText(v("INFO").toString());
        d.SetID_CONTRACT(v("ID_OUT_ORGS_CONTRACTS").toLongLong());
        d.SetID_SPEC_SJ(v("ID_OUT_ORGS_SPEC_SJ").toLongLong());
        SetOptionalDate(d.EditPayDeadline, v("PAY_DEADLINE").toDate());
    } else {
        d.EditSummary->setText(QString::number(Summary, 'f', 2));
        SetComboEditID(d.EditOrg, ID_Org);
        SetOptionalDate(d.EditPayDeadline, ServiceJobDefaultPayDeadline(DateDoc, DefaultDaysPayDeadline));
    }
    // Checked once, outside the loop, since this dialog has no field that could change the entry's
    // date.
    d.BtnOk->setEnabled(serviceJobJournalEditors::dateEditable(Dm, entryDate));
    for (;;) {
        if (ShowModal(&d) != QDialog::Accepted)
            return 0;
        TServiceJobJournalClientValues c;
        c.idOrgs = ComboEditID(d.EditOrg);
        c.info = d.EditComments->text();
        c.summary = ServiceJobNumberValue(d.EditSummary);
        c.timeStart = serviceJobJournalEditors::checkedTime(d.CheckStartTime, d.EditStartTime);
        c.timeEnd = serviceJobJournalEditors::checkedTime(d.CheckEndTime, d.EditEndTime);
        c.payDeadline = OptionalDate(d.EditPayDeadline);
        c.idContract = d.ID_CONTRACT();
        c.idSpecSJ = d.ID_SPEC_SJ();
        try {
            return SaveServiceJobJournalClient(Dm.FibDB(), entry, ID, c, d.EditOrg->text());
        } catch (const Exception& ex) {
            // The program's own exceptions are shown as a warning in their own words, other
            // standard ones as an error. Either way the dialog opens again with its input.
            CreateHintW(ex.message());
        } catch (const std::exception& ex) {
            CreateHintE(ExceptionMessage(ex), QStringLiteral("Ошибка"));
        }
    }
}
