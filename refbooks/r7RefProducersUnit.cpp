/*
 * Adds a country edit and a head-enterprise check box to the base list window and turns them into
 * query conditions. A change in either control restarts the base window's search timer, whose
 * refresh runs the list again with the macros set by SetFilterMacros. The same two controls are
 * saved to and restored from a filter string of four lines. The base FormCreate runs before the
 * controls exist, so the filter methods accept null pointers for them.
 */
#include "refbooks/r7RefProducersUnit.h"

#include "core/Exception.h"
#include "core/kmStringUtilsConv.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "grid/kmDBGrid.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/r7RefElementCountriesUnit.h"
#include "refbooks/r7RefElementProducersUnit.h"
#include "refbooks/r7RefUserGroupsUnit.h"
#include "refbooks/r7SmallBooksUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

// Enter in the country edit refreshes the list and goes to the grid.
class TProducersCountryEnter : public QObject
{
public:
    TProducersCountryEnter(QObject* Parent, std::function<void()> OnEnter) : QObject(Parent), FOnEnter(std::move(OnEnter)) {}
    // Returning true swallows the key press, so the edit itself does not handle Enter. Other
    // events and keys return false and go on to the edit as usual.
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        FOnEnter();
        return true;
    }

private:
    std::function<void()> FOnEnter;
};

} // namespace

TkmRefElementClass tR7RefProducersForm::GetElementClass() { return &tr7RefElementProducers::staticMetaObject; }

void tR7RefProducersForm::FormCreate()
{
    // Has to come first: it creates the element and the tables that the rest of the window relies
    // on.
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Справочник производителей товаров"));
    try {
        auto* row = new QHBoxLayout;
        EditCountry = new TkmComboEdit(this);
        EditCountry->setObjectName(QStringLiteral("EditCountry"));
        CheckOnlyIsParent = new QCheckBox(QStringLiteral("Только головные предприятия"), this);
        CheckOnlyIsParent->setObjectName(QStringLiteral("CheckOnlyIsParent"));
        row->addWidget(new QLabel(QStringLiteral("-страна"), this));
        row->addWidget(EditCountry, 1);
        row->addWidget(CheckOnlyIsParent);
        // Item 0 of the main layout is the base window's top row and item 1 its splitter, so the
        // new row lands between the two.
        if (auto* main = qobject_cast<QVBoxLayout*>(layout()))
            main->insertLayout(1, row);
        InitComboEdit<Tr7RefElementCountries>(EditCountry, QString(), [this](TkmRefElement*) { SearchTimer->start(); });
        // textEdited and clicked are emitted for user input and not for setText or setChecked.
        // Restoring a filter through SetFilterString therefore does not start the timer through
        // these two connections.
        connect(EditCountry, &QLineEdit::textEdited, SearchTimer, qOverload<>(&QTimer::start));
        connect(CheckOnlyIsParent, &QCheckBox::clicked, SearchTimer, qOverload<>(&QTimer::start));
        // The filter object is a child of the edit and is freed with it. The refresh is called
        // directly, so Enter does not wait for the timer.
        EditCountry->installEventFilter(new TProducersCountryEnter(EditCountry, [this] {
            ActionRefreshExecute();
            Grid->setFocus();
        }));
        // The head-enterprise chooser asks for the organisations' filter "FilterIsParentOrg", whose
        // columns producers do not have: for producers it means the head enterprises.
        if (IsDialog()
            && OwnerElement()->GetDefaultSelectFilterActions().contains(QStringLiteral("FILTERISPARENTORG"))) {
            CheckOnlyIsParent->setChecked(true);
            // setChecked emits no clicked signal, so the timer has to be started by hand.
            SearchTimer->start();
        }
        const bool glossary = BookGlossaryAvailable();
        BtnGlossary->setEnabled(glossary);
        BtnGlossary->setVisible(glossary);
        connect(BtnGlossary, &QAction::triggered, this, [this] {
            TDataSet* t = Table();
            // Without an open table and a current row the glossary is opened with an empty id.
            ShowBookGlossary(QStringLiteral("gtProducer"), t && t->Active() && !t->IsEmpty()
                                                                ? t->FieldByName(QStringLiteral("ID"))->AsString()
                                                                : QString());
        });
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии формы"));
    }
}

QString tR7RefProducersForm::GetFilterString()
{
    // With the search text "bay", a ticked box and country 7 shown as "X", the result is the lines
    // "bay", "-1", "7" and "X". SetFilterString reads them back by position, so the order in both
    // methods must stay the same.
    TkmRefElement* country = EditCountry ? GetElement(EditCountry, false) : nullptr;
    return QStringList{Tr7RefForm::GetFilterString(),
                       CheckOnlyIsParent && CheckOnlyIsParent->isChecked() ? QStringLiteral("-1") : QStringLiteral("0"),
                       country ? QString::number(country->IDInt()) : QStringLiteral("0"),
                       EditCountry ? EditCountry->text() : QString()}
        .join(QStringLiteral("\r\n"));
}

void tR7RefProducersForm::SetFilterString(const QString& Value)
{
    const QStringList lines = Value.split(QStringLiteral("\r\n"));
    // A missing line reads as empty text, so a shorter string is accepted. Its missing country id
    // then becomes 0 and clears the chosen country.
    const auto line = [&](int i) { return i < lines.size() ? lines[i] : QString(); };
    Tr7RefForm::SetFilterString(line(0));
    if (CheckOnlyIsParent)
        CheckOnlyIsParent->setChecked(StrToBoolProtected(line(1)));
    if (!EditCountry)
        return;
    TkmRefElement* country = GetElement(EditCountry, false);
    const qint64 id = line(2).trimmed().toLongLong();
    if (country)
        country->SetID(id != 0 ? QString::number(id) : QString());
    // The text is restored just for id 0, which means a country typed but not chosen from the
    // book. Text that is not a number also gives the id 0.
    if (id == 0)
        EditCountry->setText(line(3));
}

void tR7RefProducersForm::SetFilterMacros()
{
    Tr7RefForm::SetFilterMacros();
    TkmRefElement* e = Element();
    // An empty text switches the condition off: RefPrepareSelect writes "true" into an existing
    // block and skips a macro that has no block.
    e->SetParamMacro(QStringLiteral("OnlyIsParent"), CheckOnlyIsParent && CheckOnlyIsParent->isChecked()
                                                         ? QStringLiteral("(a.IsParent=1)")
                                                         : QString());
    const QString text = EditCountry ? EditCountry->text().trimmed() : QString();
    TkmRefElement* country = EditCountry ? GetElement(EditCountry, false) : nullptr;
    // At most one of the two country macros holds a condition, and the other is emptied in the
    // same pass so that nothing remains from the previous fill. An empty edit is tested first and
    // wins over an id the element may still hold. Country 7 chosen from the book compares
    // a.id_countries with 7; the typed text "ger" selects the countries whose name contains it.
    if (text.isEmpty()) {
        e->SetParamMacro(QStringLiteral("country_filter"), QString());
        e->SetParamMacro(QStringLiteral("country1_filter"), QString());
    } else if (country && country->IDInt() != 0) {
        e->SetParamMacro(QStringLiteral("country1_filter"), QString());
        e->SetParamMacro(QStringLiteral("country_filter"), QStringLiteral("(a.id_countries = :country_filter_value)"));
        e->SetParam(QStringLiteral("country_filter_value"), country->IDInt());
    } else {
        e->SetParamMacro(QStringLiteral("country_filter"), QString());
        e->SetParamMacro(QStringLiteral("country1_filter"),
                         QStringLiteral("(a.id_countries in (select id from countries where name containing "
                                        ":country1_filter_value))"));
        e->SetParam(QStringLiteral("country1_filter_value"), text);
    }
}

void tR7RefProducersForm::TableAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterOpen(DataSet);
    // FindField gives null for a column the select does not return, so the test lets the query
    // leave it out.
    if (TField* f = DataSet->FindField(QStringLiteral("ISPARENT")))
        f->SetDisplayFormat(QStringLiteral("V; ; ;"));
    static const QList<QPair<QString, QString>> captions = {
        {QStringLiteral("NAME"), QStringLiteral("Наименование")},
        {QStringLiteral("NAME_ENGLISH"), QStringLiteral("Наименование англ.")},
        {QStringLiteral("NAME_COUNTRY"), QStringLiteral("Страна")},
        {QStringLiteral("CODE"), QStringLiteral("Код")},
        {QStringLiteral("NAME_PARENT"), QStringLiteral("Головное предприятие /концерн")},
        {QStringLiteral("ISPARENT"), QStringLiteral("Головное")},
        {QStringLiteral("ADDRESS"), QStringLiteral("Адрес")},
        {QStringLiteral("INN"), QStringLiteral("ИНН")},
        {QStringLiteral("KPP"), QStringLiteral("КПП")},
    };
    // Captions are applied by field name, and a name missing from the result is passed over.
    for (const auto& [name, caption] : captions) {
        if (TField* f = DataSet->FindField(name))
            f->SetDisplayLabel(caption);
    }
}
