/*
 * Shows profiler results as two sortable lists with a line of totals. ShowResults creates the
 * window, has the profiler calculate and calls Fill, which copies each record into a TPointItem,
 * so later sorting works on those copies and not on the profiler. A header click stores the column
 * in the header, and the items' operator< reads it back and picks the order by the column's
 * caption. The window deletes itself on close, so ShowResults hands it out through a QPointer.
 */
#include "gui/kmProfilerShowUnit.h"

#include "core/Application.h"
#include "core/SysUtils.h"
#include "gui/kmFormSaver.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A row with a copy of its point's or group's record.
class TPointItem : public QTreeWidgetItem
{
public:
    TPointItem(QTreeWidget* List, const PointRec& Rec) : QTreeWidgetItem(List), Rec(Rec) {}
    const PointRec Rec;

    // The order of the list's sort column, chosen by the column's caption; the numeric orders put
    // the largest first and read a record outside the summary as 0.
    bool operator<(const QTreeWidgetItem& Other) const override
    {
        const QTreeWidget* list = treeWidget();
        const int column = list ? list->sortColumn() : 0;
        // Going by caption lets one class serve both lists, whose columns sit at different places:
        // "Time" is column 3 in the upper list and column 2 in the lower. A renamed caption would
        // change the order used, as unknown ones sort by time.
        const QString caption = list ? list->headerItem()->text(column) : QString();
        if (caption == u"#")
            return QString::compare(text(0), Other.text(0), Qt::CaseInsensitive) < 0;
        if (caption == u"Name" || caption == u"Group")
            return text(column) < Other.text(column);
        const auto* other = dynamic_cast<const TPointItem*>(&Other);
        if (!other)
            return false;
        if (caption == u"Count" || caption == u"count" || caption == u"% of count")
            return countOf(Rec) > countOf(other->Rec);
        if (caption == u"Time /Count")
            return averageOf(Rec) > averageOf(other->Rec);
        // Left here are "Time" and "%", which share the order by time.
        return timeOf(Rec) > timeOf(other->Rec);
    }

private:
    static qint64 timeOf(const PointRec& r) { return r.pInSummary ? r.pTime : 0; }
    static int countOf(const PointRec& r) { return r.pInSummary ? r.pCount : 0; }
    static double averageOf(const PointRec& r)
    {
        return r.pInSummary && r.pCount > 0 ? double(r.pTime) / r.pCount : 0;
    }
};

// Captions from FirstNumber on are the numeric columns, aligned right.
QTreeWidget* pointList(QWidget* Parent, const char* Name, const QStringList& Captions, int FirstNumber)
{
    auto* list = new QTreeWidget(Parent);
    list->setObjectName(QString::fromLatin1(Name));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHeaderLabels(Captions);
    list->header()->setSectionsClickable(true);
    list->header()->setSortIndicatorShown(false);
    // Column 0 is only a starting value. Sorting is not enabled on the list, so rows stay in the
    // order they were added until a header is clicked.
    list->header()->setSortIndicator(0, Qt::AscendingOrder);
    list->header()->setStretchLastSection(false);
    for (int k = FirstNumber; k < Captions.size(); ++k)
        list->headerItem()->setTextAlignment(k, Qt::AlignRight | Qt::AlignVCenter);
    return list;
}

// The columns from "Time" on: time, its share, count, its share, average time.
void fillNumbers(TPointItem* Item, int First)
{
    // First is the column of "Time": 3 in the upper list, 2 in the lower. The shares stay blank
    // for a record outside the summary, although its time and count are shown.
    const PointRec& r = Item->Rec;
    Item->setText(First, ProfilerTimeText(r.pTime));
    if (r.pInSummary) {
        Item->setText(First + 1, FormatFloat(QStringLiteral("#.#"), r.pTimePercents));
        Item->setText(First + 3, FormatFloat(QStringLiteral("#.#"), r.pCountPercents));
    }
    Item->setText(First + 2, QString::number(r.pCount));
    // With a count of 0 the cell stays empty instead of dividing by zero. 3,500,000,000 ns over a
    // count of 2 give 1,750,000,000, shown as 00:00:01.750.
    if (r.pCount >= 1)
        Item->setText(First + 4, ProfilerTimeText(r.pTime / r.pCount));
    for (int k = First; k <= First + 4; ++k)
        Item->setTextAlignment(k, Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace

QString ProfilerTimeText(qint64 Nanoseconds)
{
    // 86400e9 is the number of nanoseconds in a day, as the date format takes days: one hour
    // becomes 1/24.
    return FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), double(Nanoseconds) / 86400e9);
}

TShowPointsForm::TShowPointsForm(TkmProfiler* Profiler) : m_profiler(Profiler)
{
    setObjectName(QStringLiteral("ShowPointsForm"));
    // Closing deletes the window, which ShowModalForm waits for, so a TShowPointsForm has to be
    // made with new.
    setAttribute(Qt::WA_DeleteOnClose);
    SetCaption(QStringLiteral("Show Profiler Results"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    ListView = pointList(splitter, "ListView",
                         {QStringLiteral("#"), QStringLiteral("Name"), QStringLiteral("Group"), QStringLiteral("Time"),
                          QStringLiteral("%"), QStringLiteral("Count"), QStringLiteral("% of count"),
                          QStringLiteral("Time /Count")},
                         3);
    ListViewGroups = pointList(splitter, "ListViewGroups",
                               {QStringLiteral("#"), QStringLiteral("Name"), QStringLiteral("Time"), QStringLiteral("%"),
                                QStringLiteral("count"), QStringLiteral("% of count"), QStringLiteral("Time /Count")},
                               2);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);
    auto* bottom = new QHBoxLayout;
    LabItog = new QLabel(this);
    LabItog->setObjectName(QStringLiteral("LabItog"));
    bottom->addWidget(LabItog, 1);
    ButtonInit = new QPushButton(QStringLiteral("Init"), this);
    ButtonInit->setObjectName(QStringLiteral("ButtonInit"));
    ButtonClose = new QPushButton(QStringLiteral("Close"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    bottom->addWidget(ButtonInit);
    bottom->addWidget(ButtonClose);
    layout->addLayout(bottom);
    resize(760, 480);
    kmFormSaver1 = new TkmFormSaver(this);
    connect(ButtonClose, &QPushButton::clicked, this, &TShowPointsForm::ButtonCloseClick);
    connect(ButtonInit, &QPushButton::clicked, this, &TShowPointsForm::ButtonInitClick);
    for (QTreeWidget* list : {ListView, ListViewGroups})
        connect(list->header(), &QHeaderView::sectionClicked, this,
                [this, list](int column) { ListViewColumnClick(list, column); });
}

void TShowPointsForm::Fill()
{
    // Clearing deletes the old items, so Fill may be called again. m_profiler turns null when the
    // profiler is destroyed, and the lists then stay empty.
    ListView->clear();
    ListViewGroups->clear();
    if (!m_profiler)
        return;
    int row = 0;
    for (const PointRec& r : m_profiler->Pointers()) {
        auto* item = new TPointItem(ListView, r);
        // Padded to four digits, because this column is compared as text: "0002" comes before
        // "0010", while "2" would come after "10".
        item->setText(0, FormatFloat(QStringLiteral("0000"), ++row));
        item->setText(1, r.pName);
        item->setText(2, r.pGroupName);
        fillNumbers(item, 3);
    }
    row = 0;
    for (const PointRec& r : m_profiler->GrPointers()) {
        auto* item = new TPointItem(ListViewGroups, r);
        item->setText(0, QString::number(++row));
        item->setText(1, r.pGroupName);
        fillNumbers(item, 2);
    }
    for (QTreeWidget* list : {ListView, ListViewGroups})
        for (int k = 0; k < list->columnCount(); ++k)
            list->resizeColumnToContents(k);
    LabItog->setText(QStringLiteral(" summ of time = ") + ProfilerTimeText(m_profiler->FullTime())
                     + QStringLiteral("  count = ") + QString::number(m_profiler->FullCount()) + u' ');
}

void TShowPointsForm::ShowModalForm()
{
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // The loop ends when the window is destroyed, since closing deletes it. After exec returns
    // this object is gone, so no member may be touched there.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    show();
    loop.exec();
}

void TShowPointsForm::ButtonCloseClick()
{
    close();
}

void TShowPointsForm::ButtonInitClick()
{
    if (m_profiler)
        m_profiler->Init();
    ListView->clear();
    ListViewGroups->clear();
}

void TShowPointsForm::ListViewColumnClick(QTreeWidget* List, int Column)
{
    // The indicator is not drawn but holds the column that operator< asks for. The direction stays
    // ascending, since operator< already turns the numeric columns round.
    List->header()->setSortIndicator(Column, Qt::AscendingOrder);
    List->sortItems(Column, Qt::AscendingOrder);
}

QPointer<QObject> TProfilerWindow::ShowResults(TkmProfiler* Profiler, bool Modal)
{
    auto* form = new TShowPointsForm(Profiler);
    QPointer<QObject> window(form);
    if (!Modal)
        form->show();
    // A non-modal window is already shown, still empty, while the results are calculated. Fill
    // must follow CalcResults, as it only reads what that left.
    Profiler->CalcResults();
    form->Fill();
    if (Modal) {
        ApplicationProcessMessages();
        form->ShowModalForm();
    }
    // After a modal run the window is deleted and this pointer is null.
    return window;
}
