#include "refbooks/GetValStringUnit.h"

#include "gui/kmComboEdit.h"

#include <QToolButton>
#include <QVBoxLayout>

TGetValStringForm::TGetValStringForm(QWidget* Owner) : TGetValBaseForm(Owner)
{
    setObjectName(QStringLiteral("GetValStringForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Edit = new TkmComboEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    layout->addWidget(Edit);
    SetButtonVisible(false);
    WatchKeys(this);
}

bool TGetValStringForm::ButtonVisible() const
{
    return !Edit->Button()->isHidden() && Edit->Button()->width() > 0;
}

void TGetValStringForm::SetButtonVisible(bool Value)
{
    Edit->Button()->setVisible(Value);
}

QWidget* TGetValStringForm::SizeContent()
{
    return Edit;
}

void TGetValStringForm::showEvent(QShowEvent* e)
{
    TGetValBaseForm::showEvent(e);
    Edit->setFocus();
    if (SelText)
        Edit->selectAll();
    else
        Edit->setCursorPosition(int(Edit->text().size()));
}
