/*
 * Edits a template's datasets and script in a dialog that works on copies. The constructor copies
 * the datasets into FDatasets, and one set of fields serves whichever row FCurrent names: show()
 * loads a row into the fields and store() puts the fields back into that row. Whatever changes the
 * row must therefore store first and show afterwards. The template is written in Apply() alone,
 * after the whole list has passed its checks, so a cancelled or refused edit leaves it as it was.
 * EditFrxTemplateData() runs the dialog until the edit is accepted or dropped.
 */
#include "reports/designer/FrxTemplateDataUnit.h"

#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"
#include "platform/report/FrxReport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The tag is compared without regard to case. Whatever is not a query is treated as a link to a
// dataset of the program, with only its name open to editing.
bool IsQuery(const TfrxObjectDef& Def)
{
    return Def.Tag.compare(QStringLiteral("Query"), Qt::CaseInsensitive) == 0;
}

QString ItemText(const TfrxObjectDef& Def)
{
    return Def.Prop(QStringLiteral("Name")) + (IsQuery(Def) ? QStringLiteral(" (запрос)") : QStringLiteral(" (набор программы)"));
}

} // namespace

// The list is filled before its row signal is connected, so filling it cannot run store() on
// fields that are still empty.
TFrxTemplateDataForm::TFrxTemplateDataForm(const TfrxReport& Report, QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("FrxTemplateDataForm"));
    setWindowTitle(QStringLiteral("Наборы данных и скрипт отчета"));
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    layout->addWidget(Pages);

    auto* data = new QWidget(Pages);
    auto* dataLayout = new QHBoxLayout(data);
    auto* left = new QVBoxLayout;
    ListDatasets = new QListWidget(data);
    left->addWidget(ListDatasets, 1);
    ButtonAddLink = new QPushButton(QStringLiteral("Добавить набор программы"), data);
    ButtonAddQuery = new QPushButton(QStringLiteral("Добавить запрос"), data);
    ButtonDelete = new QPushButton(QStringLiteral("Удалить"), data);
    for (QPushButton* b : {ButtonAddLink, ButtonAddQuery, ButtonDelete})
        left->addWidget(b);
    dataLayout->addLayout(left);
    auto* form = new QFormLayout;
    EditName = new QLineEdit(data);
    EditSQL = new QPlainTextEdit(data);
    EditParams = new QPlainTextEdit(data);
    EditParams->setToolTip(QStringLiteral("По строке на параметр: ИМЯ=выражение отчета"));
    form->addRow(QStringLiteral("Имя:"), EditName);
    form->addRow(QStringLiteral("SQL:"), EditSQL);
    form->addRow(QStringLiteral("Параметры:"), EditParams);
    dataLayout->addLayout(form, 2);
    Pages->addTab(data, QStringLiteral("Наборы данных"));

    auto* script = new QWidget(Pages);
    auto* scriptLayout = new QVBoxLayout(script);
    EditLanguage = new QComboBox(script);
    EditLanguage->addItems({QStringLiteral("PascalScript"), QStringLiteral("JScript")});
    scriptLayout->addWidget(EditLanguage);
    EditScript = new QPlainTextEdit(script);
    EditScript->setFont(QFont(QStringLiteral("Monospace")));
    scriptLayout->addWidget(EditScript, 1);
    Pages->addTab(script, QStringLiteral("Скрипт"));

    auto* buttons = new QDialogButtonBox(this);
    ButtonOk = buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // Accepting only closes the dialog; the checks run afterwards, when EditFrxTemplateData()
    // calls Apply().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(760, 480);

    // The script of the template, also where the report keeps it in its ScriptText.
    EditScript->setPlainText(Report.ScriptText());
    // findText() gives -1 for a language that is not in the list, and qMax turns that into 0,
    // PascalScript. MatchFixedString ignores case, so "pascalscript" is found too.
    EditLanguage->setCurrentIndex(qMax(0, int(EditLanguage->findText(Report.ScriptLanguage(), Qt::MatchFixedString))));
    if (const TfrxObjectDef* sets = Report.Template.Child(QStringLiteral("Datasets")))
        FDatasets = sets->Children;
    for (const TfrxObjectDef& d : std::as_const(FDatasets))
        ListDatasets->addItem(ItemText(d));
    // When the signal comes, FCurrent still names the row being left, so store() has to run before
    // show() moves FCurrent and overwrites the fields.
    connect(ListDatasets, &QListWidget::currentRowChanged, this, [this](int Row) {
        store();
        show(Row);
    });
    connect(ButtonAddQuery, &QPushButton::clicked, this, [this] { AddQuery(); });
    connect(ButtonAddLink, &QPushButton::clicked, this, [this] { AddLink(); });
    connect(ButtonDelete, &QPushButton::clicked, this, [this] { DeleteCurrent(); });
    // With an empty list no row change ever comes from the constructor, so this direct call with
    // -1 is what disables the fields.
    show(FDatasets.isEmpty() ? -1 : 0);
    if (!FDatasets.isEmpty())
        ListDatasets->setCurrentRow(0);
}

// A row outside the list, such as the -1 of a list without a current row, becomes -1: the fields
// are emptied and disabled. This overload hides QWidget::show() inside the class, so a bare show()
// here does not compile.
void TFrxTemplateDataForm::show(int Row)
{
    FCurrent = Row >= 0 && Row < FDatasets.size() ? Row : -1;
    const bool query = FCurrent >= 0 && IsQuery(FDatasets[FCurrent]);
    EditName->setEnabled(FCurrent >= 0);
    EditSQL->setEnabled(query);
    EditParams->setEnabled(query);
    ButtonDelete->setEnabled(FCurrent >= 0);
    EditName->setText(FCurrent >= 0 ? FDatasets[FCurrent].Prop(QStringLiteral("Name")) : QString());
    QString sql, params;
    if (query) {
        const TfrxObjectDef& q = FDatasets[FCurrent];
        if (const TfrxObjectDef* text = q.Child(QStringLiteral("SQL")))
            sql = text->Text;
        // Each parameter becomes one "NAME=value" line, the form that store() splits again.
        for (const TfrxObjectDef& p : q.Children)
            if (p.Tag.compare(QStringLiteral("Param"), Qt::CaseInsensitive) == 0)
                params += p.Prop(QStringLiteral("Name")) + u'=' + p.Prop(QStringLiteral("Value")) + u'\n';
    }
    EditSQL->setPlainText(sql);
    EditParams->setPlainText(params);
}

// Does nothing while FCurrent is -1; AddQuery(), AddLink() and DeleteCurrent() rely on that to
// switch rows without writing the fields anywhere.
void TFrxTemplateDataForm::store()
{
    if (FCurrent < 0 || FCurrent >= FDatasets.size())
        return;
    TfrxObjectDef& d = FDatasets[FCurrent];
    d.SetProp(QStringLiteral("Name"), EditName->text().trimmed());
    if (IsQuery(d)) {
        // A query's children are built anew from the two text fields, so a parameter line the user
        // removed disappears from the query as well.
        d.Children.clear();
        d.AddChild(QStringLiteral("SQL")).Text = EditSQL->toPlainText();
        for (const QString& line : EditParams->toPlainText().split(u'\n', Qt::SkipEmptyParts)) {
            // Only the first "=" splits the line: "P=A=B" gives the name P and the value "A=B". A
            // line without "=" is a name with an empty value.
            const qsizetype eq = line.indexOf(u'=');
            TfrxObjectDef& p = d.AddChild(QStringLiteral("Param"));
            p.SetProp(QStringLiteral("Name"), (eq < 0 ? line : line.left(eq)).trimmed());
            p.SetProp(QStringLiteral("Value"), eq < 0 ? QString() : line.mid(eq + 1).trimmed());
        }
    }
    // The name may have just changed, so the row's caption is made again.
    if (QListWidgetItem* item = ListDatasets->item(FCurrent))
        item->setText(ItemText(d));
}

void TFrxTemplateDataForm::AddQuery()
{
    store();
    TfrxObjectDef q;
    q.Tag = q.ClassName = QStringLiteral("Query");
    // The number counts links as well as queries: with two datasets in the list the new one is
    // Query3.
    q.SetProp(QStringLiteral("Name"), QStringLiteral("Query%1").arg(FDatasets.size() + 1));
    q.AddChild(QStringLiteral("SQL"));
    FDatasets << q;
    ListDatasets->addItem(ItemText(q));
    // The fields were stored above; with -1 the row change below only shows the new query and does
    // not store again.
    FCurrent = -1;
    ListDatasets->setCurrentRow(int(FDatasets.size()) - 1);
}

void TFrxTemplateDataForm::AddLink()
{
    store();
    TfrxObjectDef l;
    l.Tag = l.ClassName = QStringLiteral("Link");
    // Each new link starts with the same name, and Apply() refuses repeated names, so a second one
    // has to be renamed first.
    l.SetProp(QStringLiteral("Name"), QStringLiteral("frDS"));
    FDatasets << l;
    ListDatasets->addItem(ItemText(l));
    FCurrent = -1;
    ListDatasets->setCurrentRow(int(FDatasets.size()) - 1);
}

void TFrxTemplateDataForm::DeleteCurrent()
{
    if (FCurrent < 0)
        return;
    const int row = FCurrent;
    // Cleared before the removal: the next dataset moves into this index, and a store() set off by
    // the list would write the deleted one's fields over it.
    FCurrent = -1;
    FDatasets.removeAt(row);
    delete ListDatasets->takeItem(row);
    // The list can signal a row change while the item is still leaving, when its numbering no
    // longer matches FDatasets. This call loads the row that is current once both agree.
    show(ListDatasets->currentRow());
}

// Stops at the first dataset that fails, before anything in Report is touched, and gives the
// reason through Error when the caller passed one.
bool TFrxTemplateDataForm::Apply(TfrxReport& Report, QString* Error)
{
    store();
    QSet<QString> names;
    for (const TfrxObjectDef& d : std::as_const(FDatasets)) {
        const QString name = d.Prop(QStringLiteral("Name")).trimmed();
        QString why;
        if (name.isEmpty())
            why = QStringLiteral("Не указано имя набора данных");
        else if (names.contains(name.toUpper()))
            why = QStringLiteral("Набор данных ") + name + QStringLiteral(" указан дважды");
        else if (IsQuery(d) && (!d.Child(QStringLiteral("SQL")) || d.Child(QStringLiteral("SQL"))->Text.trimmed().isEmpty()))
            why = QStringLiteral("У запроса ") + name + QStringLiteral(" нет текста SQL");
        if (!why.isEmpty()) {
            if (Error)
                *Error = why;
            return false;
        }
        // Names are kept in upper case, so "Main" and "MAIN" count as the same dataset.
        names << name.toUpper();
    }
    TfrxObjectDef* script = Report.Template.Child(QStringLiteral("Script"));
    // A blank script does not create a Script node, but it does overwrite one that exists, which
    // is how a script is removed.
    if (!script && !EditScript->toPlainText().trimmed().isEmpty())
        script = &Report.Template.AddChild(QStringLiteral("Script"));
    if (script) {
        script->Text = EditScript->toPlainText();
        script->SetProp(QStringLiteral("Language"), EditLanguage->currentText());
    }
    // Looked up only now because adding the Script node above may move the template's children and
    // leave an earlier pointer dangling.
    TfrxObjectDef* sets = Report.Template.Child(QStringLiteral("Datasets"));
    if (!sets && !FDatasets.isEmpty())
        sets = &Report.Template.AddChild(QStringLiteral("Datasets"));
    if (sets)
        sets->Children = FDatasets;
    Report.ScriptChanged();
    return true;
}

bool EditFrxTemplateData(TfrxReport& Report, QWidget* Parent)
{
    // The form lives outside the loop, so after a refusal the window opens again with everything
    // the user typed.
    TFrxTemplateDataForm form(Report, Parent);
    for (;;) {
        if (ShowModal(&form) != QDialog::Accepted)
            return false;
        QString error;
        if (form.Apply(Report, &error))
            return true;
        CreateHintW(error);
    }
}
