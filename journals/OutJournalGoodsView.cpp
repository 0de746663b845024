// The sales journal's grid behaviour: cell colours, selection of all rows and the incremental
// search by goods name.
#include "journals/OutJournalGoodsForm.h"

#include "core/kmMath.h"
#include "grid/kmDBGrid.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmGraphicsDraw.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/Field.h"
#include "platform/tables/Table.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>

namespace outJournalGoodsView {
namespace {

// Hands the grid's key presses to the window.
class TGridKeys : public QObject
{
public:
    TGridKeys(TOutJournalGoodsForm* Form, QObject* Parent) : QObject(Parent), FForm(Form) {}
    // A key the window accepts is swallowed by returning true, so the grid does not act on it as
    // well; a refused key and other events go on as usual.
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(Event);
            if (FForm->GridKeyPress(key->key(), key->text()))
                return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    TOutJournalGoodsForm* FForm;
};

// A missing column or a null value reads as 0.0, so the price comparison in the cell handler also
// works on datasets without these columns.
double viewDbl(TDataSet* t, const char* name)
{
    TField* f = t->FindField(QString::fromLatin1(name));
    return f && !f->IsNull() ? f->AsFloat() : 0.0;
}

} // namespace
} // namespace outJournalGoodsView

void TOutJournalGoodsForm::InitGridView()
{
    TAppIniFile& ini = AppIniFile();
    Grid->ShowColumnProperties().SetValue(QStringLiteral("NOT_SHIPPED"), QString(), ini.GetColorNotShipped(),
                                          ini.GetColorNotShippedBG(), bvUnassigned);
    Grid->SetShowColumnProperty(QStringLiteral("SELECTED"), QString(), ini.GetColorSelected(), ini.GetColorSelectedBG(),
                                false);
    Grid->SetShowColumnProperty(QStringLiteral("MAX_PERCENT"), QString(), clNone,
                                ini.GetColorCenaProducerToCenaReestr(), false);
    // The handler returns early while the table is not open or the controls are disabled, so bulk
    // work on the table is not slowed by colouring. The three tests are independent: one row can
    // get the not-shipped, the selected and the price colours in turn, in this order.
    Grid->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& AFont, TColor& Background, bool Highlight) {
        if (!Field || !TableOpen() || FTable->ControlsDisabled() || Highlight)
            return;
        if (TField* shipped = FTable->FindField(QStringLiteral("DATE_SHIPPING_OI")); shipped && shipped->IsNull())
            Grid->GetShowColumnProperty(QStringLiteral("NOT_SHIPPED"), Field, AFont, Background);
        if (FSelection->IsSelected(FTable->FieldByName(QStringLiteral("ID"))->AsString()))
            Grid->GetShowColumnProperty(QStringLiteral("SELECTED"), Field, AFont, Background);
        const double rp = outJournalGoodsView::viewDbl(FTable, "PRICE_RP"), reg = outJournalGoodsView::viewDbl(FTable, "PRICE_REGISTRY_CARDS");
        if ((rp != 0 || reg != 0) && MinMoreThan({rp, reg}, 0) < outJournalGoodsView::viewDbl(FTable, "PRICE_FIRST_CARDS"))
            Grid->GetShowColumnProperty(QStringLiteral("MAX_PERCENT"), Field, AFont, Background);
    };
    // Each tuple holds the address of the action member to fill. The type is copied into the
    // lambda under a new name, since C++17 does not let a structured binding be captured directly.
    for (auto [action, name, caption, type] :
         {std::tuple{&NSelAllPos, "NSelAllPos", "Выделить все", TSelectionType::stAll},
          std::tuple{&NDeSelAllPos, "NDeSelAllPos", "Снять пометки с выделенных", TSelectionType::stNone},
          std::tuple{&NInvertPos, "NInvertPos", "Инвертировать выделенные", TSelectionType::stInvert}}) {
        *action = new QAction(QString::fromUtf8(caption), this);
        (*action)->setObjectName(QLatin1String(name));
        addAction(*action);
        connect(*action, &QAction::triggered, this, [this, t = type] { NSelAllPosClick(t); });
    }
    NSelAllPos->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    BufferText = new QLabel(Grid->parentWidget());
    BufferText->setObjectName(QStringLiteral("BufferText"));
    Grid->parentWidget()->layout()->addWidget(BufferText);
    Grid->installEventFilter(new outJournalGoodsView::TGridKeys(this, Grid));
}

void TOutJournalGoodsForm::NSelAllPosClick(TSelectionType Type)
{
    if (!TableOpen())
        return;
    // The filter by selected rows is lifted first, because marking or inverting has to meet the
    // unmarked rows too; it is put back after the marks have changed.
    const bool filtered = NFilterSelected->isChecked();
    if (filtered) {
        NFilterSelected->setChecked(false);
        ApplyTableFilter();
    }
    // Taken after the filter is off and used before it is on again, so the number refers to the
    // same set of rows both times.
    const int back = FTable->RecNo();
    FTable->DisableControls();
    {
        TMyWait wait(QStringLiteral("Идет обработка списка"));
        FSelection->SetSelectionAll(Type, QStringLiteral("ID"));
    }
    FTable->SetRecNo(back);
    if (filtered) {
        NFilterSelected->setChecked(true);
        ApplyTableFilter();
    }
    FTable->EnableControls();
}

QString TOutJournalGoodsForm::ThSearchBuffer() const
{
    // The label is the buffer itself, so the user sees what has been typed; without the label the
    // buffer reads as empty.
    return BufferText ? BufferText->text() : QString();
}

void TOutJournalGoodsForm::SetThSearchBuffer(const QString& Value)
{
    if (BufferText)
        BufferText->setText(Value);
}

bool TOutJournalGoodsForm::SearchKey(const QString& Text)
{
    if (!TableOpen() || Pager->currentIndex() != 1 || Grid->SelectedField() == nullptr
        || Grid->SelectedField()->FieldName().compare(QLatin1String("NAME_GOODS"), Qt::CaseInsensitive) != 0)
        return false;
    // Arrow and function keys bring no text, and Enter brings "\r"; both leave the buffer as it
    // is.
    if (Text.size() != 1 || Text == QLatin1String("\r"))
        return false;
    const QChar c = Text.at(0);
    // Other characters end the search: Backspace arrives as one control character and empties the
    // whole buffer, then still goes to the grid.
    if (!(c.isLetterOrNumber() || QStringLiteral(" \"+,-=`").contains(c))) {
        SetThSearchBuffer(QString());
        return false;
    }
    const QString buffer = ThSearchBuffer() + c;
    SetThSearchBuffer(buffer);
    const QString current = FTable->FieldByName(QStringLiteral("NAME_GOODS"))->AsString();
    // The row stays while its name still fits: at АСПИРИН, typing "а" and "с" moves nothing, but
    // "ц" makes the buffer "асц" and Locate looks for a name starting so. Without a match the
    // character still stays in the buffer.
    if (!current.toUpper().startsWith(buffer.toUpper()))
        FTable->Locate(QStringLiteral("NAME_GOODS"), buffer, TLocateOptions(loCaseInsensitive | loPartialKey));
    return true;
}

bool TOutJournalGoodsForm::GridKeyPress(int Key, const QString& Text)
{
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && ActionEnter->isVisible() && ActionEnter->isEnabled()) {
        ActionEnterExecute();
        return true;
    }
    return SearchKey(Text);
}
