// The registers' row commands: opening and deleting documents, the selection and its filter, the
// scanner, the double click and the cell colours.
#include "journals/InvoicesListForm.h"

#include "core/Exception.h"
#include "core/Questions.h"
#include "core/kmStringUtilsConv.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitGoods.h"
#include "grid/kmDBGrid.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "journals/InvoicesListOps.h"
#include "platform/tables/Table.h"
#include "shell/IniUnit.h"

#include <QAction>

namespace invoicesListFormCommands {
namespace {

// A colour of 0 counts as unset just like clNone, so paint leaves the cell alone for a stored 0.
bool none(TColor c)
{
    return c == clNone || c == 0;
}

// Overwrites only the colours that are set: a step that gives a font colour alone keeps the
// background an earlier step chose.
void paint(TGridFont& Font, TColor& Background, TColor FontColor, TColor BackColor)
{
    if (!none(FontColor))
        Font.Color = FontColor;
    if (!none(BackColor))
        Background = BackColor;
}

} // namespace
} // namespace invoicesListFormCommands

// Creates the form registered under DocumentClass and hands it the current row's id through
// IInterfaceID. A form without that interface stays open with no id set, and a class that yields
// no form ends the command silently.
void TInvoicesListForm::NChangeClick()
{
    if (!TableOpen()) {
        CreateHintW(QStringLiteral("Таблица не открыта"));
        return;
    }
    const qint64 id = CurrentID();
    if (id == 0) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return;
    }
    TForm* f = CreateRegisteredForm(DocumentClass());
    if (!f)
        return;
    f->show();
    IInterfaceID* intf = nullptr;
    if (GetInterfaceID(f, intf) && intf)
        intf->SetActiveID(id);
}

// Deletes the selected documents, or the current one when nothing is selected. The question gives
// the date, number and storage only for a single current row; for a selection it has just the kind
// text.
void TInvoicesListForm::NDelClick()
{
    if (!TableOpen()) {
        CreateHintW(QStringLiteral("Таблица не открыта!"));
        return;
    }
    if (CurrentID() == 0) {
        CreateHintW(QStringLiteral("Таблица пуста!"));
        return;
    }
    QString text = QStringLiteral("Вы хотите удалить ") + DeleteKindText(HasSelection());
    if (!HasSelection()) {
        const auto value = [this](const char* name) {
            const TField* f = FTable->FindField(QLatin1String(name));
            return f ? f->AsString() : QString();
        };
        text += QStringLiteral("\r\n от ") + value("DATE_DOC") + QStringLiteral(" № ") + value("NUMBER_DOC")
                + QStringLiteral("\r\nСклад: ") + value("NAME_STORAGE") + u'?';
    }
    if (AskConfirm(text) != 1)
        return;
    // The ids are collected before the deletion because both calls below need them. The local
    // table is not touched, so the deleted rows stay listed until the next Open; an exception from
    // DeleteInvoices skips the balances.
    const QList<qint64> ids = ChosenIDs();
    try {
        TMyWait wait(QStringLiteral("Идет удаление"));
        DeleteInvoices(*Module(), Kind(), ids);
        SetGoodsBalances(ids);
        CreateHint(QStringLiteral("Накладная удалена!\rДля обновления информации нажмите кнопку \"Обновить\"!"));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), DeleteErrorHeader());
    }
}

void TInvoicesListForm::NSelectClick()
{
    if (!TableOpen() || CurrentID() == 0)
        return;
    FSelection->InvertSelection(QString());
    // Toggling a row recounts the totals only while this button is checked, since a recount walks
    // the table.
    if (BtnAutoPeresOstat->isChecked())
        ShowSummary(true, true);
    Grid->viewport()->update();
}

void TInvoicesListForm::SelectAll(int Type)
{
    if (!TableOpen())
        return;
    // With the filter on only selected rows pass, so selecting or inverting would miss the hidden
    // ones. The filter is lifted for the work and put back afterwards; each change of the check
    // mark is followed by ApplySelectionFilter, which carries it to the table and recounts.
    const bool filtered = NSelFilter->isChecked();
    if (filtered) {
        NSelFilter->setChecked(false);
        ApplySelectionFilter();
    }
    {
        TMyWait wait(QStringLiteral("Идет обработка списка"));
        FSelection->SetSelectionAll(TSelectionType(Type), QStringLiteral("ID"));
    }
    if (filtered) {
        NSelFilter->setChecked(true);
        ApplySelectionFilter();
    }
    Grid->viewport()->update();
}

void TInvoicesListForm::NSelFilterClick()
{
    // The filter changes first, so that First lands on a row that passes it.
    ApplySelectionFilter();
    if (TableOpen())
        FTable->First();
}

// Goes through the action, so the rights and data checks made by EnableCommands hold for a double
// click too.
void TInvoicesListForm::GridDblClick()
{
    QAction* a = DblClickSelects() ? NSelect : NChange;
    if (a->isEnabled())
        a->trigger();
}

void TInvoicesListForm::ScannerEvent(QString& Code)
{
    if (!TableOpen() || FTable->IsEmpty() || !Module())
        return;
    const QString code = Code;
    // The code is taken out of the caller's string once the list can be searched, found or not;
    // with no open list it is left there untouched.
    Code.clear();
    const TidTypeRec r = Module()->Goods().GetIDByBarcode(code, static_cast<TIDType>(BarcodeType()));
    if (r.ID != 0 && FTable->Locate(QStringLiteral("ID"), r.ID))
        CreateHint(QStringLiteral("Найден документ с данным штрихкодом: ") + code);
    else
        CreateHintW(QStringLiteral("Нет документов с подходящим штрихкодом: ") + code);
}

void TInvoicesListForm::OwnCellParams(TField*, TGridFont&, int&) const {}

// Colours one cell in steps, each painting over the one before: selection, the register's own
// step, missing shipping date, overdue payment, additional fields, waybill. The order is therefore
// the priority, and moving a step changes which colour wins.
void TInvoicesListForm::GridGetCellParams(TField* Field, TGridFont& Font, int& Background)
{
    if (!Field || !TableOpen() || FTable->IsEmpty())
        return;
    const auto field = [this](const QString& name) { return FTable->FindField(name); };
    const auto rule = [&](const char* name) { Grid->GetShowColumnProperty(QLatin1String(name), Field, Font, Background); };
    const TField* id = field(QStringLiteral("ID"));
    if (id && FSelection->IsSelected(id->AsString()))
        rule("SELECTED");
    OwnCellParams(Field, Font, Background);
    const TField* shipping = field(QStringLiteral("DATE_SHIPPING"));
    if (!shipping || shipping->IsNull())
        rule("DATE_SHIPPING_CLEAN");
    // Only the deadline's own cell is marked, and only from the day after: a deadline of today is
    // not yet overdue.
    if (Field->FieldName().compare(QLatin1String("PAY_DEADLINE"), Qt::CaseInsensitive) == 0 && !Field->IsNull()
        && Field->AsDateTime().date() < QDate::currentDate())
        rule("PAY_DEADLINE");
    // Fields are applied in the order of FArrAIT, so of two fields that set the same colour the
    // later one shows. A field with no colours is skipped before its value is read.
    for (const TAdvInfoTypes& t : FArrAIT) {
        if (invoicesListFormCommands::none(t.color1) && invoicesListFormCommands::none(t.color1bg) && invoicesListFormCommands::none(t.color2) && invoicesListFormCommands::none(t.color2bg))
            continue;
        try {
            const TField* f = field(QStringLiteral("ADVINFO") + QString::number(t.ID));
            if (!f)
                continue;
            const QString v = f->AsString();
            bool second = false;
            switch (t.TypeID) {
            case aitBool: second = !StrToBoolProtected(v); break;
            case aitDate: second = StrToDateTimeProtected(v, QDateTime()).isValid(); break;
            case aitDouble: second = StrToFloatProtected(v) != 0; break;
            default: second = !v.isEmpty(); break;
            }
            if (second)
                invoicesListFormCommands::paint(Font, Background, t.color2, t.color2bg);
            else
                invoicesListFormCommands::paint(Font, Background, t.color1, t.color1bg);
        } catch (...) {
            // A value that does not read leaves the cell as it is.
        }
    }
    // Last step, so a waybill colour that is set covers all the earlier ones; an unset one lets
    // them through.
    TAppIniFile& ini = AppIniFile();
    const TField* wb = field(QStringLiteral("ID_WAYBILL_ROWS"));
    if (!wb || wb->IsNull())
        invoicesListFormCommands::paint(Font, Background, ini.GetColorInvoiceNotInWaybill(), ini.GetColorInvoiceNotInWaybillBackground());
    else
        invoicesListFormCommands::paint(Font, Background, ini.GetColorInvoiceInWaybill(), ini.GetColorInvoiceInWaybillBackground());
}
