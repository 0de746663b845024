/*
 * Builds a read-only list and a read-only text side by side, both fed by one query over
 * badseria_loginput. The constructor does all the work: it creates the widgets, hooks AfterScroll
 * so that moving in the grid puts LOGINPUT of the current row into Memo, then opens the query and
 * connects it to the grid.
 */
#include "registers/BadSeriesLogInput.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbDataSet.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/kmMessageUnit.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>

TSeeBadSeriaLogInputForm::TSeeBadSeriaLogInputForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("SeeBadSeriaLogInputForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Просмотр лога закачек внешних файлов"));
    auto* layout = new QHBoxLayout(this);
    Grid = new TkmDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    TkmColumn* c = Grid->Columns().Add();
    c->SetFieldName(QStringLiteral("REGDT"));
    c->Title().SetCaption(QStringLiteral("Время регистрации"));
    c->SetWidth(Grid->fontMetrics().averageCharWidth() * 22);
    layout->addWidget(Grid, 1);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    layout->addWidget(Memo, 2);
    TDM* dm = DM;
    Query = dm ? dm->CreateFibDataSet(this, false, false) : new TFbDataSet(this);
    Query->AfterScroll = [this](TDataSet* D) {
        Memo->setPlainText(D->Active() && !D->IsEmpty() ? D->FieldByName(QStringLiteral("LOGINPUT"))->AsString() : QString());
    };
    try {
        Query->SetSQL(QStringLiteral("select a.* from badseria_loginput a \r\norder by a.regdt desc"));
        Query->Open();
        Grid->SetDataSet(Query);
        Query->First();
        // The direct call fills Memo for the first row even if First reports no scroll; without
        // rows it leaves Memo empty.
        if (Query->AfterScroll)
            Query->AfterScroll(Query);
    } catch (...) {
        kmMessageError(CurrentExceptionMessage());
    }
}
