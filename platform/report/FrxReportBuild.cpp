// A report page of a template built into the band engine's objects.
#include "platform/report/FrxReport.h"

#include "platform/dataset/DataSet.h"
#include "platform/report/FrxReport_p.h"
#include "platform/report/QREvaluator.h"
#include "platform/report/QRRunState.h"
#include "platform/report/QuickRep.h"


namespace frxReportBuild {
namespace {

struct TfrxBandKind
{
    const char* ClassName;
    TQRBandType Type;
};

const TfrxBandKind bandKinds[] = {
    {"TfrxReportTitle", rbTitle},      {"TfrxPageHeader", rbPageHeader},    {"TfrxColumnHeader", rbColumnHeader},
    {"TfrxHeader", rbColumnHeader},    {"TfrxMasterData", rbDetail},        {"TfrxDetailData", rbSubDetail},
    {"TfrxGroupHeader", rbGroupHeader}, {"TfrxGroupFooter", rbGroupFooter}, {"TfrxFooter", rbSummary},
    {"TfrxPageFooter", rbPageFooter},  {"TfrxReportSummary", rbSummary},    {"TfrxChild", rbChild},
};

bool bandType(const QString& ClassName, TQRBandType& Type)
{
    for (const TfrxBandKind& k : bandKinds)
        if (ClassName.compare(QLatin1String(k.ClassName), Qt::CaseInsensitive) == 0) {
            Type = k.Type;
            return true;
        }
    return false;
}

} // namespace
} // namespace frxReportBuild

void TfrxReport::buildPage(const TfrxObjectDef& Page, TQuickRep& Rep, const QList<QPair<QString, QString>>& Links,
                           const QList<TDataSet*>& DataSets)
{
    Rep.setObjectName(Page.Prop(QStringLiteral("Name")));
    Rep.Page.Width = qBound(10.0, Page.FloatProp(QStringLiteral("PaperWidth"), 210), 5000.0);
    Rep.Page.Length = qBound(10.0, Page.FloatProp(QStringLiteral("PaperHeight"), 297), 5000.0);
    Rep.Page.Orientation = Page.IntProp(QStringLiteral("Orientation")) == 1 ? 1 : 0;
    const double half = qMin(Rep.Page.Width, Rep.Page.Length) / 2 - 1;
    Rep.Page.LeftMargin = qBound(0.0, Page.FloatProp(QStringLiteral("LeftMargin"), 10), half);
    Rep.Page.RightMargin = qBound(0.0, Page.FloatProp(QStringLiteral("RightMargin"), 10), half);
    Rep.Page.TopMargin = qBound(0.0, Page.FloatProp(QStringLiteral("TopMargin"), 10), half);
    Rep.Page.BottomMargin = qBound(0.0, Page.FloatProp(QStringLiteral("BottomMargin"), 10), half);

    auto dataSetOf = [this](const TfrxObjectDef& Band, const QList<TDataSet*>& Sets) -> TDataSet* {
        const QString link = Band.Prop(QStringLiteral("DataSet"), QStringLiteral("frDS"));
        for (const auto& d : FEnabledDataSets)
            if (d && d->UserName.compare(link, Qt::CaseInsensitive) == 0)
                return d->DataSet;
        for (TDataSet* d : Sets)
            if (d && d->objectName().compare(link, Qt::CaseInsensitive) == 0)
                return d;
        return nullptr;
    };

    frx::TBuildContext context;
    context.Links = Links;
    context.DataSets = DataSets;
    for (const auto& d : FEnabledDataSets)
        if (auto* u = qobject_cast<TfrxUserDataSet*>(d.data()))
            context.UserDataSets << u;
    context.DataSetOf = [&dataSetOf, &DataSets](const QString& Link) {
        TfrxObjectDef probe;
        probe.SetProp(QStringLiteral("DataSet"), Link);
        return dataSetOf(probe, DataSets);
    };

    int top = 0;
    TQRCustomBand* previous = nullptr;
    QList<TQRGroup*> openGroups;
    for (const TfrxObjectDef& def : Page.Children) {
        TQRBandType type;
        if (!frxReportBuild::bandType(def.ClassName, type))
            continue;
        TQRCustomBand* band = nullptr;
        if (type == rbGroupHeader) {
            auto* group = new TQRGroup(&Rep);
            group->Expression = FrxTranslateExpression(def.Prop(QStringLiteral("Condition")), Links);
            openGroups << group;
            band = group;
        } else if (type == rbSubDetail) {
            auto* sub = new TQRSubDetail(&Rep);
            sub->DataSet = dataSetOf(def, DataSets);
            sub->PrintIfEmpty = def.BoolProp(QStringLiteral("PrintIfDetailEmpty"));
            band = sub;
        } else if (type == rbChild) {
            auto* child = new TQRChildBand(&Rep);
            child->ParentBand = previous;
            band = child;
        } else {
            band = new TQRBand(&Rep);
            if (type == rbGroupFooter && !openGroups.isEmpty())
                openGroups.takeLast()->FooterBand = band;
            if (type == rbDetail)
                Rep.DataSet = dataSetOf(def, DataSets);
        }
        band->BandType = type;
        band->setObjectName(def.Prop(QStringLiteral("Name")));
        band->Height = qRound(qBound(0.0, def.FloatProp(QStringLiteral("Height"), 20), 100000.0));
        band->Width = int(MMToQRPixels(Rep.Page.Width - Rep.Page.LeftMargin - Rep.Page.RightMargin));
        band->Top = top;
        band->ForceNewPage = def.BoolProp(QStringLiteral("StartNewPage"));
        band->Enabled = def.BoolProp(QStringLiteral("Visible"), true);
        top += band->Height + 1;
        for (const TfrxObjectDef& view : def.Children)
            frx::AddView(view, *band, context);
        previous = band;
    }
}
