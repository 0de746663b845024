/*
 * Asks for a period and generates the service journal for it. The dialog offers seven presets that
 * fill two date boxes, and remembers the last preset in the ini file.
 * RunServiceJobJournalAutoCreate repeats the dialog until both dates are given or the user
 * cancels; its dates then go to RunServiceJobJournalGeneration, which works on the calling thread
 * behind a wait window. A progress wrapper keeps that window responsive.
 */
#include "clients/ServiceJobJournalAutoCreate.h"

#include "clients/ClientsControls.h"
#include "clients/ServiceJobJournalGenerate.h"
#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Lets the wait window's stop button through while the generation runs on the main thread.
class TEventsProgress : public IProgress
{
public:
    // Keeps only a reference, so the wrapped progress must live longer than this object.
    explicit TEventsProgress(IProgress& Inner) : m_inner(Inner) {}
    void setMax(qint64 max) override { m_inner.setMax(max); }
    void setPosition(qint64 position) override { m_inner.setPosition(position); }
    void setText(const QString& text, const QString& advanced) override { m_inner.setText(text, advanced); }
    void setAdvancedText(const QString& advanced) override { m_inner.setAdvancedText(advanced); }
    bool stopRequested() override
    {
        // Pending events are handled before the flag is read, so a click on the stop button counts
        // in this very call. Other handlers of the application may run here too, in the middle of
        // the generation.
        QCoreApplication::processEvents();
        return m_inner.stopRequested();
    }

private:
    IProgress& m_inner;
};

QString shortDate(QDate d) { return QLocale().toString(d, QLocale::ShortFormat); }

} // namespace

TServiceJobJournalAutoCreateForm::TServiceJobJournalAutoCreateForm(QWidget* Owner, QDate Today)
    : QDialog(Owner), FToday(Today)
{
    setObjectName(QStringLiteral("ServiceJobJournalAutoCreateForm"));
    setWindowTitle(QStringLiteral("Генерация услуг:"));
    auto* form = new QFormLayout(this);
    LabToday = new QLabel(QLocale().toString(Today, QStringLiteral("dd/MM/yyyy, dddd")), this);
    LabToday->setObjectName(QStringLiteral("LabToday"));
    form->addRow(QStringLiteral("Сегодня:"), LabToday);
    EditGenerateType = new QComboBox(this);
    EditGenerateType->setObjectName(QStringLiteral("EditGenerateType"));
    // The position in this list is both what the ini file stores and what ServiceJobGeneratePreset
    // receives. Reordering the items would change the meaning of saved choices, and a new item
    // also needs the upper bound 6 below raised.
    EditGenerateType->addItems({QStringLiteral("Вручную"), QStringLiteral("До конца недели"),
                                QStringLiteral("До конца следующей недели"), QStringLiteral("На следующую неделю"),
                                QStringLiteral("До конца текущего месяца"), QStringLiteral("До конца следующего месяца"),
                                QStringLiteral("На следующий месяц")});
    form->addRow(EditGenerateType);
    form->addRow(new QLabel(QStringLiteral("Сгенерировать услуги на период:"), this));
    EditDateFrom = CreateOptionalDateEdit(this, "EditDateFrom");
    EditDateTo = CreateOptionalDateEdit(this, "EditDateTo");
    form->addRow(QStringLiteral("с даты"), EditDateFrom);
    form->addRow(QStringLiteral("до даты"), EditDateTo);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("BtnOk"));
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("BtnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    try {
        // The bound guards against a stored number outside the list: 9 becomes 6 and -1 becomes 0.
        EditGenerateType->setCurrentIndex(qBound(0, AppIniFile().ReadInteger(QStringLiteral("TServiceJobJournalAutoCreateForm"),
                                                                             QStringLiteral("EditGenerateType"), 0), 6));
    } catch (...) {
        // Lost settings must not keep the dialog from opening; the first item simply stays
        // selected.
        LogCurrentException(QStringLiteral("TServiceJobJournalAutoCreateForm: reading the settings"));
    }
    // Called directly because restoring index 0 changes nothing and would send no signal. The
    // connection comes after it, so the restored preset is applied just once.
    ApplyPreset();
    connect(EditGenerateType, &QComboBox::currentIndexChanged, this, [this] { ApplyPreset(); });
}

TServiceJobJournalAutoCreateForm::~TServiceJobJournalAutoCreateForm()
{
    // Runs after a cancel as well, so the preset is remembered either way. An exception must not
    // leave a destructor, as that would end the program, hence the catch of everything.
    try {
        AppIniFile().WriteInteger(QStringLiteral("TServiceJobJournalAutoCreateForm"), QStringLiteral("EditGenerateType"),
                                  EditGenerateType->currentIndex());
    } catch (...) {
        LogCurrentException(QStringLiteral("TServiceJobJournalAutoCreateForm: writing the settings"));
    }
}

void TServiceJobJournalAutoCreateForm::ApplyPreset()
{
    // The dates now in the boxes go in along with the preset, and the returned pair replaces both.
    // The day counted from is the one given at construction, so it does not shift if the dialog
    // stays open past midnight.
    const auto [from, to] = ServiceJobGeneratePreset(EditGenerateType->currentIndex(), FToday,
                                                     OptionalDate(EditDateFrom), OptionalDate(EditDateTo));
    SetOptionalDate(EditDateFrom, from);
    SetOptionalDate(EditDateTo, to);
}

bool RunServiceJobJournalAutoCreate(QWidget* Owner, QDate& From, QDate& To)
{
    // One dialog object serves all the rounds, so after the warning the user finds the earlier
    // entries still there.
    TServiceJobJournalAutoCreateForm dialog(Owner);
    for (;;) {
        if (ShowModal(&dialog) != QDialog::Accepted)
            return false;
        // Written on each accepted round, even an incomplete one. After a warning and then a
        // cancel they may hold a half-filled period, so use them only when the result is true.
        From = OptionalDate(dialog.EditDateFrom);
        To = OptionalDate(dialog.EditDateTo);
        if (From.isValid() && To.isValid())
            return true;
        CreateHintW(QStringLiteral("Даты в периоде не могут быть пустыми"));
    }
}

void RunServiceJobJournalGeneration(TFbDatabase* Db, QDate From, QDate To)
{
    int added = 0;
    {
        // The inner block ends the wait object before the closing notice is shown. The wrapper is
        // declared second and so is destroyed first, while the object it refers to still exists.
        TMyWait wait(QString(), nullptr, nullptr, true);
        TEventsProgress progress(wait);
        added = GenerateServiceJobJournal(Db, From, To, &progress);
    }
    if (added < 0)
        return;  // stopped: no notice
    // Shown for a count of 0 too, so the user learns that the run finished without adding
    // anything.
    CreateHint(QStringLiteral("Генерация журнала услуг на период: ") + shortDate(From) + QStringLiteral(" ... ")
               + shortDate(To) + QStringLiteral(" завершена. Добавлено записей: ") + QString::number(added));
}
