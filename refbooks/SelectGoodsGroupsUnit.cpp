/*
 * Shows the goods groups as a check-box tree and hands back the choice as an id list and a SQL
 * condition. SelectGoodsGroups runs the whole path: it fills the checks from IDs, shows the form
 * modally and reads both results from the same tree after OK. The tree is filled in the
 * constructor, so checks can be set as soon as the form exists.
 */
#include "refbooks/SelectGoodsGroupsUnit.h"

#include "dbkit/IDArrayUnit.h"
#include "gui/Forms.h"
#include "refbooks/r7TreeViewHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

TSelectGoodsGroupsForm::TSelectGoodsGroupsForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("SelectGoodsGroupsForm"));
    setWindowTitle(QStringLiteral("Выбор товарных групп:"));
    resize(460, 540);
    auto* main = new QVBoxLayout(this);
    PanelTop = new QWidget(this);
    auto* top = new QHBoxLayout(PanelTop);
    top->setContentsMargins(0, 0, 0, 0);
    LabCap = new QLabel(PanelTop);
    LabCap->setObjectName(QStringLiteral("LabCap"));
    top->addWidget(LabCap);
    main->addWidget(PanelTop);
    Tree = new TVirtualStringTree(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    main->addWidget(Tree, 1);
    auto* buttons = new QHBoxLayout;
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    main->addLayout(buttons);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The helper is handed the tree it works on, and the tree has to be filled before
    // SetCheckedIDs, which sets checks on nodes that exist.
    Helper = new TTreeViewHelperGoodsGroups(Tree);
    Helper->GenerateList();
}

void TSelectGoodsGroupsForm::SetCheckedIDs(const QString& IDs)
{
    Tree->BeginUpdate();
    // Clears first, so ids missing from the list end unchecked.
    Helper->SetCheckedAll(TmyCheckType::mctUncheck);
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString& part : IDs.split(separators, Qt::SkipEmptyParts)) {
        // Parts that are not numbers are skipped: "7; 12,x" checks 7 and 12.
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (ok)
            Helper->SetChecked(id, Qt::Checked);
    }
    Tree->EndUpdate();
}

QString TSelectGoodsGroupsForm::CheckedIDs() const
{
    QStringList ids;
    for (qint64 id : Helper->GetCheckedIDsArr())
        ids << QString::number(id);
    return ids.join(u',');
}

QString TSelectGoodsGroupsForm::CheckedSQL(const QString& FieldName, const QString& FieldCodeName) const
{
    TIDArray arrays;
    Helper->GenCheckedArrays(&arrays);
    return TTreeViewHelperGoodsGroups::GenCheckedSQLFromArrays(FieldName, FieldCodeName, arrays, true);
}

bool SelectGoodsGroups(const QString& FieldName, const QString& FieldCodeName, QString& IDs, const QString& Caption,
                       QString& SQL)
{
    SQL.clear();
    TSelectGoodsGroupsForm form;
    form.LabCap->setText(Caption);
    // Without a caption the panel would leave an empty strip above the tree.
    form.PanelTop->setVisible(!Caption.isEmpty());
    form.SetCheckedIDs(IDs);
    if (ShowModal(&form) != QDialog::Accepted)
        return false;
    IDs = form.CheckedIDs();
    SQL = form.CheckedSQL(FieldName, FieldCodeName);
    return true;
}
