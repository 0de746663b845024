/*
 * Lets the user check grouping levels and move them up or down in a list. SetLevels fills the
 * list, the two arrow buttons move the current line through Swap, and CheckedOrder reads the
 * result back. Each line carries the index of its level as item data, so the lines can be
 * reordered without losing track of which level they stand for.
 */
#include "refbooks/EditGroupsOrderUnit.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TEditGroupsOrderForm::TEditGroupsOrderForm(QWidget* AOwner) : QDialog(AOwner)
{
    setWindowTitle(QStringLiteral("Сортировка групп"));
    EditGroups = new QListWidget(this);
    ToolButton2 = new QToolButton(this);
    ToolButton2->setArrowType(Qt::UpArrow);
    ToolButton2->setToolTip(QStringLiteral("Переместить сортировку на уровень выше"));
    ToolButton1 = new QToolButton(this);
    ToolButton1->setArrowType(Qt::DownArrow);
    ToolButton1->setToolTip(QStringLiteral("Переместить сортировку на уровень ниже"));
    ButtonOK = new QPushButton(QStringLiteral("Принять"), this);
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);

    auto* tools = new QHBoxLayout;
    tools->addWidget(ToolButton2);
    tools->addWidget(ToolButton1);
    tools->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(EditGroups);
    layout->addLayout(buttons);

    connect(ToolButton1, &QToolButton::clicked, this, &TEditGroupsOrderForm::ToolButton1Click);
    connect(ToolButton2, &QToolButton::clicked, this, &TEditGroupsOrderForm::ToolButton2Click);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Example: three names with Order {2, 0}. Level 2 is found in row 2 and swapped with row 0, giving
// 2, 1, 0; level 0 is then found in row 2 and swapped with row 1, giving 2, 0, 1 with the first
// two checked. An index that matches no line is passed over.
void TEditGroupsOrderForm::SetLevels(const QStringList& Names, const QList<int>& Order)
{
    EditGroups->clear();
    for (int i = 0; i < Names.size(); ++i) {
        auto* item = new QListWidgetItem(Names[i], EditGroups);
        item->setData(Qt::UserRole, i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Each level in use is checked and swapped into the place of its position in the order.
    for (int pos = 0; pos < Order.size(); ++pos) {
        for (int row = 0; row < EditGroups->count(); ++row) {
            if (EditGroups->item(row)->data(Qt::UserRole).toInt() != Order[pos])
                continue;
            EditGroups->item(row)->setCheckState(Qt::Checked);
            // Order may be longer than the list when it holds repeated or unknown indexes; a
            // position past the end has no row to swap with.
            if (pos < EditGroups->count())
                Swap(row, pos);
            // Level indexes are unique, so there is no second match to look for.
            break;
        }
    }
    // Gives the arrow buttons a line to work on straight away.
    if (EditGroups->count() > 0)
        EditGroups->setCurrentRow(0);
}

// Unchecked lines between checked ones are skipped, so they do not affect the order returned.
QList<int> TEditGroupsOrderForm::CheckedOrder() const
{
    QList<int> out;
    for (int row = 0; row < EditGroups->count(); ++row)
        if (EditGroups->item(row)->checkState() == Qt::Checked)
            out.append(EditGroups->item(row)->data(Qt::UserRole).toInt());
    return out;
}

// The higher row is taken out first so that the lower number still points at its item, and the
// lower row is put back first so that the higher number is right again. Swap(0, 2) on a, b, c
// leaves b, then c, b, then c, b, a. The items themselves move, so check marks and level indexes
// go with them.
void TEditGroupsOrderForm::Swap(int A, int B)
{
    if (A == B)
        return;
    const int lo = std::min(A, B), hi = std::max(A, B);
    QListWidgetItem* high = EditGroups->takeItem(hi);
    QListWidgetItem* low = EditGroups->takeItem(lo);
    EditGroups->insertItem(lo, high);
    EditGroups->insertItem(hi, low);
}

void TEditGroupsOrderForm::ToolButton1Click()
{
    const int row = EditGroups->currentRow();
    if (row < 0 || row >= EditGroups->count() - 1)
        return;
    Swap(row, row + 1);
    // The selection follows the moved line, so repeated clicks carry the same line further.
    EditGroups->setCurrentRow(row + 1);
}

void TEditGroupsOrderForm::ToolButton2Click()
{
    const int row = EditGroups->currentRow();
    // Covers both no selection (-1) and the top line (0).
    if (row <= 0)
        return;
    Swap(row, row - 1);
    EditGroups->setCurrentRow(row - 1);
}
