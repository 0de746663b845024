// The editor of the sound list: one page per event, the sound settings of the workstation.
#include "cash/CashSounds.h"

#include "core/Exception.h"
#include "grid/kmDBGrid.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "shell/IniUnit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace cashSoundsEditor {
namespace {

// The order has to match the order in which the constructor adds its tabs, because PageEvent uses
// the tab index as the index here: tab 0 is PageSave, 1 is PageNew, 2 is PagePeriod. A new tab
// also needs the upper bound in PageEvent raised.
const char* const events[] = {CashSounds::PageSave, CashSounds::PageNew, CashSounds::PagePeriod};

} // namespace
} // namespace cashSoundsEditor

TSpeakForm::TSpeakForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("SpeakForm"));
    setWindowTitle(QStringLiteral("Настройка аудио-сообщений"));
    auto* l = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    l->addWidget(Pages);

    auto* pageSave = new QWidget(Pages);
    auto* ls = new QHBoxLayout(pageSave);
    CheckSaveSpeak = new QCheckBox(QStringLiteral("Активизировано"), pageSave);
    EditMinSumma = new QDoubleSpinBox(pageSave);
    // A value of 0 means no minimum, as SaveSoundDue reads it. Spin boxes clamp what is set, so a
    // stored setting outside the range is brought into it here and written back that way on
    // closing.
    EditMinSumma->setRange(0, 1e9);
    EditMinSumma->setDecimals(2);
    ls->addWidget(CheckSaveSpeak);
    ls->addWidget(new QLabel(QStringLiteral("При суммах от:"), pageSave));
    ls->addWidget(EditMinSumma);
    ls->addStretch();
    Pages->addTab(pageSave, QStringLiteral("Сохранение чека"));

    auto* pageNew = new QWidget(Pages);
    auto* ln = new QHBoxLayout(pageNew);
    CheckNewSpeak = new QCheckBox(QStringLiteral("Активизировано"), pageNew);
    ln->addWidget(CheckNewSpeak);
    ln->addStretch();
    Pages->addTab(pageNew, QStringLiteral("Новый чек"));

    auto* pagePeriod = new QWidget(Pages);
    auto* lp = new QHBoxLayout(pagePeriod);
    CheckPeriodSpeak = new QCheckBox(QStringLiteral("Активизировано"), pagePeriod);
    EditInterval = new QSpinBox(pagePeriod);
    EditInterval->setRange(1, 1440);
    lp->addWidget(CheckPeriodSpeak);
    lp->addWidget(new QLabel(QStringLiteral("Интервал:"), pagePeriod));
    lp->addWidget(EditInterval);
    lp->addWidget(new QLabel(QStringLiteral("минут"), pagePeriod));
    lp->addStretch();
    Pages->addTab(pagePeriod, QStringLiteral("Периодика"));

    Grid = new TkmDBGrid(this);
    Grid->SetReadOnly(true);
    Grid->StartLayout();
    for (const auto& [field, title] : {std::pair{"FileName", "Наименование"}, std::pair{"MinTime", "Мин.Время"},
                                       std::pair{"MaxTime", "Макс.Время"}}) {
        TkmColumn* c = Grid->Columns().Add();
        c->SetFieldName(QString::fromLatin1(field));
        c->Title().SetCaption(QString::fromUtf8(title));
    }
    Grid->StopLayout();
    l->addWidget(Grid, 1);
    // The grid itself is read-only, so a double click opens the file dialog for the current row
    // instead of a cell editor.
    Grid->OnDblClick = [this](QObject*) { ChooseFile(); };

    auto* nav = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Добавить"), this);
    auto* del = new QPushButton(QStringLiteral("Удалить"), this);
    auto* file = new QPushButton(QStringLiteral("..."), this);
    nav->addWidget(add);
    nav->addWidget(del);
    nav->addWidget(file);
    nav->addStretch();
    l->addLayout(nav);
    connect(add, &QPushButton::clicked, this, &TSpeakForm::AddSound);
    connect(del, &QPushButton::clicked, this, &TSpeakForm::DeleteSound);
    connect(file, &QPushButton::clicked, this, &TSpeakForm::ChooseFile);

    auto* common = new QHBoxLayout;
    CheckShowPlayer = new QCheckBox(QStringLiteral("Показывать плейер"), this);
    CheckWaitPlayer = new QCheckBox(QStringLiteral("Дожидаться окончания"), this);
    CheckStopOnError = new QCheckBox(QStringLiteral("Показать ошибки"), this);
    common->addWidget(CheckShowPlayer);
    common->addWidget(CheckWaitPlayer);
    common->addWidget(CheckStopOnError);
    l->addLayout(common);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so its click arrives as rejected and is turned into
    // accept. The dialog result does not decide about saving: the destructor stores settings and
    // list however the dialog was closed.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    l->addWidget(buttons);

    FList = new TClientDataSet(this);
    FormCreate();
    // Connected last on purpose. Adding the first tab already changes the current page, and at
    // that moment FList does not exist yet, so PageChanged would work on a null pointer.
    // FormCreate calls PageChanged itself for the first page.
    connect(Pages, &QTabWidget::currentChanged, this, &TSpeakForm::PageChanged);
}

// Saving works here because the check boxes, spin boxes and FList are children of the dialog and
// are deleted later, by the base class destructor.
TSpeakForm::~TSpeakForm() { FormDestroy(); }

QString TSpeakForm::PageEvent() const
{
    return QString::fromLatin1(cashSoundsEditor::events[qBound(0, Pages->currentIndex(), 2)]);
}

void TSpeakForm::FormCreate()
{
    try {
        TAppIniFile& ini = AppIniFile();
        CheckSaveSpeak->setChecked(ini.GetCheckSaveSpeak());
        EditMinSumma->setValue(ini.GetMinSummaSpeak());
        CheckNewSpeak->setChecked(ini.GetCheckNewSpeak());
        CheckPeriodSpeak->setChecked(ini.GetCheckPeriodSpeak());
        EditInterval->setValue(ini.GetIntervalSpeak());
        CheckShowPlayer->setChecked(ini.GetCheckShowPlayer());
        CheckWaitPlayer->setChecked(ini.GetCheckWaitPlayer());
        CheckStopOnError->setChecked(ini.GetStopOnErrorPlayer());
        // On the first use there is no file yet, so an empty list with the same fields is made in
        // memory; the file appears when the dialog closes. If loading fails and the list stays
        // closed, the other methods see it as inactive and do nothing, and FormDestroy leaves the
        // file alone.
        if (QFileInfo::exists(AudioFilesFileName()))
            FList->LoadFromFile(AudioFilesFileName());
        else
            CashSounds::CreateSoundList(*FList);
        // Without a change log edits go straight into the data, so the saved file holds the
        // current rows and no history of changes.
        FList->SetLogChanges(false);
        Grid->SetDataSet(FList);
        PageChanged();
    } catch (...) {
        CreateHint(CurrentExceptionMessage(), QStringLiteral("Ошибка при открытии окна настроек озвучки"), -1, mtError);
    }
}

void TSpeakForm::PageChanged()
{
    if (!FList->Active())
        return;
    // All events share one list; a page shows its part through this filter, for example
    // type='PageNew'.
    FList->SetFilter(QStringLiteral("type='") + PageEvent() + QLatin1Char('\''));
    FList->SetFiltered(true);
}

void TSpeakForm::AddSound()
{
    if (!FList->Active())
        return;
    // The row gets its Type before the dialog opens, so it belongs to the page on show. ChooseFile
    // finds the dataset in insert state: a cancelled dialog takes the new row back, a chosen file
    // completes and posts it.
    FList->Append();
    FList->FieldByName(QStringLiteral("Type"))->SetAsString(PageEvent());
    ChooseFile();
}

void TSpeakForm::DeleteSound()
{
    if (FList->Active() && !FList->IsEmpty())
        FList->Delete();
}

void TSpeakForm::ChooseFile()
{
    if (!FList->Active())
        return;
    const QString current = FList->IsEmpty() ? QString() : FList->FieldByName(QStringLiteral("FileName"))->AsString();
    const QString name =
        QFileDialog::getOpenFileName(this, QStringLiteral("Выберите звуковой файл"), QFileInfo(current).absolutePath(),
                                     QStringLiteral("Звук (*.wav);;Все файлы (*)"));
    if (name.isEmpty()) {
        // Only a row just begun by AddSound is dropped on cancel. An existing row whose file was
        // to be changed keeps its old name.
        if (FList->State() == dsInsert)
            FList->Cancel();
        return;
    }
    SetFileName(name);
}

void TSpeakForm::SetFileName(const QString& FileName)
{
    if (!QFileInfo(FileName).isFile()) {
        CreateHint(QStringLiteral("Не найден данный файл!"), QStringLiteral(" "), -1, mtError);
        return;
    }
    try {
        // Three ways lead here. An insert begun by AddSound is filled in as it is; in browse state
        // the current row is put into edit, or a first row is appended when the page has none.
        if (FList->State() == dsBrowse) {
            if (FList->IsEmpty())
                FList->Append();
            else
                FList->Edit();
        }
        TField* type = FList->FieldByName(QStringLiteral("Type"));
        // A row appended just above has no Type yet. Without one it would match no page's filter
        // and no event in ChooseSound.
        if (type->AsString().isEmpty())
            type->SetAsString(PageEvent());
        FList->FieldByName(QStringLiteral("FileName"))->SetAsString(FileName);
        FList->Post();
    } catch (...) {
        CreateHint(QStringLiteral("Не могу сохранить данные в таблице\r\rСообщение: ") + CurrentExceptionMessage(),
                   QStringLiteral(" "), -1, mtError);
        FList->Cancel();
    }
}

void TSpeakForm::FormDestroy()
{
    TAppIniFile& ini = AppIniFile();
    ini.SetCheckSaveSpeak(CheckSaveSpeak->isChecked());
    ini.SetMinSummaSpeak(EditMinSumma->value());
    ini.SetCheckNewSpeak(CheckNewSpeak->isChecked());
    ini.SetCheckPeriodSpeak(CheckPeriodSpeak->isChecked());
    ini.SetIntervalSpeak(EditInterval->value());
    ini.SetCheckShowPlayer(CheckShowPlayer->isChecked());
    ini.SetCheckWaitPlayer(CheckWaitPlayer->isChecked());
    ini.SetStopOnErrorPlayer(CheckStopOnError->isChecked());
    try {
        // A list that could not be opened is not written, so the existing file is not replaced by
        // an empty one. The settings above are stored in either case.
        if (!FList->Active())
            return;
        // An edit still open is posted first and the page filter is lifted, so the save covers the
        // rows of all three events with their last changes.
        if (FList->State() == dsEdit || FList->State() == dsInsert)
            FList->Post();
        FList->SetFiltered(false);
        FList->SaveToFile(AudioFilesFileName(), dfBinary);
    } catch (...) {
        CreateHint(QStringLiteral("Не могу сохранить изменения в базе данных!\r\rСообщение: ") +
                       CurrentExceptionMessage(),
                   QStringLiteral(" "), -1, mtError);
        FList->Cancel();
    }
}
