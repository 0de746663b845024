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

const bool valutesFormRegistered = [] {
    RegisterRefFormClass<tR7RefValutesForm>();
    return true;
}();

constexpr int valutesDetailDesignHeight = 150;

QString valutesRowID(TDataSet* Table)
{
    if (!Table || !Table->Active() || Table->IsEmpty())
        return QString();
    TField* id = Table->FindField(QStringLiteral("ID"));
    return id ? id->AsString() : QString();
}

} // namespace

void tR7RefValutesForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Справочник валют"));
    for (QAction* action : {ActionAdd, ActionUpdate, ActionDelete})
        disconnect(action, &QAction::triggered, this, nullptr);
    connect(ActionAdd, &QAction::triggered, this, [this] { ActionAddClick(); });
    connect(ActionUpdate, &QAction::triggered, this, [this] { ActionUpdateClick(); });
    connect(ActionDelete, &QAction::triggered, this, [this] { ActionDeleteClick(); });
    GridDetail->show();
    try {
        const int height = AppIniFile().ReadSplitter(QString::fromLatin1(metaObject()->className()), QStringLiteral("splitter"),
                                                     valutesDetailDesignHeight, 20, 0);
        const int total = qMax(Splitter->height(), height + 100);
        Splitter->setSizes({total - height, height});
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Ошибка"), ExceptionMessage(e));
    }
}

tR7RefValutesForm::~tR7RefValutesForm()
{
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

bool tR7RefValutesForm::DetailFocused() const
{
    const QWidget* focus = focusWidget();
    return focus && (focus == GridDetail || GridDetail->isAncestorOf(focus));
}

QString tR7RefValutesForm::CurrentID() const
{
    return valutesRowID(Table());
}

void tR7RefValutesForm::ReloadRates()
{
    TableAfterScroll(Table());
}

void tR7RefValutesForm::ActionAddClick()
{
    if (!DetailFocused()) {
        ActionAddExecute();
        return;
    }
    const QString id = CurrentID();
    if (id.isEmpty())
        return;
    try {
        Element()->SetID(id);
        Element()->ClearValuesDetail();
        Element()->InsertDialogdetail();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
    ReloadRates();
}

void tR7RefValutesForm::ActionUpdateClick()
{
    if (!DetailFocused()) {
        ActionUpdateExecute();
        return;
    }
    const QString id = CurrentID();
    if (id.isEmpty())
        return;
    const QString rate = valutesRowID(TableDetail());
    if (rate.isEmpty()) {
        ActionAddClick();
        return;
    }
    try {
        Element()->SetID(id);
        Element()->SetIDDetail(rate);
        Element()->UpdateDialogDetail();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
    ReloadRates();
}

void tR7RefValutesForm::ActionDeleteClick()
{
    if (!DetailFocused()) {
        ActionDeleteExecute();
        return;
    }
    const QString rate = valutesRowID(TableDetail());
    if (CurrentID().isEmpty() || rate.isEmpty())
        return;
    try {
        Element()->DeleteDetail(rate);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
    ReloadRates();
}
