// A report page of a template built into the band engine's objects.
#include "platform/report/FrxReport.h"

#include "core/kmMath.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/FrxReport_p.h"
#include "platform/report/QREvaluator.h"
#include "platform/report/QRRunState.h"
#include "platform/report/QuickRep.h"

#include <algorithm>

namespace frxReportBuild {
namespace {

// What a band of a template is to the engine.
enum class TBandKind { Title, PageHeader, PageFooter, ColumnHeader, ColumnFooter, Header, Footer, Data, GroupHeader,
                       GroupFooter, Child, Summary, Overlay };

// One row per template class that counts as a band. Level is 0 except for data bands, where a
// lower number is the outer loop. Type is passed on as it stands for the other kinds, but for data
// bands buildPage decides it from the engine object it really made.
struct TfrxBandClass
{
    const char* ClassName;
    TBandKind Kind;
    int Level;  // of a data band: 1 master, 2 detail, 3 sub-detail ...
    TQRBandType Type;
};

// A class missing from this table is not a band: buildPage then treats its object as one placed on
// the page outside the bands. A new data level needs its row here with the right Level, because
// nesting is worked out from that number and not from the class name.
const TfrxBandClass bandClasses[] = {
    {"TfrxReportTitle", TBandKind::Title, 0, rbTitle},
    {"TfrxPageHeader", TBandKind::PageHeader, 0, rbPageHeader},
    {"TfrxColumnHeader", TBandKind::ColumnHeader, 0, rbColumnHeader},
    {"TfrxHeader", TBandKind::Header, 0, rbColumnHeader},
    {"TfrxMasterData", TBandKind::Data, 1, rbDetail},
    {"TfrxDMPMasterData", TBandKind::Data, 1, rbDetail},
    {"TfrxDetailData", TBandKind::Data, 2, rbSubDetail},
    {"TfrxSubdetailData", TBandKind::Data, 3, rbSubDetail},
    {"TfrxDataBand4", TBandKind::Data, 4, rbSubDetail},
    {"TfrxDataBand5", TBandKind::Data, 5, rbSubDetail},
    {"TfrxDataBand6", TBandKind::Data, 6, rbSubDetail},
    {"TfrxGroupHeader", TBandKind::GroupHeader, 0, rbGroupHeader},
    {"TfrxGroupFooter", TBandKind::GroupFooter, 0, rbGroupFooter},
    {"TfrxFooter", TBandKind::Footer, 0, rbGroupFooter},
    {"TfrxColumnFooter", TBandKind::ColumnFooter, 0, rbColumnFooter},
    {"TfrxPageFooter", TBandKind::PageFooter, 0, rbPageFooter},
    {"TfrxReportSummary", TBandKind::Summary, 0, rbSummary},
    {"TfrxChild", TBandKind::Child, 0, rbChild},
    {"TfrxOverlay", TBandKind::Overlay, 0, rbOverlay},
};

// Looks the class up without regard to case and returns null for anything that is not a band.
// buildPage uses that null to split the page's children, so its later lookups on the sorted bands
// can do without a null check.
const TfrxBandClass* bandClass(const QString& ClassName)
{
    for (const TfrxBandClass& k : bandClasses)
        if (ClassName.compare(QLatin1String(k.ClassName), Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

// These kinds belong to the page as a whole, so buildPage puts them on the first report even when
// a later master band has already started another one. The summary is not among them; it is moved
// to the last report once all bands are built.
bool pageLevel(TBandKind Kind)
{
    return Kind == TBandKind::Title || Kind == TBandKind::PageHeader || Kind == TBandKind::PageFooter
        || Kind == TBandKind::ColumnHeader || Kind == TBandKind::ColumnFooter || Kind == TBandKind::Overlay;
}

// The size alone is enough: a 297 x 210 page counts as landscape without any Orientation. The
// reverse does not hold, since a portrait Orientation does not override a width greater than the
// height.
bool landscape(const TfrxObjectDef& Page, double Width, double Height)
{
    const QString o = Page.Prop(QStringLiteral("Orientation")).trimmed().toLower();
    return o == u"polandscape" || o == u"1" || o == u"landscape" || Width > Height;
}

QString nameOf(const TfrxObjectDef& Def)
{
    return Def.Prop(QStringLiteral("Name"));
}

} // namespace
} // namespace frxReportBuild

using namespace frxReportBuild;

bool frx::NonVisual(const QString& ClassName)
{
    // Matched as parts anywhere in the class name, so "TfrxFIBQuery" is caught by "Query". A hit
    // keeps an object that draws nothing from being reported as not printed; a new visual class
    // whose name contains one of these words would be left out without a note.
    static const char* const parts[] = {"Query", "Database", "DataSet", "Table", "Connection", "Transaction",
                                        "StoredProc", "DMPCommand", "DataPage"};
    for (const char* p : parts)
        if (ClassName.contains(QLatin1String(p), Qt::CaseInsensitive))
            return true;
    return false;
}

// Works in one pass over the bands sorted by Top, carrying the open groups, the waiting headers
// and the data bands so far, and links each new band to them. Links that may point forward or
// across reports (children, overlay objects) are settled after the pass. The first report returned
// carries the page settings; each further one holds another master band. Sub-report pages come
// back through here by way of context.SubReport.
QList<TQuickRep*> TfrxReport::buildPage(const TfrxObjectDef& Page, QObject& Holder,
                                        const QList<QPair<QString, QString>>& Links, const QList<TDataSet*>& DataSets,
                                        int Depth)
{
    // Reports are owned by Holder and also listed in FBuilt. Each gets its own copy of the
    // variables and its own connection to the run's values, so every report of the page must be
    // made through this lambda.
    auto newRep = [&]() {
        auto* rep = new TQuickRep(&Holder);
        rep->setObjectName(nameOf(Page));
        rep->ReportTitle = Template.Prop(QStringLiteral("ReportOptions.Name"), Template.Prop(QStringLiteral("Title")));
        // A variable is an expression, not a value: its field references are translated here from
        // link names to dataset names, so that the evaluator can resolve them.
        for (const QString& name : VariableNames())
            rep->Functions.AddFunction(name, FrxTranslateExpression(Variable(name), Links));
        ConnectEnvironment(rep->Functions, rep);
        FBuilt << rep;
        return rep;
    };
    TQuickRep* first = newRep();
    TQRPage& page = first->Page;
    // A missing size means A4, 210 x 297 mm; a damaged one is forced into 10 to MaxQRPageMM, which
    // the margin limits below rely on.
    const double width = qBound(10.0, Page.FloatProp(QStringLiteral("PaperWidth"), 210), MaxQRPageMM);
    const double height = qBound(10.0, Page.FloatProp(QStringLiteral("PaperHeight"), 297), MaxQRPageMM);
    // Stored as printed: a landscape page or a label wider than high keeps its width and height.
    page.Orientation = landscape(Page, width, height) ? 1 : 0;
    page.Width = width;
    page.Length = height;
    // The side that bands run along, whichever way the sizes were stored: 210 x 297 with
    // Orientation poLandscape gives 297, and margins of 10 leave 277 mm for the bands.
    const double across = page.Orientation ? qMax(width, height) : qMin(width, height);
    // Caps each margin so that two opposite ones always leave at least 2 mm. For a 10 mm side the
    // cap is 4, and 10 - 4 - 4 = 2; the band width therefore stays positive.
    const double half = qMin(width, height) / 2 - 1;
    page.LeftMargin = qBound(0.0, Page.FloatProp(QStringLiteral("LeftMargin"), 10), half);
    page.RightMargin = qBound(0.0, Page.FloatProp(QStringLiteral("RightMargin"), 10), half);
    page.TopMargin = qBound(0.0, Page.FloatProp(QStringLiteral("TopMargin"), 10), half);
    page.BottomMargin = qBound(0.0, Page.FloatProp(QStringLiteral("BottomMargin"), 10), half);
    // The gap is what the columns leave over, shared between them: 190 mm of usable width with 2
    // columns of 90 gives (190 - 180) / 1 = 10. Asking for more than one column also keeps the
    // divisor from being zero, and columns too wide for the page give a gap of 0.
    if (const int columns = qBound(1, Page.IntProp(QStringLiteral("Columns"), 1), 20); columns > 1) {
        const double columnWidth = Page.FloatProp(QStringLiteral("ColumnWidth"), 0);
        page.Columns = columns;
        if (columnWidth > 0)
            page.ColumnSpace = qMax(0.0, (across - page.LeftMargin - page.RightMargin - columns * columnWidth) / (columns - 1));
    }
    first->Options.TitleBeforeHeader = Page.BoolProp(QStringLiteral("TitleBeforeHeader"), true);
    const int bandWidth = int(MMToQRPixels(across - page.LeftMargin - page.RightMargin));

    // The dataset of a link name: a link's user name, a dataset's name, a query's component name,
    // or a component's name that the template's list of datasets gives the user name of.
    auto dataSetOf = [this, &Links, &DataSets](const QString& Link) -> TDataSet* {
        if (Link.isEmpty())
            return nullptr;
        // The enabled datasets come first, so they win over a query of the same name. A match ends
        // the search even when its DataSet is null.
        for (const auto& d : FEnabledDataSets)
            if (d && d->UserName.compare(Link, Qt::CaseInsensitive) == 0)
                return d->DataSet;
        // Each pair holds the link name and the object name of its dataset; either spelling is
        // accepted, but the dataset itself is found by the object name.
        for (const auto& l : Links)
            if (l.first.compare(Link, Qt::CaseInsensitive) == 0 || l.second.compare(Link, Qt::CaseInsensitive) == 0)
                for (TDataSet* d : DataSets)
                    if (d && d->objectName() == l.second)
                        return d;
        // Last resort: Link may be the component name in the template's list, whose DataSetName
        // then leads to an enabled dataset. Entries whose user name equals Link are skipped
        // because the first loop has already tried that name.
        if (const TfrxObjectDef* sets = Template.Child(QStringLiteral("Datasets")))
            for (const TfrxObjectDef& item : sets->Children) {
                const QString user = item.Prop(QStringLiteral("DataSetName"));
                if (item.Prop(QStringLiteral("DataSet")).compare(Link, Qt::CaseInsensitive) == 0
                    && user.compare(Link, Qt::CaseInsensitive) != 0)
                    for (const auto& d : FEnabledDataSets)
                        if (d && d->UserName.compare(user, Qt::CaseInsensitive) == 0)
                            return d->DataSet;
            }
        return nullptr;
    };
    // A data band of a template written as ours (Object elements) without a dataset reads frDS.
    auto bandDataSet = [&dataSetOf](const TfrxObjectDef& Band) -> TDataSet* {
        if (TDataSet* d = dataSetOf(Band.Prop(QStringLiteral("DataSetName"))))
            return d;
        if (Band.Tag.compare(QStringLiteral("Object"), Qt::CaseInsensitive) == 0 && frx::LinkOf(Band).isEmpty())
            return dataSetOf(QStringLiteral("frDS"));
        return dataSetOf(Band.Prop(QStringLiteral("DataSet")));
    };

    // The functions stored in the context refer to Links, DataSets and Holder by reference, so the
    // context must not be kept beyond the life of the caller's objects.
    frx::TBuildContext context;
    context.Links = Links;
    context.DataSets = DataSets;
    context.Report = this;
    for (const auto& d : FEnabledDataSets)
        if (auto* u = qobject_cast<TfrxUserDataSet*>(d.data()))
            context.UserDataSets << u;
    context.DataSetOf = [dataSetOf](const QString& Link) { return dataSetOf(Link.isEmpty() ? QStringLiteral("frDS") : Link); };
    context.SubReport = [this, &Holder, &Links, &DataSets, Depth](const QString& Name) -> QList<TQuickRep*> {
        const TfrxObjectDef* sub = PageByName(Name);
        // Ends the recursion when pages name each other as sub-reports: the outer page has Depth
        // 0, pages are built down to Depth 4, and a sub-report found there gets an empty list.
        if (!sub || Depth >= 4)
            return {};
        return buildPage(*sub, Holder, Links, DataSets, Depth + 1);
    };

    QList<const TfrxObjectDef*> bands, outside;
    // Pointers into Page.Children are kept until the end of the method, so the template must not
    // be changed while the page is built.
    for (const TfrxObjectDef& def : Page.Children)
        (bandClass(def.ClassName) ? bands : outside) << &def;
    // Position on the page, not order in the file, decides what a header, footer or detail belongs
    // to. The sort is stable so that bands with the same Top keep their template order.
    std::stable_sort(bands.begin(), bands.end(), [](const TfrxObjectDef* a, const TfrxObjectDef* b) {
        return a->FloatProp(QStringLiteral("Top")) < b->FloatProp(QStringLiteral("Top"));
    });
    // The level of the data band that the bands from this one on lead to.
    auto nextDataLevel = [&bands](qsizetype From) {
        for (qsizetype k = From; k < bands.size(); ++k)
            if (const TfrxBandClass* c = bandClass(bands[k]->ClassName); c->Kind == TBandKind::Data)
                return c->Level;
        return 0;
    };

    // Several master bands print one after another: each with its headers, groups, details and
    // footers is a report of its own on the same pages.
    QList<TQuickRep*> reps{first};
    bool repHasMaster = false;
    // The data bands of the current report in page order. Details look here for their master and
    // footers for the band they close, so the list is emptied when a new report begins.
    struct TDataBand
    {
        TQRCustomBand* Band;
        int Level;
        bool HasFooter;
    };
    QList<TDataBand> dataBands;
    QList<TQRGroup*> openGroups;
    QList<TQRCustomBand*> pendingHeaders;
    // A child band and the band before it when the template is written as ours (Object elements):
    // the designer's child bands print after the band whose Child names them, or only when the
    // script shows them.
    QList<QPair<TQRChildBand*, TQRCustomBand*>> children;
    QHash<QString, TQRCustomBand*> parentOf;  // a child's upper-cased name and the band that names it
    TQRCustomBand* overlay = nullptr;
    double overlayTop = 0;
    TQRCustomBand* previous = nullptr;
    int top = 0;
    for (qsizetype k = 0; k < bands.size(); ++k) {
        const TfrxObjectDef& def = *bands[k];
        const TfrxBandClass* cls = bandClass(def.ClassName);
        const bool beginsData = cls->Kind == TBandKind::Header || cls->Kind == TBandKind::GroupHeader
            || (cls->Kind == TBandKind::Data && cls->Level == 1);
        // For Master, Footer, Header, Master the new report begins at the second Header, as the
        // next data band has level 1; the Master after it stays there because repHasMaster is
        // false again. A Header above a detail sees level 2 and stays in the report. So does a
        // master band met while a group still waits for its footer; it becomes a sub-detail.
        if (beginsData && repHasMaster && nextDataLevel(k) == 1 && pendingHeaders.isEmpty()
            && (cls->Kind != TBandKind::Data || openGroups.isEmpty())) {
            TQuickRep* rep = newRep();
            rep->Page = page;
            rep->Options = first->Options;
            rep->KeepPageBands = true;
            reps << rep;
            repHasMaster = false;
            dataBands.clear();
            openGroups.clear();
        }
        TQuickRep* rep = pageLevel(cls->Kind) ? first : reps.last();
        TQRCustomBand* band = nullptr;
        bool isMaster = false;
        if (cls->Kind == TBandKind::GroupHeader) {
            auto* group = new TQRGroup(rep);
            group->Expression = FrxTranslateExpression(def.Prop(QStringLiteral("Condition")), Links);
            openGroups << group;
            band = group;
        } else if (cls->Kind == TBandKind::Data) {
            TDataSet* ds = bandDataSet(def);
            const QString link = def.Prop(QStringLiteral("DataSetName"), def.Prop(QStringLiteral("DataSet")));
            if (!ds && !link.isEmpty())
                AddNotPrinted(QStringLiteral("%1 (%2): нет набора данных «%3», полоса выведена один раз")
                                  .arg(nameOf(def), def.ClassName, link));
            if (!ds) {
                // Without a dataset the band prints RowCount times.
                auto* rows = new TClientDataSet(rep);
                rows->FieldDefs().Add(QStringLiteral("FRX_ROW"), ftInteger);
                rows->CreateDataSet();
                const int count = link.isEmpty() ? qBound(0, def.IntProp(QStringLiteral("RowCount"), 1), 10000) : 1;
                for (int i = 1; i <= count; ++i)
                    rows->AppendRecord({i});
                rows->First();
                ds = rows;
            }
            // The nearest band above with a lower level. For Master, Detail, Subdetail, Detail the
            // last one passes over levels 3 and 2 and finds the Master. The pointer goes into
            // dataBands, so it must not be used after the append below.
            const TDataBand* master = nullptr;
            for (qsizetype m = dataBands.size() - 1; m >= 0 && !master; --m)
                if (dataBands[m].Level < cls->Level)
                    master = &dataBands[m];
            // The first data band of a report drives it, whatever its class: a detail band with
            // nothing above it becomes the main band.
            if (!master && !rep->DataSet) {
                band = new TQRBand(rep);
                isMaster = true;
                rep->DataSet = ds;
                repHasMaster = true;
            } else {
                auto* sub = new TQRSubDetail(rep);
                sub->DataSet = ds;
                sub->PrintIfEmpty = def.BoolProp(QStringLiteral("PrintIfDetailEmpty"));
                // Null when the master is the report's main band, which is a TQRBand and not a
                // TQRSubDetail.
                sub->MasterBand = master ? qobject_cast<TQRSubDetail*>(master->Band) : nullptr;
                sub->OnNeedData = [this, ds](TQRSubDetail*) { RequeryFor(ds); };
                band = sub;
            }
            // Headers stand above their data band and are built before it, so they wait in the
            // list until the band they belong to exists.
            for (TQRCustomBand* h : std::as_const(pendingHeaders)) {
                if (auto* sub = qobject_cast<TQRSubDetail*>(band))
                    sub->HeaderBand = h;
                else
                    rep->DetailHeaderBand = h;
            }
            pendingHeaders.clear();
            dataBands.append({band, cls->Level, false});
            // Records side by side (price tags across a sheet).
            band->Columns = qBound(1, def.IntProp(QStringLiteral("Columns"), 1), 50);
            band->ColumnWidth = qBound(0.0, def.FloatProp(QStringLiteral("ColumnWidth")), 10000.0);
            band->ColumnGap = qBound(0.0, def.FloatProp(QStringLiteral("ColumnGap")), 10000.0);
        } else if (cls->Kind == TBandKind::Child) {
            auto* child = new TQRChildBand(rep);
            children.append({child, def.Tag.compare(QStringLiteral("Object"), Qt::CaseInsensitive) == 0 ? previous : nullptr});
            band = child;
        } else if (cls->Kind == TBandKind::Overlay && overlay) {
            // A further overlay band gets no band of its own: its objects join the first one,
            // whose name and size are kept by the check below.
            band = overlay;
        } else {
            band = new TQRBand(rep);
        }
        // The object made decides, not the table: a TfrxDetailData that became the main band is
        // rbDetail, and a TfrxMasterData that became a sub-detail is rbSubDetail.
        band->BandType = isMaster ? rbDetail : qobject_cast<TQRSubDetail*>(band) ? rbSubDetail : cls->Type;
        if (band != overlay) {
            band->setObjectName(nameOf(def));
            band->Height = qRound(qBound(0.0, def.FloatProp(QStringLiteral("Height"), 20), 100000.0));
            band->Width = bandWidth;
            // Bands are stacked in sorted order with a gap of one, not at their template
            // positions: a band of height 20 at 0 puts the next one at 21. The count runs on
            // across the reports of the page.
            band->Top = top;
            band->ForceNewPage = def.BoolProp(QStringLiteral("StartNewPage"));
            band->Enabled = def.BoolProp(QStringLiteral("Visible"), true);
            top += band->Height + 1;
        }
        switch (cls->Kind) {
        case TBandKind::Header:
            band->ReprintOnNewPage = def.BoolProp(QStringLiteral("ReprintOnNewPage"));
            pendingHeaders << band;
            break;
        case TBandKind::Footer:
            // The footer of the nearest data band above it that has none yet.
            for (qsizetype m = dataBands.size() - 1; m >= 0; --m)
                if (!dataBands[m].HasFooter) {
                    // Marking the band lets footers close from the inside out: with Master,
                    // Detail, Footer, Footer the first goes to the detail and the second to the
                    // master.
                    dataBands[m].HasFooter = true;
                    if (auto* sub = qobject_cast<TQRSubDetail*>(dataBands[m].Band))
                        sub->FooterBand = band;
                    else
                        rep->DetailFooterBand = band;
                    break;
                }
            break;
        // Groups close like a stack: with headers A and B open, the first footer belongs to B and
        // the next to A. A footer without an open group is linked to none.
        case TBandKind::GroupFooter:
            if (!openGroups.isEmpty())
                openGroups.takeLast()->FooterBand = band;
            break;
        case TBandKind::PageHeader:
            first->Options.FirstPageHeader = def.BoolProp(QStringLiteral("PrintOnFirstPage"), true);
            break;
        case TBandKind::PageFooter:
            first->Options.LastPageFooter = def.BoolProp(QStringLiteral("PrintOnLastPage"), true);
            break;
        case TBandKind::Overlay:
            overlay = band;
            overlayTop = def.FloatProp(QStringLiteral("Top"));
            break;
        default:
            break;
        }
        // Kept by name because the child band may not have been built yet; upper case makes the
        // later lookup ignore case.
        if (const QString child = def.Prop(QStringLiteral("Child")); !child.isEmpty())
            parentOf.insert(child.toUpper(), band);
        for (const TfrxObjectDef& view : def.Children)
            if (!frx::AddView(view, *band, context) && !frx::NonVisual(view.ClassName))
                AddNotPrinted(QStringLiteral("%1 (%2): объект не выводится").arg(nameOf(view), view.ClassName));
        // Lets script code that changes the template's band act on the band that really prints.
        // This needs the object name set above, as the script object is found by it.
        if (auto* proxy = qobject_cast<TfrxScriptComponent*>(ScriptObject(band->objectName())))
            proxy->Bind(band, QString());
        frx::ConnectEvents(*this, def, *band);
        previous = band;
    }
    // The summary ends the last data.
    if (reps.size() > 1)
        for (TQRCustomBand* b : first->findChildren<TQRCustomBand*>(Qt::FindDirectChildrenOnly))
            if (b->BandType == rbSummary)
                b->setParent(reps.last());
    // Done after the pass, when every band that names a child is known. A name in some band's
    // Child wins over the band before; with neither, ParentBand stays null.
    for (const auto& [child, before] : children) {
        TQRCustomBand* parent = parentOf.value(child->objectName().toUpper());
        child->ParentBand = parent ? parent : before;
        // A child is built on the latest report, but its parent may be on the first, as a page
        // header is. Both must have the same owner, so the child follows its parent.
        if (child->ParentBand && child->ParentBand->parent() != child->parent())
            child->setParent(child->ParentBand->parent());
    }

    // Objects on the page outside the bands print on every page where they stand, with those of an
    // overlay band (which prints at the page's top).
    if (overlay)
        for (TQRPrintable* p : overlay->Printables())
            p->Top += BoundedRound(overlayTop, -100000, 100000, 0);
    // Must come after the shift above: the Top of these objects already counts from the page,
    // while that of an overlay's own objects counted from their band.
    for (const TfrxObjectDef* def : std::as_const(outside)) {
        // Tested before the overlay is made, so a page whose loose objects are all queries and the
        // like gets no overlay band.
        if (frx::NonVisual(def->ClassName))
            continue;
        if (!overlay) {
            overlay = new TQRBand(first);
            overlay->BandType = rbOverlay;
            overlay->setObjectName(QStringLiteral("PageObjects"));
            overlay->Width = bandWidth;
            overlay->Top = top;
        }
        if (!frx::AddView(*def, *overlay, context))
            AddNotPrinted(QStringLiteral("%1 (%2): объект не выводится").arg(nameOf(*def), def->ClassName));
    }
    // Covers the full paper height, the side that bandWidth does not run along: 297 mm for a
    // portrait 210 x 297 page.
    if (overlay)
        overlay->Height = qRound(MMToQRPixels(page.Orientation ? qMin(width, height) : qMax(width, height)));
    return reps;
}
