/*
 * Shows one table file in an editable grid, using whichever of three datasets suits the file's
 * extension. SetTable() detaches the grid, closes the datasets, opens the matching one and hands
 * it to SetSource(), which builds a new grid for it. m_source records what is shown: the navigator
 * acts on it, and TableAfterRefresh() reads it to fill the status bar when a dataset signals a
 * change of state, row or row count. The window position is restored in FormCreate() and saved in
 * the destructor.
 */
#include "gui/kmSeeTableUnit.h"

#include "gui/kmControls.h"
#include "gui/kmDBGridInterface.h"
#include "gui/kmFormSaver.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/tables/Table.h"
#include "services/kmFiles.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The order counts: each value is the index of its button in NavigatorButtons and of its entry in
// the icons and hints arrays. A new button needs its place in all of them and in NavigatorClick().
enum { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
} // namespace

TSeeTableForm::TSeeTableForm(QWidget* AOwner)
    : TForm(AOwner)
{
    setObjectName(QStringLiteral("SeeTableForm"));
    // closeEvent() deletes the form itself, and only once the close has been accepted.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel2 = new QWidget(this);
    Panel2->setFixedHeight(24);
    auto* top = new QHBoxLayout(Panel2);
    top->setContentsMargins(2, 0, 2, 0);
    DBNavigator = new QWidget(Panel2);
    auto* nav = new QHBoxLayout(DBNavigator);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(0);
    const QStyle::StandardPixmap icons[] = {
        QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward, QStyle::SP_MediaSeekForward,
        QStyle::SP_MediaSkipForward, QStyle::SP_FileDialogNewFolder, QStyle::SP_TrashIcon,
        QStyle::SP_FileDialogDetailedView, QStyle::SP_DialogApplyButton, QStyle::SP_DialogCancelButton,
        QStyle::SP_BrowserReload};
    for (int i = nbFirst; i <= nbRefresh; ++i) {
        auto* b = new QToolButton(DBNavigator);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setIcon(style()->standardIcon(icons[i]));
        connect(b, &QToolButton::clicked, this, [this, i] { NavigatorClick(i); });
        nav->addWidget(b);
        NavigatorButtons << b;
    }
    top->addWidget(DBNavigator);
    top->addStretch();
    layout->addWidget(Panel2);

    // An empty grid holds the place in the layout until SetSource() swaps in another.
    Grid = CreateDataGrid(this, nullptr);
    layout->addWidget(Grid, 1);

    PanelStatus = new QWidget(this);
    PanelStatus->setFixedHeight(18);
    PanelStatus->setAutoFillBackground(true);
    auto* status = new QHBoxLayout(PanelStatus);
    status->setContentsMargins(4, 0, 4, 0);
    StatusText = new QLabel(PanelStatus);
    LabData = new QLabel(PanelStatus);
    LabData->setAutoFillBackground(true);
    LabData->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status->addWidget(StatusText, 1);
    status->addWidget(LabData);
    layout->addWidget(PanelStatus);

    Table = new TTable(this);
    CDS = new TClientDataSet(this);
    Dbf = new TDbf(this);
    Dbf->SetTableLevel(7);
    // The datasets are watched for the life of the form, though at most one of them is shown.
    for (TDataSet* ds : {static_cast<TDataSet*>(Table), static_cast<TDataSet*>(CDS), static_cast<TDataSet*>(Dbf)}) {
        const auto refresh = [this, ds] { TableAfterRefresh(ds); };
        connect(ds, &TDataSet::stateChanged, this, refresh);
        connect(ds, &TDataSet::currentRowChanged, this, refresh);
        connect(ds, &TDataSet::dataSetReset, this, refresh);
        connect(ds, &TDataSet::rowsInserted, this, refresh);
        connect(ds, &TDataSet::rowsRemoved, this, refresh);
    }
    AdjustMDIChildStyle(this);
    FormCreate();
}

TSeeTableForm::~TSeeTableForm()
{
    SaveFormPosition(this);
    // The datasets are children of the form and are destroyed later, by the base class. Cutting
    // the connections here keeps a late signal from calling TableAfterRefresh() on a form whose
    // own members are already gone.
    for (TDataSet* ds : {static_cast<TDataSet*>(Table), static_cast<TDataSet*>(CDS), static_cast<TDataSet*>(Dbf)})
        disconnect(ds, nullptr, this, nullptr);
}

void TSeeTableForm::FormCreate()
{
    SetCaption(QStringLiteral("Просмотр таблицы"));
    const QString hints[] = {
        QStringLiteral("Первая запись"), QStringLiteral("Предыдущая запись"), QStringLiteral("Следующая запись"),
        QStringLiteral("Последняя запись"), QStringLiteral("Добавить"), QStringLiteral("Удалить"),
        QStringLiteral("Редактировать"), QStringLiteral("Подтвердить изменения"), QStringLiteral("Отменить изменения"),
        QStringLiteral("Обновить информацию")};
    for (int i = 0; i < NavigatorButtons.size(); ++i)
        NavigatorButtons[i]->setToolTip(hints[i]);
    RestoreFormPosition(this, false, true, QString(), true, false);
}

void TSeeTableForm::closeEvent(QCloseEvent* e)
{
    TForm::closeEvent(e);
    if (e->isAccepted())
        deleteLater();
}

// Replaces the grid instead of rebinding it, so a pointer to Grid kept elsewhere is invalid after
// this call. m_source is a QPointer and turns null by itself if the dataset is deleted; passing
// null gives a grid without data and the position "0:0".
void TSeeTableForm::SetSource(TDataSet* DataSet)
{
    m_source = DataSet;
    QWidget* old = Grid;
    Grid = CreateDataGrid(this, DataSet);
    if (auto* box = qobject_cast<QVBoxLayout*>(layout()))
        delete box->replaceWidget(old, Grid); // the layout hands back the old widget's item
    delete old;
    TableAfterRefresh(DataSet);
}

bool TSeeTableForm::SetTable(const QString& TableName)
{
    try {
        // Detached first, so signals from the closing datasets find m_source null. The early
        // returns below therefore leave the grid empty.
        SetSource(nullptr);
        Table->Close();
        CDS->Close();
        Dbf->Close();
        // Upper case makes the choice independent of spelling: "stock.dbf" gives ".DBF".
        const QString ext = ExtractFileExt(TableName).toUpper();
        TDataSet* source = nullptr;
        if (ext == QStringLiteral(".XML") || ext == QStringLiteral(".CDS")) {
            if (!QFileInfo::exists(TableName))
                return false;
            CDS->LoadFromFile(TableName);
            CDS->Open();
            source = CDS;
        } else if (ext == QStringLiteral(".DBF")) {
            Dbf->SetFilePath(QString());
            Dbf->SetTableName(TableName);
            if (!Dbf->Exists())
                return false;
            Dbf->Open();
            source = Dbf;
        } else {
            Table->SetDatabaseName(QString());
            Table->SetTableName(TableName);
            if (!Table->Exists())
                return false;
            Table->Open();
            source = Table;
        }
        // Attached only once open, so an exception from Open() leaves through the catch with no
        // dataset in the grid.
        SetSource(source);
        StatusText->setText(TableName);
        setVisible(true);
        ApplicationProcessMessages();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Receives signals from all three datasets but displays m_source, so a signal from one that is not
// shown merely repeats the current display.
void TSeeTableForm::TableAfterRefresh(TDataSet* DataSet)
{
    Q_UNUSED(DataSet);
    TDataSet* ds = m_source;
    if (!ds) {
        LabData->setText(QStringLiteral("0:0"));
        return;
    }
    QPalette pal = LabData->palette();
    if (ds->State() == dsEdit)
        pal.setColor(QPalette::Window, Qt::green);
    else if (ds->State() == dsInsert)
        pal.setColor(QPalette::Window, Qt::red);
    else
        pal.setColor(QPalette::Window, PanelStatus->palette().color(QPalette::Window));
    LabData->setPalette(pal);
    if (!ds->Active()) {
        LabData->setText(QStringLiteral("0:0"));
    } else if (ds->State() == dsInsert) {
        // A row being inserted has no number yet: with 12 records this shows "*:12".
        LabData->setText(QStringLiteral("*:%1").arg(ds->RecordCount()));
    } else {
        int recNo = ds->RecNo();
        // A negative record number is shown as one past the last: -1 with 12 records gives
        // "13:12".
        if (recNo < 0)
            recNo = ds->RecordCount() + 1;
        LabData->setText(QStringLiteral("%1:%2").arg(recNo).arg(ds->RecordCount()));
    }
}

void TSeeTableForm::NavigatorClick(int Button)
{
    TDataSet* ds = m_source;
    if (!ds || !ds->Active())
        return;
    try {
        switch (Button) {
        case nbFirst: ds->First(); break;
        case nbPrior: ds->Prior(); break;
        case nbNext: ds->Next(); break;
        case nbLast: ds->Last(); break;
        case nbInsert: ds->Insert(); break;
        case nbDelete: ds->Delete(); break;
        case nbEdit: ds->Edit(); break;
        case nbPost: ds->Post(); break;
        case nbCancel: ds->Cancel(); break;
        case nbRefresh: ds->Refresh(); break;
        }
    } catch (const std::exception& e) {
        // Caught here because Qt does not support exceptions passing through its signal delivery.
        // A Post() or Delete() that throws is reported and the form carries on.
        ApplicationHandleException(this, e);
    }
}
