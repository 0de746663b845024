/*
 * Builds six settings pages for documents, each entirely in its constructor: controls are added
 * from top to bottom, tied to a stored setting, and LoadBindings closes the sequence once
 * everything is bound. Plain settings go through PARAM_LOCAL or PARAM_SHARED, which name the
 * setting and pick its store. Script lists hand their section name to AddParamsGrid instead. The
 * waybill page binds numbered settings through lambdas that carry the number to indexed accessors.
 */
#include "settings_ui/ParamsFramesOtherDocs.h"

#include "grid/kmDBGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace otherDocsFrame {
namespace {

// A number of days that may be none: -1 shown as an empty edit.
TParamConv noneAsEmpty()
{
    // Stored value to edit text. Only -1 becomes empty, so 0 still shows as "0" and a term of zero
    // days stays distinct from no term; 30 shows as "30".
    return {[](const QVariant& V) -> QVariant {
                const qint64 n = ParamValue::ToInt(V);
                return n == -1 ? QString() : QString::number(n);
            },
            [](const QVariant& V) -> QVariant {
                // Edit text to stored value. Trimming comes first so that an edit holding only
                // blanks also counts as none and gives -1, while " 14 " gives 14. Typing -1 by
                // hand has the same effect as leaving the edit empty.
                const QString text = V.toString().trimmed();
                return text.isEmpty() ? QVariant(-1) : QVariant(ParamValue::ToInt(text));
            }};
}

} // namespace
} // namespace otherDocsFrame

TParamsFrameDocsManualDefect::TParamsFrameDocsManualDefect(QWidget* Parent) : TParamsPage(Parent)
{
    // The section name goes in with the grid, so no PARAM_ macro follows for it. Renaming the
    // section would leave the rows already stored under the old name behind.
    TkmDBGrid* scripts = AddParamsGrid(QStringLiteral("Скрипты экспорта ручной дефектуры"),
                                       QStringLiteral("export_manual_defect_scripts"), ScriptFileColumns());
    scripts->setToolTip(QStringLiteral(
        "Все скрипты будут прописаны в дополнительном меню к кнопке \"Экспорт дефектуры\" в окне импорта заявки.\n"
        "Имена файлов общие для всех рабочих мест, поэтому пути должны быть универсальными;\n"
        "$(SHAREDDIR) обозначает общий каталог.\n"
        "Скрипту передаются переменные: Dataset, datedoc, numberdoc, id_org, info."));
    LoadBindings();
}

TParamsFrameDocsMultiple::TParamsFrameDocsMultiple(QWidget* Parent) : TParamsPage(Parent)
{
    PARAM_LOCAL(AddCheck(QStringLiteral("Автоматически открывать мультипрайс при старте программы")), AutoMultiPriceOpen);
    QCheckBox* ready = AddCheck(QStringLiteral("Набранная заявка сразу готова к отправке"));
    ready->setToolTip(QStringLiteral(
        "Только что созданная заявка по умолчанию находится в режиме редактирования - то есть ее состав можно "
        "редактировать (удалять строки, изменять заказанное кол-во ) и она не отправится поставщику, пока действует "
        "данный режим. Данное поведение можно изменить, выбрав эту опцию. Тогда заявка отправится как только поставщику "
        "будет послано обновление."));
    // The only option of this page bound to the shared store; the other three are bound to the
    // local one.
    PARAM_SHARED(ready, PreqReady);
    PARAM_LOCAL(AddCheck(QStringLiteral("Добавлять заказ к редактируемой заявке, если таковая имеется")),
                AddToEditablePreq);
    PARAM_LOCAL(AddCheck(QStringLiteral("Предлагать отправить заявки сразу после их генерации")), RequestToSendAfterPreq);
    AddStretch();
    LoadBindings();
}

TParamsFrameDocsServiceJobs::TParamsFrameDocsServiceJobs(QWidget* Parent) : TParamsPage(Parent)
{
    // The converter is what makes the caption's promise true: without it the stored -1 would
    // appear in the edit as a number, and an emptied edit would not turn into -1.
    PARAM_SHARED(AddIntEdit(QStringLiteral(
                     "срок оплаты  договора по-умолчанию в днях  (пусто - не вставлять срок оплаты)")),
                 ServiceJobsDefaultDaysPayDeadline, otherDocsFrame::noneAsEmpty());
    AddStretch();
    LoadBindings();
}

TParamsFrameDocsSTDPreqs::TParamsFrameDocsSTDPreqs(QWidget* Parent) : TParamsPage(Parent)
{
    PARAM_LOCAL(AddFolderEdit(QStringLiteral("Каталог экспорта для стандартного пакета заявок в офис:")), ExportPreqPath);
    AddStretch();
    LoadBindings();
}

TParamsFrameDocsWayBills::TParamsFrameDocsWayBills(QWidget* Parent) : TParamsPage(Parent)
{
    PARAM_SHARED(AddList(QStringLiteral("- фильтрация документов"),
                         {QStringLiteral("Приходные накладные"), QStringLiteral("Расходные накладные"),
                          QStringLiteral("Все типы накладных")}),
                 WayBillsInvoicesTypes);
    PARAM_SHARED(AddCheck(QStringLiteral("Автоматическая сортировка накладных по точке отправки при вставке накладных и "
                                         "доп. заданий в путевой лист")),
                 WayBillsAutoOrder);

    // Section of all the numbered settings below. They are bound by hand because their key and
    // accessor argument are put together from a number at run time.
    const QString common = QStringLiteral("common");
    // The count row of number N: where the number of places is taken from.
    auto countRow = [&](int N, const QString& Caption) {
        QCheckBox* fromRows = AddCheck(Caption);
        BeginRow();
        QLineEdit* field = AddEdit(QStringLiteral("- брать из шапки накладной (имя доп.поля в шапке)"));
        EndRow();
        const QString n = QString::number(N);
        // N is captured by value because these lambdas are called after countRow has returned,
        // when its parameter no longer exists. For N = 2 the first binding uses the key
        // WayBillsUseCnt2 and calls GetWayBillsUseCnt(2) and SetWayBillsUseCnt(2, ...), so key and
        // accessor stay in step.
        BindCustom(
            fromRows, TParamStore::Shared, common, QStringLiteral("WayBillsUseCnt") + n,
            [this, N]() -> QVariant { return Shared().GetWayBillsUseCnt(N); },
            [this, N](const QVariant& V) { Shared().SetWayBillsUseCnt(N, V.toBool()); });
        BindCustom(
            field, TParamStore::Shared, common, QStringLiteral("WayBillsUseCntFromAdvField") + n,
            [this, N]() -> QVariant { return Shared().GetWayBillsUseCntFromAdvField(N); },
            [this, N](const QVariant& V) { Shared().SetWayBillsUseCntFromAdvField(N, V.toString()); });
    };
    // Number 0 is the waybill's overall count of places; the product groups use 1 to 3 with the
    // same keys and accessors.
    countRow(0, QStringLiteral("Общее кол-во мест - брать из состава накладной"));

    BeginGroup(QStringLiteral("Дополнительные расчеты по товарным группам:"));
    // Starts at 1 since 0 is taken by the overall count. Each turn binds three settings, for g = 1
    // WayBillsGr1, WayBillsUseCnt1 and WayBillsUseCntFromAdvField1. Raising the limit also needs
    // accessors that accept the new number.
    for (int g = 1; g <= 3; ++g) {
        const QString n = QString::number(g);
        BeginRow();
        QLineEdit* group = AddEdit(QStringLiteral("-расчетная группа ") + n);
        EndRow();
        group->setToolTip(QStringLiteral("Код товара или шаблон группы товаров, через знак \"%\",\n"
                                         "используемых при расчете сумм и количеств мест по группам"));
        BindCustom(
            group, TParamStore::Shared, common, QStringLiteral("WayBillsGr") + n,
            [this, g]() -> QVariant { return Shared().GetWayBillsGr(g); },
            [this, g](const QVariant& V) { Shared().SetWayBillsGr(g, V.toString()); });
        countRow(g, QStringLiteral("Кол-во мест гр") + n + QStringLiteral(". - брать из состава накладной"));
    }
    // Closed only after the loop, so that the rows added by countRow fall inside the group
    // together with the group edits.
    EndGroup();
    AddStretch();
    LoadBindings();
}

TParamsFrameAccOper::TParamsFrameAccOper(QWidget* Parent) : TParamsPage(Parent)
{
    // Uses the same script columns as the manual defectura page, with rows kept in a section of
    // their own.
    TkmDBGrid* scripts = AddParamsGrid(QStringLiteral("Скрипты экспорта операции со счетами:"),
                                       QStringLiteral("export_accoper_scripts"), ScriptFileColumns());
    scripts->setToolTip(QStringLiteral(
        "Можно использовать скрипты для экспорта документов. Все скрипты будут прописаны в дополнительном\n"
        "меню к кнопке \"Экспорт\" в документе."));
    LoadBindings();
}
