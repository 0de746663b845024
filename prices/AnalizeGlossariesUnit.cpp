/*
 * Shows how the records of a chosen reference book are matched in the glossaries and in the price
 * lists. The upper grid lists the records with two match counts, and the two tabs below list the
 * matching glossary and price rows of the current record. A refresh builds three statements for
 * the chosen kind and opens the upper dataset. The scroll handler then binds the current record's
 * id to the two lower ones, so their SQL must be set before it runs. All three datasets share one
 * transaction, and an open glossary window follows the current row.
 */
#include "prices/AnalizeGlossariesUnit.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbTransaction.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/r7ProdGlossaryUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <iterator>

namespace analizeGlossariesUnit {
namespace {

// Indexed by the position in EditR7SpravType, so the order here must match the captions added in
// CreateControls: position 4, the last caption, gives gtCountry.
const TGlossaryTypes kAnalysedKinds[] = {gtGoods, gtProducer, gtCertif, gtOrg, gtCountry};
// Indexed by the position in EditSort. The numbers are column positions in the select list of
// RecordsSQL: 1 is the name, 4 is count_prices and 5 is count_glossaries, so moving a column there
// changes the sorting. RecordsSQL limits the index with a literal 3, which has to grow with this
// array.
const char* const kSortOrders[] = {"1", "4 desc", "5 desc"};
const char* const section = "TAnalizeGlossariesForm";

// Describes one grid column. Field is decoded as Latin-1, while Title is decoded as UTF-8 because
// it holds Cyrillic text.
struct TAnalysisColumn
{
    const char* Field;
    const char* Title;
    int Width;
};

// Builds a read-only grid with a fixed set of columns. Each field name has to be a column or alias
// returned by the SQL later given to DataSet.
TkmDBGrid* grid(QWidget* Parent, TDataSet* DataSet, std::initializer_list<TAnalysisColumn> Columns)
{
    auto* grid = new TkmDBGrid(Parent);
    grid->SetReadOnly(true);
    // Row selection is added to the options already set rather than replacing them.
    grid->SetOptions(grid->Options() | dgRowSelect);
    for (const TAnalysisColumn& c : Columns) {
        TkmColumn* column = grid->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c.Field));
        column->Title().SetCaption(QString::fromUtf8(c.Title));
        column->SetWidth(c.Width);
    }
    grid->SetDataSet(DataSet);
    return grid;
}

// Falls back to the first entry for an index outside 0..Count-1. With Count 5, both -1 (a combo
// box with no selection) and 7 give 0, so a stale stored setting cannot index past an array.
int boundedIndex(int Value, int Count) { return Value >= 0 && Value < Count ? Value : 0; }

} // namespace
} // namespace analizeGlossariesUnit

TAnalizeGlossariesForm::TAnalizeGlossariesForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("AnalizeGlossariesForm"));
    // Closing the window deletes it, which runs the destructor and so saves the settings.
    setAttribute(Qt::WA_DeleteOnClose);
    SetCaption(QStringLiteral("Анализ глоссариев"));
    resize(900, 600);
    // The datasets must exist before CreateControls, because the grids are attached to them there.
    ReadTransaction = DM->CreateFibTransaction(this, false, false);
    DSSprav = DM->CreateFIBDataSet(this, ReadTransaction, nullptr);
    DSGlossary = DM->CreateFIBDataSet(this, ReadTransaction, nullptr);
    DSPrices = DM->CreateFIBDataSet(this, ReadTransaction, nullptr);
    CreateControls();
    TAppIniFile& ini = AppIniFile();
    const QString section = QString::fromLatin1(analizeGlossariesUnit::section);
    // The stored choices are restored before the change handlers are connected, so restoring them
    // starts no refresh.
    EditR7SpravType->setCurrentIndex(analizeGlossariesUnit::boundedIndex(ini.ReadInteger(section, QStringLiteral("spravtype"), 0), EditR7SpravType->count()));
    EditSort->setCurrentIndex(analizeGlossariesUnit::boundedIndex(ini.ReadInteger(section, QStringLiteral("sort"), 0), EditSort->count()));
    const int lower = ini.ReadInteger(section, QStringLiteral("splitter"), 0);
    // Zero means no height was stored, and the splitter keeps its default split. At the initial
    // height of 600, a stored 240 asks for 360 and 240; a stored 550 would leave 50 for the upper
    // grid, so 100 is asked for instead.
    if (lower > 0)
        Splitter->setSizes({qMax(100, height() - lower), lower});
    const bool glossary = UserHasAccess(QStringLiteral("REF:GLOSSARY"));
    BtnGlossary->setVisible(glossary);
    // A new kind or sort order reloads the data only if a list is already open; before that, the
    // user starts the first load with the button.
    connect(EditR7SpravType, &QComboBox::currentIndexChanged, this, [this] {
        if (DSSprav->Active())
            SpButtonRefreshClick();
    });
    connect(EditSort, &QComboBox::currentIndexChanged, this, [this] {
        if (DSSprav->Active())
            SpButtonRefreshClick();
    });
    connect(DSSprav, &TDataSet::currentRowChanged, this, [this] { DSSpravAfterScroll(); });
}

TAnalizeGlossariesForm::~TAnalizeGlossariesForm()
{
    // An exception leaving a destructor would end the program, so a failure to write the settings
    // is only logged. The child widgets read here still exist, as QObject deletes them after this
    // body.
    try {
        TAppIniFile& ini = AppIniFile();
        const QString section = QString::fromLatin1(analizeGlossariesUnit::section);
        ini.WriteInteger(section, QStringLiteral("spravtype"), EditR7SpravType->currentIndex());
        ini.WriteInteger(section, QStringLiteral("sort"), EditSort->currentIndex());
        // Stores the height of the lower pane, the value the constructor reads back as lower.
        ini.WriteInteger(section, QStringLiteral("splitter"), Pages->height());
    } catch (...) {
        LogCurrentException(QStringLiteral("writing the settings of the glossary analysis"));
    }
}

void TAnalizeGlossariesForm::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    EditR7SpravType = new QComboBox(this);
    // Same order as kAnalysedKinds; the index is the only link between the two.
    EditR7SpravType->addItems({QStringLiteral("Товары"), QStringLiteral("Производители"), QStringLiteral("Сертифицирующие органы"),
                               QStringLiteral("Контрагенты"), QStringLiteral("Страны")});
    EditSort = new QComboBox(this);
    // Same order as kSortOrders.
    EditSort->addItems({QStringLiteral("Наименование"), QStringLiteral("Найдено в прайс-листах"), QStringLiteral("Найдено в глоссариях")});
    SpButtonRefresh = new QPushButton(QStringLiteral("Открыть"), this);
    BtnGlossary = new QPushButton(QStringLiteral("Глоссарии"), this);
    BtnCheckNormNames = new QPushButton(QStringLiteral("Проверка "), this);
    BtnCheckNormNames->setToolTip(QStringLiteral("Проверка нормализации строк в справочника и глоссариях"));
    bar->addWidget(EditR7SpravType);
    bar->addWidget(EditSort);
    bar->addWidget(SpButtonRefresh);
    bar->addWidget(BtnGlossary);
    bar->addStretch();
    bar->addWidget(BtnCheckNormNames);
    layout->addLayout(bar);

    Splitter = new QSplitter(Qt::Vertical, this);
    GridSprav = analizeGlossariesUnit::grid(Splitter, DSSprav,
                             {{"NAME", "Наименование", 240}, {"NAME1", "Доп. наименование 1", 130}, {"NAME2", "Доп. наименование 2", 110},
                              {"NAME_NORM", "Нормированное наименование", 200}, {"COUNT_PRICES", "Найдено в прайс-листах", 110},
                              {"COUNT_GLOSSARIES", "Найдено в глоссариях", 90}});
    Splitter->addWidget(GridSprav);
    Pages = new QTabWidget(Splitter);
    auto* glossaryPage = new QWidget(Pages);
    auto* glossaryLayout = new QVBoxLayout(glossaryPage);
    glossaryLayout->setContentsMargins(0, 0, 0, 0);
    GridGlossary = analizeGlossariesUnit::grid(glossaryPage, DSGlossary,
                                {{"NAME", "Наименование", 300}, {"NAME1", "Наименование 1", 160}, {"NAME2", "Наименование 2", 120}});
    glossaryLayout->addWidget(GridGlossary);
    LabGlossaryCount = new QLabel(QStringLiteral("Всего позиций в глоссарии:"), glossaryPage);
    glossaryLayout->addWidget(LabGlossaryCount);
    Pages->addTab(glossaryPage, QStringLiteral("Глоссарии"));
    GridPrices = analizeGlossariesUnit::grid(Pages, DSPrices,
                              {{"NAME_ORIGINAL", "Наименование ориг.", 300}, {"NAME_PRODUCER_ORIGINAL", "Производитель ориг.", 160},
                               {"NAME_COUNTRY_ORIGINAL", "Страна ориг.", 120}, {"NAME_ORGS", "Организация", 160}});
    Pages->addTab(GridPrices, QStringLiteral("Прайс-листы"));
    Splitter->addWidget(Pages);
    Splitter->setStretchFactor(0, 3);
    Splitter->setStretchFactor(1, 2);
    layout->addWidget(Splitter, 1);

    connect(SpButtonRefresh, &QPushButton::clicked, this, [this] { SpButtonRefreshClick(); });
    // Errors are turned into a hint here, since Qt does not support exceptions passing out through
    // its event loop.
    connect(BtnGlossary, &QPushButton::clicked, this, [this] {
        try {
            BtnGlossaryClick();
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e));
        }
    });
    connect(BtnCheckNormNames, &QPushButton::clicked, this, [this] { BtnCheckNormNamesClick(); });
}

TGlossaryTypes TAnalizeGlossariesForm::ChosenKind() const
{
    return analizeGlossariesUnit::kAnalysedKinds[analizeGlossariesUnit::boundedIndex(EditR7SpravType->currentIndex(), int(std::size(analizeGlossariesUnit::kAnalysedKinds)))];
}

// Builds the query for the upper grid. The table name also forms the link column id_<table> and
// the glossary table <table>_GLOSSARY, so a new kind has to follow that naming. Two subqueries
// count the matches per record, giving 0 for a record with none.
QString TAnalizeGlossariesForm::RecordsSQL(TGlossaryTypes Kind, int Sort)
{
    const QString table = GetGlossaryTableName(Kind);
    // Kinds without extra names still return name1 and name2 as typed nulls, so the grid columns
    // and the positions used for sorting stay the same for every kind.
    QString name1 = QStringLiteral("cast(null as varchar(100))");
    QString name2 = name1;
    QString join1, join2;
    if (Kind == gtProducer) {
        name1 = QStringLiteral("tb1.name");
        join1 = QStringLiteral(" left join countries tb1 on a.id_countries = tb1.id");
    } else if (Kind == gtGoods) {
        name1 = QStringLiteral("tb1.name");
        // Left joins keep goods that have no producer or country.
        join1 = QStringLiteral(" left join producers tb1 on a.id_producers = tb1.id");
        name2 = QStringLiteral("tb2.name");
        // The country of goods is reached through the producer, so this join depends on the alias
        // tb1 and must come after join1.
        join2 = QStringLiteral(" left join countries tb2 on tb1.id_countries = tb2.id");
    }
    return QStringList{QStringLiteral("select "), QStringLiteral("  a.name,"), QStringLiteral("  ") + name1 + QStringLiteral(" as name1,"),
                       QStringLiteral("  ") + name2 + QStringLiteral(" as name2,"), QStringLiteral("  (select count(*) "),
                       QStringLiteral("   from prices_rows B where B.id_") + table + QStringLiteral("=a.ID"),
                       QStringLiteral("  ) as count_prices,"), QStringLiteral("  (select count(*) "),
                       QStringLiteral("   from ") + table + QStringLiteral("_GLOSSARY C where C.id_") + table + QStringLiteral("=a.ID"),
                       QStringLiteral("  ) as count_glossaries,"), QStringLiteral("  a.id,a.name_norm"), QString(),
                       QStringLiteral("from  ") + table + QStringLiteral(" a "), join1, join2,
                       QStringLiteral("order by ") + QString::fromLatin1(analizeGlossariesUnit::kSortOrders[analizeGlossariesUnit::boundedIndex(Sort, 3)])}
        .join(u'\n');
}

// Lists the glossary rows linked to the record in :ID. Producer and country names are taken from
// the glossary row's own columns, so no joins are needed.
QString TAnalizeGlossariesForm::GlossarySQL(TGlossaryTypes Kind)
{
    const QString table = GetGlossaryTableName(Kind);
    const QString none = QStringLiteral("cast(null as varchar(100))");
    QString name1 = none;
    QString name2 = none;
    if (Kind == gtProducer) {
        name1 = QStringLiteral("name_country");
    } else if (Kind == gtGoods) {
        name1 = QStringLiteral("name_producer");
        name2 = QStringLiteral("name_country");
    }
    // a.* also brings the ID_<table> column, which BtnGlossaryClick looks up by name.
    return QStringList{QStringLiteral("select a.*"), QStringLiteral("  ,") + name1 + QStringLiteral(" as name1"),
                       QStringLiteral("  ,") + name2 + QStringLiteral(" as name2"), QStringLiteral("  ,") + none + QStringLiteral(" as name3"),
                       QStringLiteral("from ") + table + QStringLiteral("_GLOSSARY A"),
                       QStringLiteral("where A.ID_") + table + QStringLiteral(" = :ID"), QStringLiteral("order by A.NAME")}
        .join(u'\n');
}

// Lists the price rows linked to the record in :ID, with the organisation found through the price
// list header. The inner joins leave out rows lacking a header or organisation, whereas
// count_prices in RecordsSQL counts without these joins.
QString TAnalizeGlossariesForm::PricesSQL(TGlossaryTypes Kind)
{
    return QStringList{QStringLiteral("select a.* ,b.name as name_orgs"), QStringLiteral(",cast(null as varchar(100)) as name2"),
                       QStringLiteral("from prices_rows a "), QStringLiteral("     join prices_headers ph on a.id_prices_headers = ph.id"),
                       QStringLiteral("     join ORGS B on ph.id_orgs = b.id"),
                       QStringLiteral("where A.ID_") + GetGlossaryTableName(Kind) + QStringLiteral(" = :ID"), QStringLiteral("order by b.Name")}
        .join(u'\n');
}

// Closes the two dependent datasets before the one that supplies their id.
void TAnalizeGlossariesForm::CloseAll()
{
    DSPrices->Close();
    DSGlossary->Close();
    DSSprav->Close();
}

void TAnalizeGlossariesForm::SpButtonRefreshClick()
{
    const TGlossaryTypes kind = ChosenKind();
    // Of the five kinds offered, gtCertif and gtOrg end here: the user gets a hint, and the old
    // data is closed so that it doesn't stand under the new choice.
    if (kind != gtGoods && kind != gtProducer && kind != gtCountry) {
        CreateHintW(QStringLiteral("Анализ данной функции не реализован"));
        CloseAll();
        return;
    }
    TMyWait wait(QStringLiteral("Идет анализ.."));
    CloseAll();
    // All three statements are set while the datasets are closed and before DSSprav opens, as the
    // row handler opens the other two.
    DSSprav->SetSQL(RecordsSQL(kind, EditSort->currentIndex()));
    DSGlossary->SetSQL(GlossarySQL(kind));
    DSPrices->SetSQL(PricesSQL(kind));
    DSSprav->Open();
    // Counts the whole glossary table of this kind, not just the rows of the current record.
    LabGlossaryCount->setText(QStringLiteral("Всего позиций в глоссарии: ")
                              + DM->QueryValue(QStringLiteral("select count(*) from ") + GetGlossaryTableName(kind)
                                               + QStringLiteral("_GLOSSARY"))
                                    .toString());
    // Fills the lower grids for the first row, or empties them when the list has no records.
    DSSpravAfterScroll();
}

void TAnalizeGlossariesForm::DSSpravAfterScroll()
{
    if (!DSSprav->Active())
        return;
    // With no records the parameter becomes null. A comparison with null matches nothing in SQL,
    // so both lower datasets open empty instead of keeping the previous record's rows.
    const QVariant id = DSSprav->IsEmpty() ? QVariant::fromValue(nullptr) : DSSprav->FieldByName(QStringLiteral("ID"))->AsVariant();
    for (TFbDataSet* ds : {DSGlossary, DSPrices}) {
        // The parameter takes effect on opening, so each dataset is closed, given the new id and
        // opened again.
        ds->Close();
        ds->Query()->setParam(QStringLiteral("ID"), id);
        ds->Open();
    }
    // A visible glossary window is moved to the new record. This has to follow the loop, because
    // BtnGlossaryClick reads the id from the reopened DSGlossary.
    if (TGlossaryForm* glossary = GlossaryForm(); glossary && glossary->isVisible()) {
        try {
            BtnGlossaryClick();
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e));
        }
    }
}

void TAnalizeGlossariesForm::BtnGlossaryClick()
{
    TGlossaryForm* glossary = CreateGlossaryForm();
    const TGlossaryTypes kind = ChosenKind();
    glossary->SetGlossaryType(kind);
    const QString column = QStringLiteral("ID_") + GetGlossaryTableName(kind);
    // Every row of DSGlossary carries the same link id, because its query filters on it, so
    // whichever row is current will do. If the dataset is closed or empty, or the field is absent
    // or null, an empty string is passed.
    const TField* f = DSGlossary->Active() && !DSGlossary->IsEmpty() ? DSGlossary->FindField(column) : nullptr;
    glossary->SetID(f && !f->IsNull() ? f->AsString() : QString());
    glossary->show();
}

// Configures and starts the normalisation check, then returns the thread object to the caller; the
// button's handler ignores it.
TDBThread* TAnalizeGlossariesForm::BtnCheckNormNamesClick()
{
    auto* thread = new TDBThread(*DM, true, enUIB);
    thread->SetIsUpdate(true);
    thread->SetUseQueryAsLog(true);
    thread->SetShowLogOnTerminate(true);
    thread->SetReturnCaptionOnTerminate(QStringLiteral("Проверка нормализации строк"));
    thread->SetSQLText(QStringLiteral("select * from check_normalizenames for update"));
    thread->SetWaitForm(new TMyWaitOpening(QStringLiteral("Идет проверка нормализованных строк")));
    thread->SetFreeWaitForm(true);
    thread->Start();
    return thread;
}
