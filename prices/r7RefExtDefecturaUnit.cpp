/*
 * Lists the shortage records of the trading program and lets the user load more from a file. The
 * base form does the reading and calls TableAfterOpen after it, where the columns get their
 * captions; the added toolbar button runs the loader and then refreshes the list through the base
 * form's own action.
 */
#include "prices/r7RefExtDefecturaUnit.h"

#include "core/Exception.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "prices/DefectLoaderUnit.h"
#include "prices/r7RefElementExtDefecturaUnit.h"

#include <QAction>
#include <QToolBar>

TkmRefElementClass tR7RefExtDefecturaForm::GetElementClass() { return &tr7RefElementExtDefectura::staticMetaObject; }

void tR7RefExtDefecturaForm::FormCreate()
{
    // The base class goes first; the button is then appended to its toolbar, after the buttons
    // already there.
    Tr7RefForm::FormCreate();
    setWindowTitle(QStringLiteral("Дефектура из торговой программы (для заказа)"));
    QAction* fromFile = ToolBar1->addAction(QStringLiteral("Из файла"), this, &tR7RefExtDefecturaForm::ToolButton4Click);
    fromFile->setObjectName(QStringLiteral("ToolButton4"));
    fromFile->setToolTip(QStringLiteral("Загрузить дефектуру из файла"));
}

void tR7RefExtDefecturaForm::TableAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterOpen(DataSet);
    const char* const captions[][2] = {{"NAME", "Наименование"},      {"DEMAND", "Требуется"},
                                       {"BALANCE", "Остаток"},        {"SALES_RATE", "Ск.продаж"},
                                       {"AVG_PRICE", "Ср.Цена"},      {"MIN_BALANCE", "Мин.кол-во"},
                                       {"ID", "Код"}};
    // A field that the query does not return is skipped, so the list still opens when a column is
    // absent.
    for (const auto& c : captions)
        if (TField* f = DataSet->FindField(QString::fromLatin1(c[0])))
            f->SetDisplayLabel(QString::fromUtf8(c[1]));
}

void tR7RefExtDefecturaForm::ToolButton4Click()
{
    // Declared outside the try block, so that its counters can still be read after a failed load.
    // The list is refreshed and the counts are shown in that case too.
    TDefectLoader loader;
    try {
        loader.LoadFromDialog();
    } catch (const Exception& e) {
        CreateHintE(e.message(), QStringLiteral("Ошибка при приеме"));
    }
    ActionRefresh->trigger();
    CreateHintI(QString::asprintf("Добавлено %d, изменено %d, удалено %d записей", loader.RecordsInserted(),
                                  loader.RecordsUpdated(), loader.RecordsDeleted()),
                QStringLiteral(" "), 300);
}
