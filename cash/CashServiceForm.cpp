/*
 * Builds the window of register functions as three tab pages, most of whose buttons call free cash
 * functions or show a hint. The constructor builds the pages first, because the shortcuts, the
 * stored settings and the user list that follow all work on widgets those pages create. F3 to F6
 * lead to the statistics page, where the current sub-page decides what a report does. Splitter
 * width and the price check box are read on opening and written back in the destructor, the first
 * in the local ini, the second in the database one. A file-wide pointer to the live window keeps
 * callers on one instance.
 */
#include "cash/CashServiceForm.h"

#include "cash/CashDevice.h"
#include "cash/CashService.h"
#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmDateEdit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/UserProgramInterface.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace cashServiceForm {
namespace {

const QString section = QStringLiteral("TCashUtilsForm");
// Being a QPointer, it falls back to null by itself when the window is destroyed, so nobody has to
// reset it on closing.
QPointer<TCashUtilsForm> instance;

// Gives the settings kept in the database, or null without a data module or its database. Both
// callers test the result: the constructor then keeps its default and the destructor skips the
// write.
std::unique_ptr<TMyDBIniFile> sharedOf(TDM* Dm)
{
    if (!Dm || !Dm->FibDB())
        return nullptr;
    return std::make_unique<TMyDBIniFile>(nullptr, *Dm->Ini());
}

// Null means that no user service was found. FillUsers takes that as no restriction, not as a
// refusal.
IInterfaceUserProgram* currentUser()
{
    IInterfaceUserProgram* user = nullptr;
    return FindUserProgramInterface(nullptr, user) ? user : nullptr;
}

// An empty Click yields a disabled button, which is how commands without an action are put on the
// page. Parent is also the context of the connection, so the handler is dropped together with the
// page.
QPushButton* button(QWidget* Parent, QGridLayout* Grid, int Row, int Col, const QString& Caption,
                       const std::function<void()>& Click)
{
    auto* b = new QPushButton(Caption, Parent);
    b->setMinimumHeight(36);
    Grid->addWidget(b, Row, Col);
    if (Click)
        QObject::connect(b, &QPushButton::clicked, Parent, [Click] { Click(); });
    else
        b->setEnabled(false);
    return b;
}

void notReady(const QString& Text)
{
    CreateHint(Text, QStringLiteral(" "), -1, mtWarning);
}

} // namespace
} // namespace cashServiceForm

TCashUtilsForm* TCashUtilsForm::Instance()
{
    return cashServiceForm::instance;
}

TCashUtilsForm::TCashUtilsForm(QWidget* Owner) : TForm(Owner), FDm(DM)
{
    // Set before anything else is built, so Instance() already finds the window while the
    // constructor is still running.
    cashServiceForm::instance = this;
    setObjectName(QStringLiteral("CashUtilsForm"));
    SetCaption(QStringLiteral("Функции ККМ"));
    // Closing destroys the window, which runs the destructor and so stores the settings. A pointer
    // kept by a caller is dangling after that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(760, 480);
    auto* main = new QVBoxLayout(this);
    Pager = new QTabWidget(this);
    Pager->setObjectName(QStringLiteral("Pager"));
    main->addWidget(Pager);
    Pager->addTab(BuildCashierPage(), QStringLiteral("Функции кассира"));
    Pager->addTab(BuildStatPage(), QStringLiteral("Статистика"));
    Pager->addTab(BuildServicePage(), QStringLiteral("Сервисные функции"));
    Pager->setCurrentIndex(0);
    // The first tab added to PagerStat is the check contents, so without this line F3 in a fresh
    // window would not reach the registers report.
    PagerStat->setCurrentWidget(PageRegisters);

    // Each key becomes an action of the window itself with window-wide context, so it works
    // whichever page or child widget has the focus.
    const auto key = [this](const QKeySequence& Key, const std::function<void()>& Run) {
        auto* a = new QAction(this);
        a->setShortcut(Key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, [Run] { Run(); });
    };
    key(QKeySequence(Qt::Key_F3), [this] { ReportExecute(); });
    key(QKeySequence(Qt::Key_F4), [this] { ShowStatPage(0); });
    key(QKeySequence(Qt::Key_F5), [this] { ShowStatPage(1); });
    key(QKeySequence(Qt::Key_F6), [this] { ShowStatPage(2); });

    const int width = AppIniFile().ReadInteger(cashServiceForm::section, QStringLiteral("jrnspl"), 260);
    // A stored width of 0 would open the journal panel collapsed, so the width is held at no less
    // than the splitter handle, and at least 1. With a handle of 5, a stored 0 becomes 5 while a
    // stored 260 stays 260.
    const int minimum = std::max(1, SplitterJournal->handleWidth());
    SplitterJournal->setSizes({std::max(width, minimum), 500});
    // The same default serves twice: when there is no database to ask, and when the database has
    // no such key.
    bool realCena = true;
    if (auto shared = cashServiceForm::sharedOf(FDm))
        realCena = shared->ReadBool(cashServiceForm::section, QStringLiteral("checkrealcena"), true);
    CheckRealCena->setChecked(realCena);
    FillUsers();
    show();
}

TCashUtilsForm::~TCashUtilsForm()
{
    // An exception that leaves a destructor ends the program, hence the catch of everything. The
    // child widgets are still alive here, since QWidget deletes them only after this body. The
    // local width goes first, so a failing database write doesn't lose it.
    try {
        AppIniFile().WriteInteger(cashServiceForm::section, QStringLiteral("jrnspl"), PanelJournal->width());
        if (auto shared = cashServiceForm::sharedOf(FDm))
            shared->WriteBool(cashServiceForm::section, QStringLiteral("checkrealcena"), CheckRealCena->isChecked());
    } catch (...) {
        // The settings of a closing window are a convenience; the window goes in any case.
    }
}

QWidget* TCashUtilsForm::BuildCashierPage()
{
    auto* page = new QWidget(Pager);
    auto* g = new QGridLayout(page);
    cashServiceForm::button(page, g, 0, 0, QStringLiteral("Z-Отчет"), [] { CashZReport(); });
    cashServiceForm::button(page, g, 0, 1, QStringLiteral("X-Отчет"), [] { CashXReport(); });
    cashServiceForm::button(page, g, 1, 0, QStringLiteral("Внесение суммы"), [] { CashMoneyInOut(true); });
    cashServiceForm::button(page, g, 1, 1, QStringLiteral("Изъятие суммы"), [] { CashMoneyInOut(false); });
    cashServiceForm::button(page, g, 2, 0, QStringLiteral("Открыть ящик"), [] { CashOpenDrawer(); });
    // The empty row below the buttons takes all spare height and keeps them together at the top.
    g->setRowStretch(3, 1);
    return page;
}

QWidget* TCashUtilsForm::BuildStatPage()
{
    auto* page = new QWidget(Pager);
    auto* l = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    auto* report = new QPushButton(QStringLiteral("Отчет (F3)"), page);
    connect(report, &QPushButton::clicked, this, [this] { ReportExecute(); });
    top->addWidget(report);
    top->addStretch(1);
    l->addLayout(top);
    PagerStat = new QTabWidget(page);
    PagerStat->setObjectName(QStringLiteral("PagerStat"));
    l->addWidget(PagerStat, 1);
    // Makes a flat table: rows are added as top-level items, so the expand marks of a tree are
    // switched off.
    const auto list = [this](QWidget* Parent, const QStringList& Header) {
        auto* t = new QTreeWidget(Parent);
        t->setRootIsDecorated(false);
        t->setHeaderLabels(Header);
        return t;
    };
    auto* content = new QWidget(PagerStat);
    (new QVBoxLayout(content))->addWidget(list(content, {QStringLiteral("Товар"), QStringLiteral("Сумма")}));
    PagerStat->addTab(content, QStringLiteral("Содержимое чека"));
    PageRegisters = new QWidget(PagerStat);
    ListRegisters = list(PageRegisters, {QStringLiteral("Регистр"), QStringLiteral("Значение")});
    ListRegisters->setObjectName(QStringLiteral("ListRegisters"));
    ListRegisters->header()->resizeSection(0, 320);
    (new QVBoxLayout(PageRegisters))->addWidget(ListRegisters);
    PagerStat->addTab(PageRegisters, QStringLiteral("Итоговые суммы  и регистры(F4)"));
    PageSections = new QWidget(PagerStat);
    ListSections = list(PageSections, {QStringLiteral("Отдел"), QStringLiteral("Сумма")});
    (new QVBoxLayout(PageSections))->addWidget(ListSections);
    PagerStat->addTab(PageSections, QStringLiteral("Отделы (F5)"));

    PagePurchases = new QWidget(PagerStat);
    auto* pl = new QVBoxLayout(PagePurchases);
    auto* filter = new QHBoxLayout;
    EditMinDate = new TkmDateEdit(PagePurchases);
    EditMinDate->setDate(QDate::currentDate());
    EditMaxDate = new TkmDateEdit(PagePurchases);
    EditMaxDate->setDate(QDate::currentDate());
    EditUser = new QComboBox(PagePurchases);
    EditUser->setObjectName(QStringLiteral("EditUser"));
    CheckRealCena = new QCheckBox(QStringLiteral("Цена - с учетом скидки"), PagePurchases);
    CheckRealCena->setObjectName(QStringLiteral("CheckRealCena"));
    auto* from = new QSpinBox(PagePurchases);
    auto* to = new QSpinBox(PagePurchases);
    for (QWidget* w : std::initializer_list<QWidget*>{EditMinDate, EditMaxDate, EditUser, from, to, CheckRealCena})
        filter->addWidget(w);
    pl->addLayout(filter);
    SplitterJournal = new QSplitter(Qt::Horizontal, PagePurchases);
    PanelJournal = new QWidget(SplitterJournal);
    ListSales = list(PanelJournal, {QStringLiteral("Дата"), QStringLiteral("Сумма")});
    (new QVBoxLayout(PanelJournal))->addWidget(ListSales);
    ListPurchases = list(SplitterJournal, {QStringLiteral("Чек"), QStringLiteral("Отдел"), QStringLiteral("Сумма")});
    // Adding both widgets again fixes their order whatever the order of creation: journal left,
    // purchases right. The constructor's setSizes depends on it, as its first number is meant for
    // PanelJournal.
    SplitterJournal->addWidget(PanelJournal);
    SplitterJournal->addWidget(ListPurchases);
    pl->addWidget(SplitterJournal, 1);
    PagerStat->addTab(PagePurchases, QStringLiteral("Список покупок (F6)"));
    // Runs on each switch to the purchases page, by F6 or by mouse. The spin box has no member of
    // its own, so the lambda carries its pointer; the box lives as long as the page that owns it.
    connect(PagerStat, &QTabWidget::currentChanged, this, [this, from] {
        if (PagerStat->currentWidget() == PagePurchases)
            from->setFocus();
    });
    auto* checks = new QWidget(PagerStat);
    (new QVBoxLayout(checks))->addWidget(list(checks, {QStringLiteral("Чек"), QStringLiteral("Сумма")}));
    PagerStat->addTab(checks, QStringLiteral("Чеки"));
    return page;
}

QWidget* TCashUtilsForm::BuildServicePage()
{
    auto* page = new QWidget(Pager);
    auto* g = new QGridLayout(page);
    cashServiceForm::button(page, g, 0, 0, QStringLiteral("Повторить чек"), [] { CashRepeatCheck(); });
    cashServiceForm::button(page, g, 0, 1, QStringLiteral("Параметры устройства"), [] { CashShowProperties(); });
    const QString notYet = QStringLiteral("Функция пока не реализована, обратитесь в техподдержку");
    for (int i = 0; i < 3; ++i) {
        const char* caption[] = {"Connect", "Заводской номер ККМ", "Версия ПО ККМ"};
        // Two buttons to a row, starting at row 1: i = 0 gives row 1 column 0, i = 1 gives row 1
        // column 1, i = 2 gives row 2 column 0. That leaves row 2 column 1 for the button added
        // after the loop.
        cashServiceForm::button(page, g, 1 + i / 2, i % 2, QString::fromUtf8(caption[i]),
                                [notYet] { cashServiceForm::notReady(notYet); });
    }
    cashServiceForm::button(page, g, 2, 1, QStringLiteral("Прогон строк"),
              [] { cashServiceForm::notReady(QStringLiteral("Функция не реализована, обратитесь в техподдержку")); });
    cashServiceForm::button(page, g, 3, 0, QStringLiteral("Печать штрихкода"), [] {
        cashServiceForm::notReady(
            QStringLiteral("Данный режим поддерживается, но пока не реализован.\rВ случае необходимости обратитесь к "
                           "разработкчикам."));
    });
    int n = 0;
    for (const char* caption : {"Очистить индикатор", "Блокировка клавиатуры", "Снять блокировку", "№ текущей КЛ",
                                "Считать X-отчет -  в файл"}) {
        // The empty action makes these buttons disabled. With n from 0 to 4 they fill rows 4 to 6,
        // the last one alone at row 6 column 0, so a sixth caption would still fit without
        // touching the stretch row 8.
        cashServiceForm::button(page, g, 4 + n / 2, n % 2, QString::fromUtf8(caption), {});
        ++n;
    }
    g->setRowStretch(8, 1);
    return page;
}

// Items 0 and 1 are fixed, all users and the current one, and the choice at the end relies on
// these positions. Named users follow as "ID: Name" only if the user may see others and there is a
// data module.
void TCashUtilsForm::FillUsers()
{
    EditUser->clear();
    EditUser->addItems({QStringLiteral("Все пользователи"), QStringLiteral("Данный пользователь")});
    IInterfaceUserProgram* user = cashServiceForm::currentUser();
    const bool others = !user || user->GetAccess(QStringLiteral("УСТАНОВКИ:ПОЛЬЗОВАТЕЛИ:OTHERUSERS"));
    if (others && FDm) {
        // A failing query costs only the named users. The two fixed items are already in the box,
        // so the index set below stays valid.
        try {
            auto users = FDm->ReadQuery(QStringLiteral("select ID,Name from db_users order by Name"));
            for (users->First(); !users->Eof(); users->Next())
                EditUser->addItem(users->Fields(0)->AsString() + QStringLiteral(": ") + users->Fields(1)->AsString());
        } catch (const std::exception& e) {
            CreateHint(QStringLiteral("Не могу обратиться к таблице \rc идентификаторами пользователей!\r\rСообщение: ")
                           + ExceptionMessage(e),
                       QStringLiteral(" "), 30, mtError);
        }
    }
    // Preselecting all users needs both rights. Someone with the right to other users but without
    // this one starts at item 1, yet can still pick another entry by hand.
    const bool all = others && (!user || user->GetAccess(QStringLiteral("УСТАНОВКИ:ПОЛЬЗОВАТЕЛИ:ALLUSERSDEFAULT")));
    EditUser->setCurrentIndex(all ? 0 : 1);
}

void TCashUtilsForm::ShowStatPage(int Index)
{
    Pager->setCurrentIndex(1);
    // Anything other than 0 or 1 opens the purchases page.
    PagerStat->setCurrentWidget(Index == 0 ? PageRegisters : Index == 1 ? PageSections : PagePurchases);
}

void TCashUtilsForm::ReportExecute()
{
    // Brings the statistics page forward but leaves its sub-page alone, so the report is the one
    // for the sub-page last open there.
    Pager->setCurrentIndex(1);
    if (PagerStat->currentWidget() == PageRegisters) {
        // Cleared before the script is checked and the report is run, so a missing script or a
        // failed report leaves an empty list and not old figures.
        ListRegisters->clear();
        if (!AppIniFile().GetCashScriptName().trimmed().isEmpty()) {
            QStringList names, values;
            // The two lists are parallel: values[i] belongs to names[i], and the loop needs values
            // to be at least as long as names.
            if (CashRegistersReport(names, values))
                for (int i = 0; i < names.size(); ++i)
                    ListRegisters->addTopLevelItem(new QTreeWidgetItem(QStringList{names[i], values[i]}));
        }
        ListRegisters->setFocus();
    } else if (PagerStat->currentWidget() == PageSections || PagerStat->currentWidget() == PagePurchases) {
        cashServiceForm::notReady(QStringLiteral("Under construction.."));
        (PagerStat->currentWidget() == PageSections ? ListSections : ListPurchases)->setFocus();
    }
}

QPushButton* TCashUtilsForm::Button(const QString& Caption) const
{
    // Searches all nested children, so buttons on hidden pages are found too. The match is exact,
    // "Отчет (F3)" including its key, and changing a caption breaks callers that look for it.
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == Caption)
            return b;
    return nullptr;
}

TCashUtilsForm* ShowCashUtilsForm(QWidget* Owner)
{
    // A window that is already open keeps its owner; the Owner passed here counts only for a new
    // one.
    if (TCashUtilsForm* form = TCashUtilsForm::Instance()) {
        form->show();
        form->raise();
        return form;
    }
    // The constructor shows the window and closing deletes it, so the caller gets a pointer to use
    // but not to own.
    return new TCashUtilsForm(Owner);
}

void CashUtilsReport()
{
    // A window just created stands on the registers sub-page and reports that; one already open
    // reports for its current sub-page.
    ShowCashUtilsForm()->ReportExecute();
}
