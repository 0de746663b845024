/*
 * The window that reads rejected series from a chosen source into a client table, shows them in a
 * grid and passes them to the store. The import button stays disabled until a read has left the
 * table open. After a run without errors the window closes; otherwise it hides and asks through
 * the report dialog whether to mail the refused rows, show them or both. Table is shared by
 * loaders, grid, store and report, and the grid is taken off it while the store runs.
 */
#include "registers/BadSeriesImportForm.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "grid/kmDBGridColumnsUtils.h"
#include "grid/kmDBGridDraw.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "registers/BadSeriesImport.h"
#include "registers/BadSeriesImportDialogs.h"
#include "registers/BadSeriesImportReport.h"
#include "registers/BadSeriesSources.h"
#include "registers/BadSeriesSourcesDialog.h"
#include "registers/BadSeriesSourcesFile.h"
#include "registers/BadSeriesWeb.h"
#include "services/LogFileUnit.h"
#include "shell/CheckMailParamsUnit.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char* const ImportFormSection = "TGetBadSeriesFileForm";

QToolButton* NewImportButton(QWidget* Parent, const char* Name, const QString& Hint)
{
    auto* b = new QToolButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->setToolTip(Hint);
    b->setText(Hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// Reloads every open rejected-series window.
void RefreshBadSeriesWindows()
{
    // Passing the last form found makes the search go on behind it, until null ends the loop. A
    // window without an ActionOpen is passed over.
    for (TForm* form = FindFormByClassName(QStringLiteral("TbadseriesForm")); form;
         form = FindFormByClassName(QStringLiteral("TbadseriesForm"), form))
        if (auto* open = form->findChild<QAction*>(QStringLiteral("ActionOpen")))
            open->trigger();
}

} // namespace

TGetBadSeriesFileForm::TGetBadSeriesFileForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("GetBadSeriesFileForm"));
    SetCaption(QStringLiteral("Обновление данных для списка забракованных серий"));
    // Closing also deletes the window, so StartBadSeriesImport can create it without an owner.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 600);
    auto* main = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    SpButtonReadFile = NewImportButton(this, "SpButtonReadFile", QStringLiteral("Читать новый файл"));
    SpButtonImportRegister =
        NewImportButton(this, "SpButtonImportRegister", QStringLiteral("Читать в справочник забракованных серий"));
    SpButtonImportRegister->setEnabled(false);
    bar->addWidget(SpButtonReadFile);
    bar->addWidget(SpButtonImportRegister);
    LabStatus = new QLabel(this);
    LabStatus->setObjectName(QStringLiteral("LabStatus"));
    bar->addWidget(LabStatus);
    main->addWidget(bar);
    connect(SpButtonReadFile, &QToolButton::clicked, this, &TGetBadSeriesFileForm::SpButtonReadFileClick);
    // SpButtonImportRegisterClick lets its exceptions out, and they must not pass through Qt's
    // signal delivery, so they end here as a log line and a hint. SpButtonReadFileClick catches
    // its own and is connected directly.
    connect(SpButtonImportRegister, &QToolButton::clicked, this, [this] {
        try {
            SpButtonImportRegisterClick();
        } catch (...) {
            LogCurrentException(QStringLiteral("BadSeries"));
            CreateHintE(CurrentExceptionMessage());
        }
    });

    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->setDocumentMode(true);
    Table = new TClientDataSet(this);
    Grid = new TkmDBGrid(Pages);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetDataSet(Table);
    struct TColumn
    {
        const char* Field;
        const char* Caption;
        int Width;
    };
    // The order here is the order of the grid columns. Where the caption is empty the loop below
    // passes the field name instead, so the first column gets the caption "CODE".
    static const TColumn columns[] = {
        {"CODE", "", 70},           {"NAME", "", 200},         {"FORM", "Форма выпуска", 120},
        {"PRODUCERNAME", "", 150},  {"COUNTRYNAME", "", 100},  {"SERIA", "", 90},
        {"SERIA_ORIGINAL", "Серия в оригинале", 150},         {"MESS", "", 110},
        {"BREAKDATE", "", 80},      {"DATELETTER", "Дата письма", 80}, {"PARAMNAME", "", 150},
        {"NAMETHIS", "", 150},      {"PRODUCERNAMETHIS", "", 120}, {"AGENTNAME", "упаковщик", 120},
        {"POSTNAME", "Поставщик", 120}, {"COUNTRYNAMETHIS", "", 100}, {"EXCEPTMESSAGE", "Текст ошибки импорта", 200},
    };
    int index = 0;
    for (const TColumn& c : columns) {
        const QString caption = QString::fromUtf8(c.Caption);
        AddGridColumn(Grid, QLatin1String(c.Field), caption.isEmpty() ? QLatin1String(c.Field) : caption, c.Width,
                      index++);
    }
    Pages->addTab(Grid, QStringLiteral("Данные"));
    auto* settings = new QWidget(Pages);
    auto* settingsLayout = new QVBoxLayout(settings);
    settingsLayout->addWidget(new QLabel(QStringLiteral("    Закачка     "), settings));
    settingsLayout->addWidget(new QLabel(QStringLiteral("Метод закачки"), settings));
    EditInputMethod = new QComboBox(settings);
    EditInputMethod->setObjectName(QStringLiteral("EditInputMethod"));
    // The position is the meaning: the import tests for index 1 and passes the result as DelOld,
    // and the index is what the ini file stores. A new method belongs at the end, with the upper
    // bound of the restored index raised.
    EditInputMethod->addItems({QStringLiteral("Дополнять старые данные новыми"),
                               QStringLiteral("Закачивать, удалив старые данные")});
    settingsLayout->addWidget(EditInputMethod);
    CheckDateFromSeria = new QCheckBox(
        QStringLiteral("Расшифровать серию типа \"СЕРИЯ от 01.01.01\nили \"СЕРИЯ(01.01.01)\" с переносом в поле "
                       "\"дата выдачи\":"),
        settings);
    CheckDateFromSeria->setObjectName(QStringLiteral("CheckDateFromSeria"));
    settingsLayout->addWidget(CheckDateFromSeria);
    settingsLayout->addStretch(1);
    Pages->addTab(settings, QStringLiteral("Настройки"));
    Pages->setCurrentIndex(0);
    main->addWidget(Pages, 1);

    TAppIniFile& ini = AppIniFile();
    const QString section = QLatin1String(ImportFormSection);
    // The stored number is forced into the two positions: 7 becomes 1, -1 becomes 0, and a missing
    // key gives 0, which adds without deleting.
    EditInputMethod->setCurrentIndex(qBound(0, ini.ReadInteger(section, QStringLiteral("InputMethod"), 0), 1));
    CheckDateFromSeria->setChecked(ini.ReadBool(section, QStringLiteral("checkdatefromseria"), true));

    // The names given first in these calls are the ones GridGetCellParams asks for; a look renamed
    // here has to be renamed there as well.
    Grid->SetShowColumnProperty(QStringLiteral("SERIA"), QStringLiteral("SERIA;SERIA_ORIGINAL"), 0xFF, clNone, bvBold);
    Grid->SetShowColumnProperty(QStringLiteral("NOTOK"), QStringLiteral("NOTOK"), 0xFF, clNone, bvUnassigned);
    Grid->SetShowColumnProperty(QStringLiteral("DUBLICATE"), QStringLiteral("DUBLICATE"), clNone, 0xF0FBFF,
                                bvUnassigned);
    Grid->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& AFont, TColor& Background, bool Highlight) {
        if (!Highlight)
            GridGetCellParams(Field, AFont, Background);
    };
    connect(Table, &TDataSet::currentRowChanged, this, &TGetBadSeriesFileForm::UpdateStatus);
    connect(Table, &TDataSet::dataSetReset, this, &TGetBadSeriesFileForm::UpdateStatus);
}

TGetBadSeriesFileForm::~TGetBadSeriesFileForm()
{
    // The table closes after the labels are gone.
    disconnect(Table, nullptr, this, nullptr);
    try {
        const QString section = QLatin1String(ImportFormSection);
        // A disabled box is not written, so the method stored before stays.
        if (EditInputMethod->isEnabled())
            AppIniFile().WriteInteger(section, QStringLiteral("InputMethod"), EditInputMethod->currentIndex());
        AppIniFile().WriteBool(section, QStringLiteral("checkdatefromseria"), CheckDateFromSeria->isChecked());
    } catch (...) {
        // A destructor must not throw; the options are lost with a log line.
        LogCurrentException(QStringLiteral("BadSeries"));
    }
}

void TGetBadSeriesFileForm::UpdateStatus()
{
    LabStatus->setText(Table->Active() ? QString::number(Table->RecNo()) + QStringLiteral(" / ")
                                             + QString::number(Table->RecordCount())
                                       : QString());
}

// Up to three looks are applied to one cell, in the order changed series, refused row, duplicate.
// The tests read the fields of Table, not Field, so they speak of the record the table stands on
// during the call.
void TGetBadSeriesFileForm::GridGetCellParams(TField* Field, TGridFont& AFont, TColor& Background)
{
    if (!Table->Active() || Table->IsEmpty())
        return;
    // A column the table lacks comes back as null and skips its test. SERIA is read without such a
    // test, so a table that has SERIA_ORIGINAL must have SERIA too.
    const auto field = [this](const char* Name) { return Table->FindField(QLatin1String(Name)); };
    const TField* original = field("SERIA_ORIGINAL");
    if (original && !original->IsNull() && original->AsString() != field("SERIA")->AsString())
        Grid->GetShowColumnProperty(QStringLiteral("SERIA"), Field, AFont, Background);
    const TField* notOk = field("NOTOK");
    const TField* message = field("EXCEPTMESSAGE");
    if ((notOk && !notOk->IsNull() && notOk->AsInteger() != 0) || (message && !message->IsNull()))
        Grid->GetShowColumnProperty(QStringLiteral("NOTOK"), Field, AFont, Background);
    const TField* duplicate = field("DUBLICATE");
    if (duplicate && !duplicate->IsNull() && duplicate->AsInteger() != 0)
        Grid->GetShowColumnProperty(QStringLiteral("DUBLICATE"), Field, AFont, Background);
}

void TGetBadSeriesFileForm::SpButtonReadFileClick()
{
    try {
        int source = -1;
        {
            // The dialog lives in a block of its own, so it is gone before a loader starts. A
            // cancel returns without a message and leaves the table as it was.
            TImportBadSeriesTypesForm dialog;
            ApplicationProcessMessages();
            if (ShowModal(&dialog) != QDialog::Accepted)
                return;
            source = dialog.Checked();
        }
        switch (source) {
        case 0: LoadBadSeriesFile(Table, Grid); break;
        case 1: LoadBadSeriesFileFromFN(Table); break;
        case 2: LoadBadSeriesFileFromMZ(Table); break;
        case 3: LoadBadSeriesFileFromRZND(Table, true, {}); break;
        default: throw Exception(QStringLiteral("Не выбрано ни одного варианта..."));
        }
        // A table left closed by a loader that raised nothing counts as a failed read, and the
        // line that enables the import is not reached.
        if (!Table->Active())
            throw Exception(QStringLiteral("Данные не прочитаны"));
        SpButtonImportRegister->setEnabled(true);
        UpdateStatus();
    } catch (...) {
        LogCurrentException(QStringLiteral("BadSeries"));
        CreateHintE(CurrentExceptionMessage(), QStringLiteral("Ошибка при загрузке реестра забракованных серий"));
    }
}

void TGetBadSeriesFileForm::SpButtonImportRegisterClick()
{
    QString question = QStringLiteral("Перенести данные в  справочник забракованных серий?\r");
    if (EditInputMethod->isEnabled())
        question += EditInputMethod->currentIndex() == 1 ? QStringLiteral("Данные, которых нет в новой таблице, будут удалены")
                                                         : QStringLiteral("Предыдущая таблица будет дополнена данными из новой таблицы");
    // The button stays enabled after a first good read, so a later read that left the table closed
    // is caught here.
    if (!Table->Active()) {
        CreateHintE(QStringLiteral("Таблица не открыта"));
        return;
    }
    if (GetConfirm(question) != mrOk)
        return;
    if (!DM)
        throw Exception(QStringLiteral("Нет соединения с базой данных"));
    // The store moves through the rows one by one, so the grid is taken off the table for that
    // time; the guard below puts it back on every way out.
    Grid->SetDataSet(nullptr);
    struct TAttach
    {
        TGetBadSeriesFileForm* F;
        ~TAttach() { F->Grid->SetDataSet(F->Table); }
    } attach{this};
    TBadSeriesImportResult r;
    {
        const std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет перенос данных"), true);
        r = ImportBadSeries(DM->FibDB(), Table, EditInputMethod->currentIndex() == 1, CheckDateFromSeria->isChecked(),
                            wait.get());
    }
    if (r.Errors == 0) {
        CreateHintC(QStringLiteral("Операция прошла успешно.\rДобавлено строк: ") + QString::number(r.Added)
                        + QStringLiteral("\rУдалено строк: ") + QString::number(r.Deleted),
                    QStringLiteral("Импорт забракованных серий"), 300);
        RefreshBadSeriesWindows();
        close();
        return;
    }
    hide();
    // RecordCount is taken here, before ReportErrors filters the table down to the refused rows,
    // so the report shows the refused rows against the full count.
    const bool shown = ReportErrors(r.Added, r.Deleted, r.Errors, Table->RecordCount());
    // The guard would put the grid back only at the end of the function, after show(); this way
    // the window appears with its rows.
    Grid->SetDataSet(Table);
    if (shown)
        show();
}

bool TGetBadSeriesFileForm::ReportErrors(int Added, int Deleted, int Errors, int All)
{
    auto* dialog = new TConfirmBadIMportBrakReportForm(this);
    // Deletes the dialog on return although the form is its parent; the dialog's destructor stores
    // the boxes and the address at that moment.
    const std::unique_ptr<TConfirmBadIMportBrakReportForm> owned(dialog);
    dialog->SetCounts(Added, Deleted, Errors, All);
    // Each pass shows the same dialog again, so an answer that cannot be carried out keeps what
    // the user typed. The result true tells the caller to show the window again, false that it has
    // been closed.
    for (;;) {
        ApplicationProcessMessages();
        // A cancel leaves the window with the user rather than hidden for good.
        if (ShowModal(dialog) != QDialog::Accepted)
            return true;
        try {
            // Set before the mailing and before the return to the window, so the report and the
            // grid both get the table filtered to refused rows.
            Table->SetFilter(QStringLiteral("[notok]=1"));
            Table->SetFiltered(true);
            if (dialog->CheckSendMail->isChecked()) {
                if (dialog->EditAddress->text().trimmed().isEmpty()) {
                    CreateHintW(QStringLiteral("Вами помечено \"послать отчет\", но пропущен адрес!"));
                    continue;
                }
                if (!CheckMailSettings(AppIniFile(), 15)) {
                    CreateHintW(QStringLiteral("Необходимо сначала указать параметры почты"));
                    continue;
                }
                const std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("формирование отчета"));
                bool sent = false;
                // The return inside the callback leaves just the callback, not ReportErrors; the
                // outcome comes back through sent, captured by reference. The inner loop repeats
                // with the same file until the mail goes out or the user declines another try.
                MailBadSeriesReport(Table, QString(), [&](const QString& zip) {
                    wait->setText(QStringLiteral("Отправка письма"));
                    for (;;) {
                        try {
                            sent = dialog->SendMail(zip);
                            return;
                        } catch (...) {
                            LogCurrentException(QStringLiteral("BadSeries"));
                            if (GetConfirm(QStringLiteral("Ошибка почты: ") + CurrentExceptionMessage(), QString(),
                                           QStringLiteral("Повторить"))
                                != mrOk)
                                return;
                        }
                    }
                });
                // Giving up on the mail takes the user back to the window with the refused rows;
                // neither the hint nor the close below is reached.
                if (!sent)
                    return true;
                CreateHintC(QStringLiteral("Письмо отправлено."));
            }
            if (dialog->CheckShowErrors->isChecked())
                return true;
            close();
            return false;
        } catch (...) {
            // After an error the loop shows the dialog again, so the user can change the options
            // or cancel.
            LogCurrentException(QStringLiteral("BadSeries"));
            CreateHintE(CurrentExceptionMessage());
        }
    }
}

// The window is shown first, and the source dialog opens after it. A failed or cancelled read
// raises nothing here, so the form is returned and stays open in both cases.
TGetBadSeriesFileForm* StartBadSeriesImport()
{
    auto* form = new TGetBadSeriesFileForm(nullptr);
    if (!form->isVisible())
        form->show();
    form->SpButtonReadFileClick();
    return form;
}
