/*
 * Runs the list window of the producers' barcodes: two pickers narrow the list, and their state
 * can be saved to and restored from a filter string. A change in a picker starts SearchTimer;
 * SetFilterMacros then turns both pickers into conditions on the element's query, and
 * TableAfterOpen arranges the resulting columns. Throughout, a picker is either a chosen id or
 * typed text, and the id takes precedence when both are present.
 */
#include "import/ProducersBarcodesForm.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "import/ProducersBarcodesCheckForm.h"
#include "import/ProducersBarcodesElement.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "refbooks/r7RefElementProducersUnit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Tells a saved id from typed text. The functions that write and read a filter line share it, so
// changing it would make lines saved earlier read as plain text.
const QString idPrefix = QStringLiteral("{ID}=");

// The conditions of one picker: by the chosen id, or by the typed text in the name.
void setPickerMacros(TkmRefElement* E, TkmComboEdit* Edit, const QString& Name, const QString& ByID,
                     const QString& ByText)
{
    const QString text = Edit ? Edit->text().trimmed() : QString();
    TkmRefElement* chosen = Edit ? GetElement(Edit, false) : nullptr;
    // Both conditions are emptied first; otherwise one set for an earlier choice would stay in the
    // query after the picker was cleared or switched from an id to text.
    E->SetParamMacro(Name + QStringLiteral("_filter"), QString());
    E->SetParamMacro(Name + QStringLiteral("1_filter"), QString());
    // With Name "producer", a chosen id 12 fills producer_filter and sets producer_filter_value to
    // 12. Typed "bay" fills producer1_filter and sets producer1_filter_value to "%BAY%",
    // upper-cased because the condition compares it with upper(p.name).
    if (chosen && chosen->IDInt() != 0) {
        E->SetParamMacro(Name + QStringLiteral("_filter"), ByID);
        E->SetParam(Name + QStringLiteral("_filter_value"), chosen->IDInt());
    } else if (!text.isEmpty()) {
        E->SetParamMacro(Name + QStringLiteral("1_filter"), ByText);
        E->SetParam(Name + QStringLiteral("1_filter_value"), (QStringLiteral("%") + text + QStringLiteral("%")).toUpper());
    }
}

} // namespace

// A chosen item with id 25 gives "{ID}=25", anything else the text as typed. A picker that doesn't
// exist gives an empty line.
QString ProducerBarcodesFilterLine(TkmComboEdit* Edit)
{
    if (!Edit)
        return QString();
    const TkmRefElement* e = GetElement(Edit, false);
    if (e && e->IDInt() != 0)
        return idPrefix + QString::number(e->IDInt());
    return Edit->text();
}

void SetProducerBarcodesFilterLine(TkmComboEdit* Edit, const QString& Line)
{
    if (!Edit)
        return;
    TkmRefElement* e = GetElement(Edit, false);
    if (Line.startsWith(idPrefix, Qt::CaseInsensitive)) {
        // Text after the prefix that is not a number converts to 0, which clears the choice just
        // as an empty id does.
        const qint64 id = Line.mid(idPrefix.size()).trimmed().toLongLong();
        if (e)
            e->SetID(id != 0 ? QString::number(id) : QString());
        return;
    }
    // The old id has to go, because setPickerMacros prefers an id and would ignore the restored
    // text.
    if (e)
        e->SetID(QString());
    Edit->setText(Line);
}

TkmRefElementClass tr7RefProducerBarcodesForm::GetElementClass()
{
    return &tr7RefElementProducerBarcodes::staticMetaObject;
}

void tr7RefProducerBarcodesForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Штрихкоды от производителей"));
    // A failure while the controls are being added is shown as a hint and does not leave this
    // method. The pickers may then be null, which is why the filter functions check for that.
    try {
        auto* row = new QHBoxLayout;
        EditGoods = new TkmComboEdit(this);
        EditGoods->setObjectName(QStringLiteral("EditGoods"));
        EditProducer = new TkmComboEdit(this);
        EditProducer->setObjectName(QStringLiteral("EditProducer"));
        row->addWidget(new QLabel(QStringLiteral("-товар"), this));
        row->addWidget(EditGoods, 2);
        row->addWidget(new QLabel(QStringLiteral("-производитель"), this));
        row->addWidget(EditProducer, 1);
        if (auto* main = qobject_cast<QVBoxLayout*>(layout()))
            main->insertLayout(1, row);
        // Choosing an item goes through the same timer as typing, so both lead to a refresh in the
        // same way.
        const auto restart = [this](TkmRefElement*) { SearchTimer->start(); };
        InitComboEdit<Tr7RefElementGoods>(EditGoods, QString(), restart);
        InitComboEdit<tr7RefElementProducers>(EditProducer, QString(), restart);
        for (TkmComboEdit* edit : {EditGoods, EditProducer}) {
            // textEdited is emitted for the user's typing but not for setText, so restoring a
            // filter line does not come through here.
            connect(edit, &QLineEdit::textEdited, this, [edit, this] {
                // Typed text replaces the chosen item.
                if (TkmRefElement* e = GetElement(edit, false); e && e->IDInt() != 0) {
                    // The events are off while the id is dropped, so that clearing it doesn't set
                    // off the picker's own handling in the middle of typing; the search is started
                    // once, below.
                    e->DisableSetIDEvents();
                    e->SetID(QString());
                    e->EnableSetIDEvents();
                }
                SearchTimer->start();
            });
            // Enter refreshes at once instead of waiting for the timer, and moves the focus to the
            // found rows.
            connect(edit, &QLineEdit::returnPressed, this, [this] {
                ActionRefreshExecute();
                Grid->setFocus();
            });
        }
        ActionFromInvoices = new QAction(QStringLiteral("Из накладных"), this);
        ActionFromInvoices->setObjectName(QStringLiteral("ActionFromInvoices"));
        ActionFromInvoices->setToolTip(QStringLiteral("Поднять все последние штрихкоды, поступившие в накладные,\n"
                                                      "сохранить их в данном справочнике."));
        connect(ActionFromInvoices, &QAction::triggered, this, &tr7RefProducerBarcodesForm::ActionFromInvoicesExecute);
        ToolBar1->addAction(ActionFromInvoices);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии формы"));
    }
}

// For example, search text "460", goods item 25 and typed producer "bay" give the lines "460",
// "{ID}=25" and "bay". The base's string must stay on one line, or the picker lines would shift
// when read back.
QString tr7RefProducerBarcodesForm::GetFilterString()
{
    return QStringList{Tr7RefForm::GetFilterString(), ProducerBarcodesFilterLine(EditGoods),
                       ProducerBarcodesFilterLine(EditProducer)}
        .join(QStringLiteral("\r\n"));
}

void tr7RefProducerBarcodesForm::SetFilterString(const QString& Value)
{
    const QStringList lines = Value.split(QStringLiteral("\r\n"));
    // A string with fewer than three lines is accepted: the absent ones read as empty and clear
    // their pickers.
    const auto line = [&](int i) { return i < lines.size() ? lines[i] : QString(); };
    Tr7RefForm::SetFilterString(line(0));
    SetProducerBarcodesFilterLine(EditGoods, line(1));
    SetProducerBarcodesFilterLine(EditProducer, line(2));
}

void tr7RefProducerBarcodesForm::SetFilterMacros()
{
    Tr7RefForm::SetFilterMacros();
    TkmRefElement* e = Element();
    // The parameter names inside the conditions must match those setPickerMacros builds from Name:
    // "name" gives name_filter_value for the id and name1_filter_value for the text.
    setPickerMacros(e, EditGoods, QStringLiteral("name"), QStringLiteral("a.id_goods = :name_filter_value"),
                    QStringLiteral("upper(g.name) like :name1_filter_value"));
    setPickerMacros(e, EditProducer, QStringLiteral("producer"),
                    QStringLiteral("a.id_producers = :producer_filter_value"),
                    QStringLiteral("upper(p.name) like :producer1_filter_value"));
}

QString tr7RefProducerBarcodesForm::GetSearchFieldName()
{
    return QStringLiteral("a.BARCODE");
}

void tr7RefProducerBarcodesForm::TableAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterOpen(DataSet);
    static const QList<QPair<QString, QString>> captions = {
        {QStringLiteral("BARCODE"), QStringLiteral("Штрихкод")},
        {QStringLiteral("NAME"), QStringLiteral("Наименование")},
        {QStringLiteral("NAME_PRODUCER"), QStringLiteral("Производитель")},
        {QStringLiteral("NAME_COUNTRY"), QStringLiteral("Страна")},
        {QStringLiteral("ID"), QStringLiteral("Код")},
        {QStringLiteral("NDS"), QStringLiteral("НДС %")},
        {QStringLiteral("AUTOREGDISABLED"), QStringLiteral("Отключить авторегистрацию товаров на этом штрихкоде")},
    };
    for (const auto& [name, caption] : captions) {
        // A column absent from the query is skipped, here and below, so the query can lose a
        // column without breaking the window.
        if (TField* f = DataSet->FindField(name))
            f->SetDisplayLabel(caption);
    }
    if (TField* f = DataSet->FindField(QStringLiteral("AUTOREGDISABLED"))) {
        // The sections apply to positive, negative and zero values: a stored 1 shows as V and a 0
        // as a blank.
        f->SetDisplayFormat(QStringLiteral("V; ; ;"));
        f->SetDisplayWidth(12);
    }
    for (const char* name : {"NAME", "NAME_PRODUCER", "NAME_COUNTRY"}) {
        if (TField* f = DataSet->FindField(QString::fromLatin1(name)))
            f->SetDisplayWidth(30);
    }
    // Only the columns of the list are shown.
    static const QStringList shown = {QStringLiteral("BARCODE"), QStringLiteral("NAME"), QStringLiteral("NAME_PRODUCER"),
                                      QStringLiteral("NAME_COUNTRY"), QStringLiteral("ID"), QStringLiteral("NDS"),
                                      QStringLiteral("AUTOREGDISABLED")};
    // The query returns all columns of the table plus the joined codes, so whatever is not in the
    // list above is hidden, ids of goods and producers included.
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        DataSet->Fields(i)->SetVisible(shown.contains(DataSet->Fields(i)->FieldName(), Qt::CaseInsensitive));
    if (TField* f = DataSet->FindField(QStringLiteral("BARCODE")))
        f->SetDisplayWidth(16);
    // The columns in the book's order, once the grid has them again after the fill.
    QTimer::singleShot(0, this, [this] {
        TkmDBGridColumns& columns = Grid->Columns();
        // Goes from the last name to the first and moves each column to the front, so the first
        // name ends up leftmost. For A, B, C the moves are C, then B, then A, which leaves A, B,
        // C.
        for (int i = int(shown.size()) - 1; i >= 0; --i) {
            if (TkmColumn* c = columns.FindColumnByFieldName(shown[i]); c && c->Index() != 0)
                columns.Move(c->Index(), 0);
        }
    });
}

void tr7RefProducerBarcodesForm::ActionFromInvoicesExecute()
{
    // Without the data module the window still opens, but with no connection, and its queries then
    // report that.
    auto* form = new TCheckBarcodesInInvoicesForm(nullptr, DM ? DM->UIBDB() : nullptr);
    form->show();
}
