/*
 * Shows the currencies above and the rates of the current one below, in a splitter whose lower
 * height is kept in the program's settings between openings. FormCreate redirects the add, change
 * and delete actions to a handler that takes the detail grid into account, and the destructor
 * stores the height.
 */
#include "refbooks/r7RefValutesUnit.h"

#include "core/Exception.h"
#include "grid/kmDBGrid.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefElementValutesUnit.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QDebug>
#include <QMessageBox>
#include <QSplitter>

namespace {

// Serves both as the height for a first opening and as the fallback when the splitter has no
// second pane at closing.
constexpr int valutesDetailDesignHeight = 150;

} // namespace

void tR7RefValutesForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Справочник валют"));
    for (QAction* action : {ActionAdd, ActionUpdate, ActionDelete}) {
        // The connections from the base FormCreate must go first, otherwise one click would run
        // both the old handler and the new one.
        disconnect(action, &QAction::triggered, this, nullptr);
        connect(action, &QAction::triggered, this, [this, action] { DetailAwareAction(action); });
    }
    GridDetail->show();
    try {
        const int height = AppIniFile().ReadSplitter(QString::fromLatin1(metaObject()->className()), QStringLiteral("splitter"),
                                                     valutesDetailDesignHeight, 20, 0);
        // The list takes every change of the window's height; the rates keep theirs.
        Splitter->setStretchFactor(0, 1);
        Splitter->setStretchFactor(1, 0);
        // A splitter 600 high with a stored 150 gives 450 and 150. If it is only 200 high, both
        // panes ask for 150 and QSplitter scales them to fit.
        Splitter->setSizes({qMax(Splitter->height() - height, height), height});
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Ошибка"), ExceptionMessage(e));
    }
}

tR7RefValutesForm::~tR7RefValutesForm()
{
    // An exception leaving a destructor would end the program, so a failed write is only logged.
    try {
        if (GridDetail)
            AppIniFile().WriteInteger(QString::fromLatin1(metaObject()->className()), QStringLiteral("splitter"),
                                      qMax(20, Splitter->sizes().value(1, valutesDetailDesignHeight)));
    } catch (const std::exception& e) {
        qWarning().noquote() << "tR7RefValutesForm: writing the splitter:" << ExceptionMessage(e);
    }
}

TkmRefElementClass tR7RefValutesForm::GetElementClass()
{
    return &tr7RefElementValutes::staticMetaObject;
}

// The rates are read again for the current currency.
void tR7RefValutesForm::DetailRowsChanged(QAction*)
{
    TableAfterScroll(Table());
}
