// The settings-page workstation for the general pages, which also change values of the whole
// process (formats, the temporary folder, the grid style, the application's style): each test
// puts them back. Notices are read from the notice stack.
#ifndef SETTINGS_UI_TESTS_GENERALPAGESFIXTURE_H
#define SETTINGS_UI_TESTS_GENERALPAGESFIXTURE_H

#include "core/SysUtils.h"
#include "core/kmRationalUnit.h"
#include "grid/kmdbGridSaver.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmStylesUnit.h"
#include "settings_ui/tests/ParamsPageFixture.h"

#include <QStringList>

class GeneralPagesTest : public ParamsPageTest
{
protected:
    void TearDown() override
    {
        TkmStyleUtils::SetStyle(QString());
        ParamsPageTest::TearDown();
    }

    // "header|message" of every notice on screen.
    static QStringList notices()
    {
        QStringList texts;
        for (TDesktopAlert* a : HintStack()->Alerts())
            texts << a->HeaderText() + u'|' + a->MessageText();
        return texts;
    }

    const TScopedValue<TFormatSettings> formats{FormatSettings};
    const TScopedSetting<QString> tempDir{SetLocalTempDirValue, QString()};
    const TScopedValue<std::atomic<bool>> pow10{::Pow10AsDecimal};
    const TScopedValue<TGlobalGridOptions> gridOptions{GlobalGridOptions(), TGlobalGridOptions()};
};

#endif // SETTINGS_UI_TESTS_GENERALPAGESFIXTURE_H
