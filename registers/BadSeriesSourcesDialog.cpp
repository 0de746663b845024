/*
 * Asks which of four sources a list of rejected series is to be imported from and remembers the
 * answer between runs. The choice is a number from 0 to 3, the button's place in an array that the
 * constructor and Checked() each spell out. The constructor restores it from the local settings
 * and the destructor writes it back.
 */
#include "registers/BadSeriesSourcesDialog.h"

#include "registers/BadSeriesImportControls.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TImportBadSeriesTypesForm::TImportBadSeriesTypesForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("ImportBadSeriesTypesForm"));
    setWindowTitle(QStringLiteral("Выбор типа загрузки реестра"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QButtonGroup(this);
    // Buttons appear in the order of the calls; the shared group keeps at most one of them
    // checked.
    const auto radio = [&](const char* Name, const QString& Caption) {
        auto* r = new QRadioButton(Caption, this);
        r->setObjectName(QLatin1String(Name));
        group->addButton(r);
        layout->addWidget(r);
        return r;
    };
    const QString host = AppIniFile().GetBadSeriesRZNDHost();
    CheckOther = radio("CheckOther",
                       QStringLiteral("Импорт из внешнего файла (требуется стыковка наименований полей и расстановка "
                                      "кодов товаров, производителей и поставщиков собственными силами)"));
    CheckFromFarmNet = radio("CheckFromFarmNet",
                             QStringLiteral("Импорт из системы Фармнет\nТребуется установленная система фармнет, \n"
                                            "настройки подключения к ней см.  в параметрах работы программы.\n"
                                            "Синхронизация справочников предполагается самостоятельная."));
    CheckFromMedZakaz = radio("CheckFromMedZakaz",
                              QStringLiteral("Импорт из системы МедЗаказ\nТребуется установленная система МедЗаказ, \n"
                                             "Синхронизация справочников предполагается самостоятельная."));
    CheckFromRoszdravnadzor =
        radio("CheckFromRoszdravnadzor", QStringLiteral("Импорт с сайта ") + host
                                             + QStringLiteral("\n Подразумевается самостоятельная синхронизация справочников."));
    layout->addWidget(NewBadSeriesDialogButtons(this));

    // The position here is the stored number, so the order must match the array in Checked().
    // Reordering would give saved settings another meaning.
    const QRadioButton* all[] = {CheckOther, CheckFromFarmNet, CheckFromMedZakaz, CheckFromRoszdravnadzor};
    const int stored = AppIniFile().ReadInteger(QStringLiteral("TImportBadSeriesTypesForm"), QStringLiteral("STDTYPE1"), 0);
    // Without a saved value the default 0 selects CheckOther. A number outside 0 to 3, such as a
    // saved -1, leaves no button checked.
    if (stored >= 0 && stored < 4)
        const_cast<QRadioButton*>(all[stored])->setChecked(true);
}

// Saves the choice however the dialog was closed, cancelling included. The buttons still exist at
// this point, because Qt deletes child widgets in the base destructor, after this body.
TImportBadSeriesTypesForm::~TImportBadSeriesTypesForm()
{
    try {
        AppIniFile().WriteInteger(QStringLiteral("TImportBadSeriesTypesForm"), QStringLiteral("STDTYPE1"), Checked());
    } catch (...) {
        // A destructor must not throw; the choice is lost with a log line.
        LogCurrentException(QStringLiteral("BadSeries"));
    }
}

// Returns -1 when nothing is checked, so callers must handle it before using the result as a
// choice.
int TImportBadSeriesTypesForm::Checked() const
{
    const QRadioButton* all[] = {CheckOther, CheckFromFarmNet, CheckFromMedZakaz, CheckFromRoszdravnadzor};
    for (int i = 0; i < 4; ++i)
        if (all[i]->isChecked())
            return i;
    return -1;
}
