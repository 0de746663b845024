/*
 * Lets the report designer edit a template by turning one of its pages into live band and label
 * components and writing them back into the template's definition tree. The TFrxDesignModel
 * constructor builds the components, and WriteBack finds each definition's component again by
 * name, updates the definition and appends what was added. DesignFR3Template runs the designer on
 * one page at a time, with a fresh model for each page. Edits live only in the components until
 * WriteBack runs, which happens on a save and on a change of page.
 */
#include "reports/designer/FrxDesignUnit.h"

#include "platform/report/FrxReport.h"
#include "platform/report/QuickRep.h"
#include "platform/report/REBarCodeUnit.h"
#include "reports/FR3ManagerUnit.h"
#include "reports/designer/FrxTemplateDataUnit.h"
#include "reports/designer/PanelUnit.h"
#include "reports/designer/RepoEditDesigner.h"

#include <QAction>
#include <QMenu>
#include <QFileInfo>
#include <QSet>

namespace {

// Reading maps several classes to one type: TfrxColumnHeader and TfrxHeader both become
// rbColumnHeader. That is why the order of the table matters when writing.
struct TFrxBandClass
{
    const char* ClassName;
    TQRBandType Type;
};

// The first class of a type is the one written for a band added in the designer.
const TFrxBandClass FrxBandClasses[] = {
    {"TfrxReportTitle", rbTitle},       {"TfrxPageHeader", rbPageHeader},   {"TfrxColumnHeader", rbColumnHeader},
    {"TfrxHeader", rbColumnHeader},     {"TfrxMasterData", rbDetail},       {"TfrxDetailData", rbSubDetail},
    {"TfrxGroupHeader", rbGroupHeader}, {"TfrxGroupFooter", rbGroupFooter}, {"TfrxReportSummary", rbSummary},
    {"TfrxFooter", rbSummary},          {"TfrxPageFooter", rbPageFooter},   {"TfrxChild", rbChild},
    {"TfrxOverlay", rbOverlay},
};

// Type is left untouched when the class is not a band class, so the caller must test the result
// before using it.
bool FrxBandType(const QString& ClassName, TQRBandType& Type)
{
    for (const TFrxBandClass& k : FrxBandClasses)
        if (ClassName.compare(QLatin1String(k.ClassName), Qt::CaseInsensitive) == 0) {
            Type = k.Type;
            return true;
        }
    return false;
}

// Takes the first match, so rbSummary gives TfrxReportSummary and not TfrxFooter. A type absent
// from the table is also written as a report summary. Only added bands go through here; a loaded
// band keeps the class it came with.
QString FrxBandClass(TQRBandType Type)
{
    for (const TFrxBandClass& k : FrxBandClasses)
        if (k.Type == Type)
            return QString::fromLatin1(k.ClassName);
    return QStringLiteral("TfrxReportSummary");
}

bool IsClass(const TfrxObjectDef& Def, const char* ClassName)
{
    return Def.ClassName.compare(QLatin1String(ClassName), Qt::CaseInsensitive) == 0;
}

// A memo's text may be held in a Text property or in the definition's own Text. The property wins,
// and WriteMemo follows the same order so that the text read is the text replaced.
QString MemoText(const TfrxObjectDef& Def)
{
    return Def.HasProp(QStringLiteral("Text")) ? Def.Prop(QStringLiteral("Text")) : Def.Text;
}

// Bounds are clamped so that odd numbers in a template cannot produce absurd sizes: a Left of
// 250000 becomes 100000 and a Width of -5 becomes 0. A missing Width or Height keeps the size the
// component already has.
void ReadPlace(TQRComponent& C, const TfrxObjectDef& Def)
{
    const int limit = 100000;
    C.SetBounds(qBound(-limit, Def.IntProp(QStringLiteral("Left")), limit),
                qBound(-limit, Def.IntProp(QStringLiteral("Top")), limit),
                qBound(0, Def.IntProp(QStringLiteral("Width"), C.Width), limit),
                qBound(0, Def.IntProp(QStringLiteral("Height"), C.Height), limit));
    C.Enabled = Def.BoolProp(QStringLiteral("Visible"), true);
}

void ReadMemo(TQRLabel& L, const TfrxObjectDef& Def)
{
    if (Def.HasProp(QStringLiteral("FontName")))
        L.Font.setFamily(Def.Prop(QStringLiteral("FontName")));
    // Qt wants a point size above zero, hence the lower bound. Without the property the label
    // keeps its own size.
    if (Def.HasProp(QStringLiteral("FontSize")))
        L.Font.setPointSizeF(qBound(1.0, Def.FloatProp(QStringLiteral("FontSize"), 10), 400.0));
    L.Font.setBold(Def.BoolProp(QStringLiteral("FontBold")));
    L.Font.setItalic(Def.BoolProp(QStringLiteral("FontItalic")));
    // Frame is a set of side letters in any order, so "LT" draws left and top. The word ALL needs
    // its own test, since of the four letters it contains only L.
    const QString sides = Def.Prop(QStringLiteral("Frame")).toUpper();
    const bool all = sides == u"ALL";
    L.Frame.DrawLeft = all || sides.contains(u'L');
    L.Frame.DrawTop = all || sides.contains(u'T');
    L.Frame.DrawRight = all || sides.contains(u'R');
    L.Frame.DrawBottom = all || sides.contains(u'B');
    L.Frame.Width = qBound(1, Def.IntProp(QStringLiteral("FrameWidth"), 1), 20);
    const QString align = Def.Prop(QStringLiteral("HAlign")).toLower();
    // 1 is right, 2 is centre, and anything else falls back to 0, left. WriteMemo reverses this
    // mapping, so the two must change together.
    L.Alignment = align == u"haright" ? 1 : align == u"hacenter" ? 2 : 0;
    L.WordWrap = Def.BoolProp(QStringLiteral("WordWrap"), true);
    L.AutoStretch = Def.BoolProp(QStringLiteral("StretchMode"));
    L.Caption = MemoText(Def);
}

QString Bool(bool V)
{
    return V ? QStringLiteral("1") : QStringLiteral("0");
}

void WritePlace(TfrxObjectDef& Def, const TQRComponent& C)
{
    Def.SetProp(QStringLiteral("Left"), QString::number(C.Left));
    Def.SetProp(QStringLiteral("Top"), QString::number(C.Top));
    Def.SetProp(QStringLiteral("Width"), QString::number(C.Width));
    Def.SetProp(QStringLiteral("Height"), QString::number(C.Height));
    // Visible defaults to true on reading, so it is written only for a hidden component or where
    // the template already states it. This keeps unchanged definitions free of new properties; the
    // other conditional writes follow the same pattern.
    if (!C.Enabled || Def.HasProp(QStringLiteral("Visible")))
        Def.SetProp(QStringLiteral("Visible"), Bool(C.Enabled));
}

// The text a component added in the designer prints, as a memo's text.
QString DesignedText(const TQRComponent& C)
{
    if (auto* l = qobject_cast<const TQRLabel*>(&C))
        return l->Caption;
    // A field or expression is stored in square brackets, so a DataField of Price becomes [Price],
    // while an empty one gives an empty text instead of []. When the page is opened again, the
    // constructor makes a plain label with that bracketed text as its caption.
    if (auto* t = qobject_cast<const TQRDBText*>(&C))
        return t->DataField.isEmpty() ? QString() : u'[' + t->DataField + u']';
    if (auto* e = qobject_cast<const TQRExpr*>(&C))
        return e->Expression.isEmpty() ? QString() : u'[' + e->Expression + u']';
    if (auto* s = qobject_cast<const TQRSysData*>(&C))
        return s->Text;
    if (auto* m = qobject_cast<const TQRMemo*>(&C))
        return m->Lines.join(u'\n');
    return {};
}

void WriteMemo(TfrxObjectDef& Def, const TQRComponent& C)
{
    WritePlace(Def, C);
    Def.SetProp(QStringLiteral("FontName"), C.Font.family());
    // The size is stored as a whole number, so 10.5 points becomes 11.
    Def.SetProp(QStringLiteral("FontSize"), QString::number(qRound(C.Font.pointSizeF())));
    Def.SetProp(QStringLiteral("FontBold"), Bool(C.Font.bold()));
    Def.SetProp(QStringLiteral("FontItalic"), Bool(C.Font.italic()));
    QString sides;
    if (C.Frame.DrawLeft)
        sides += u'L';
    if (C.Frame.DrawTop)
        sides += u'T';
    if (C.Frame.DrawRight)
        sides += u'R';
    if (C.Frame.DrawBottom)
        sides += u'B';
    // An empty list is written only over an existing Frame, to clear sides the user switched off.
    // A frame read as ALL comes back as LTRB, which ReadMemo takes to mean the same.
    if (!sides.isEmpty() || Def.HasProp(QStringLiteral("Frame")))
        Def.SetProp(QStringLiteral("Frame"), sides);
    if (C.Frame.Width != 1 || Def.HasProp(QStringLiteral("FrameWidth")))
        Def.SetProp(QStringLiteral("FrameWidth"), QString::number(C.Frame.Width));
    if (auto* l = qobject_cast<const TQRCustomLabel*>(&C)) {
        Def.SetProp(QStringLiteral("HAlign"), l->Alignment == 1   ? QStringLiteral("haRight")
                                              : l->Alignment == 2 ? QStringLiteral("haCenter")
                                                                  : QStringLiteral("haLeft"));
        Def.SetProp(QStringLiteral("WordWrap"), Bool(l->WordWrap));
        if (l->AutoStretch || Def.HasProp(QStringLiteral("StretchMode")))
            Def.SetProp(QStringLiteral("StretchMode"), Bool(l->AutoStretch));
    }
    const QString text = DesignedText(C);
    // A new definition has neither form of text, so it gets the Text property. A definition that
    // holds its text outside the properties keeps it there.
    if (Def.HasProp(QStringLiteral("Text")) || Def.Text.isEmpty())
        Def.SetProp(QStringLiteral("Text"), text);
    else
        Def.Text = text;
}

// For a shape only the place and visibility are written; its other properties in the definition
// stay as they were. A barcode also stores its value as Expression, and everything else is treated
// as a memo.
void WriteView(TfrxObjectDef& Def, const TQRComponent& C)
{
    if (auto* shape = qobject_cast<const TQRShape*>(&C)) {
        WritePlace(Def, C);
        Q_UNUSED(shape);
    } else if (auto* bar = qobject_cast<const TREBarcode*>(&C)) {
        WritePlace(Def, C);
        Def.SetProp(QStringLiteral("Expression"), bar->Value);
    } else {
        WriteMemo(Def, C);
    }
}

// The class is chosen from the component's type: vertical and horizontal lines and TQRShapeAH
// become line views, other shapes become shape views. The Name written here lets the next
// WriteBack find this definition instead of adding a second one.
TfrxObjectDef& AddView(TfrxObjectDef& Band, const TQRComponent& C)
{
    QString cls = QStringLiteral("TfrxMemoView");
    if (auto* shape = qobject_cast<const TQRShape*>(&C))
        cls = shape->Shape == qrsVertLine || shape->Shape == qrsHorLine || qobject_cast<const TQRShapeAH*>(&C)
            ? QStringLiteral("TfrxLineView")
            : QStringLiteral("TfrxShapeView");
    else if (qobject_cast<const TREBarcode*>(&C))
        cls = QStringLiteral("TfrxBarCodeView");
    TfrxObjectDef& def = Band.AddChild(QStringLiteral("Object"), cls);
    def.SetProp(QStringLiteral("Name"), C.objectName());
    WriteView(def, C);
    return def;
}

} // namespace

// Ownership follows the Qt parents: the holder owns the report, the report its bands, and each
// band its views, so the whole tree goes with m_holder. If the page index matches no page, the
// report stays empty but m_rep is still valid.
TFrxDesignModel::TFrxDesignModel(TfrxReport& Report, int PageIndex)
    : m_report(Report), m_pageIndex(PageIndex), m_holder(std::make_unique<QObject>())
{
    m_rep = new TQuickRep(m_holder.get());
    const TfrxObjectDef* def = page();
    if (!def)
        return;
    // The base name drops only the last suffix: a file called sales.month.fr3 gives sales.month.
    m_holder->setObjectName(QFileInfo(Report.FileName).completeBaseName());
    m_rep->setObjectName(def->Prop(QStringLiteral("Name"), QStringLiteral("Page1")));
    m_rep->ReportTitle = m_holder->objectName();
    // Paper sizes are in millimetres, with A4 as the default.
    m_rep->Page.Width = qBound(10.0, def->FloatProp(QStringLiteral("PaperWidth"), 210), 5000.0);
    m_rep->Page.Length = qBound(10.0, def->FloatProp(QStringLiteral("PaperHeight"), 297), 5000.0);
    m_rep->Page.Orientation = def->IntProp(QStringLiteral("Orientation")) == 1 ? 1 : 0;
    m_rep->Page.LeftMargin = def->FloatProp(QStringLiteral("LeftMargin"), 10);
    m_rep->Page.RightMargin = def->FloatProp(QStringLiteral("RightMargin"), 10);
    m_rep->Page.TopMargin = def->FloatProp(QStringLiteral("TopMargin"), 10);
    m_rep->Page.BottomMargin = def->FloatProp(QStringLiteral("BottomMargin"), 10);
    // Bands span the paper between the margins: with the defaults, 210 - 10 - 10 = 190 mm,
    // converted to pixels and cut to a whole number.
    const int width = int(MMToQRPixels(m_rep->Page.Width - m_rep->Page.LeftMargin - m_rep->Page.RightMargin));
    int top = 0;
    for (const TfrxObjectDef& bandDef : def->Children) {
        TQRBandType type;
        if (!FrxBandType(bandDef.ClassName, type))
            continue;
        // Only TQRGroup has an Expression to hold the group's Condition, so a group header needs
        // that class.
        TQRCustomBand* band = type == rbGroupHeader ? static_cast<TQRCustomBand*>(new TQRGroup(m_rep))
                                                     : new TQRBand(m_rep);
        if (auto* group = qobject_cast<TQRGroup*>(band))
            group->Expression = bandDef.Prop(QStringLiteral("Condition"));
        band->BandType = type;
        band->setObjectName(bandDef.Prop(QStringLiteral("Name")));
        // Only the height comes from the template; left, top and width are laid out here, and
        // WriteBack accordingly stores only the height. With the gap added below, a first band 40
        // high puts the second at 50.
        band->SetBounds(0, top, width, qBound(0, bandDef.IntProp(QStringLiteral("Height"), 20), 100000));
        band->ForceNewPage = bandDef.BoolProp(QStringLiteral("StartNewPage"));
        // Bands stand apart on the surface so that each can be clicked.
        top += band->Height + 10;
        for (const TfrxObjectDef& view : bandDef.Children) {
            // Views of other classes get no component. WriteBack then finds nothing under their
            // names and leaves their definitions alone.
            if (IsClass(view, "TfrxMemoView")) {
                auto* label = new TQRLabel(band);
                label->setObjectName(view.Prop(QStringLiteral("Name")));
                ReadPlace(*label, view);
                ReadMemo(*label, view);
            } else if (IsClass(view, "TfrxLineView") || IsClass(view, "TfrxShapeView")) {
                auto* shape = new TQRShape(band);
                shape->setObjectName(view.Prop(QStringLiteral("Name")));
                ReadPlace(*shape, view);
                // A line's direction is derived from its size, so ReadPlace must come first: 2
                // wide by 100 high is vertical, while equal sides count as horizontal.
                shape->Shape = IsClass(view, "TfrxLineView")
                    ? (shape->Height > shape->Width ? qrsVertLine : qrsHorLine)
                    : qrsRectangle;
                shape->Brush = Qt::NoBrush;
            }
        }
    }
}

TFrxDesignModel::~TFrxDesignModel() = default;

// Looks the page up afresh on each call, so no pointer into the template is kept while the
// template may change. The counter advances only on report pages, because the class is compared
// first: with a data page followed by two report pages, index 1 means the second report page.
TfrxObjectDef* TFrxDesignModel::page()
{
    int index = 0;
    for (TfrxObjectDef& child : m_report.Template.Children)
        if (child.ClassName.compare(QStringLiteral("TfrxReportPage"), Qt::CaseInsensitive) == 0 && index++ == m_pageIndex)
            return &child;
    return nullptr;
}

// A page without a name is called after its position, such as Page2 for the second.
// DesignFR3Template uses the position in this list as the page index, so it must agree with the
// counting in page().
QStringList TFrxDesignModel::PageNames(const TfrxReport& Report)
{
    QStringList names;
    for (const TfrxObjectDef* page : Report.ReportPages())
        names << page->Prop(QStringLiteral("Name"), QStringLiteral("Page%1").arg(names.size() + 1));
    return names;
}

// Updates the definitions in place, which keeps properties and children the model does not know.
// It can run repeatedly on one model, since definitions added by one run are matched by name in
// the next. Matching therefore relies on names being distinct among the bands of a page and among
// the views of a band.
void TFrxDesignModel::WriteBack()
{
    TfrxObjectDef* def = page();
    if (!def)
        return;
    def->SetProp(QStringLiteral("PaperWidth"), QString::number(m_rep->Page.Width));
    def->SetProp(QStringLiteral("PaperHeight"), QString::number(m_rep->Page.Length));
    def->SetProp(QStringLiteral("Orientation"), QString::number(m_rep->Page.Orientation));
    def->SetProp(QStringLiteral("LeftMargin"), QString::number(m_rep->Page.LeftMargin));
    def->SetProp(QStringLiteral("RightMargin"), QString::number(m_rep->Page.RightMargin));
    def->SetProp(QStringLiteral("TopMargin"), QString::number(m_rep->Page.TopMargin));
    def->SetProp(QStringLiteral("BottomMargin"), QString::number(m_rep->Page.BottomMargin));
    QSet<QString> written;
    for (TfrxObjectDef& bandDef : def->Children) {
        // The search is limited to direct children, so a view inside a band cannot be mistaken for
        // a band of the same name.
        auto* band = m_rep->findChild<TQRCustomBand*>(bandDef.Prop(QStringLiteral("Name")), Qt::FindDirectChildrenOnly);
        if (!band)
            continue;
        written << band->objectName();
        bandDef.SetProp(QStringLiteral("Height"), QString::number(band->Height));
        if (band->ForceNewPage || bandDef.HasProp(QStringLiteral("StartNewPage")))
            bandDef.SetProp(QStringLiteral("StartNewPage"), Bool(band->ForceNewPage));
        if (auto* group = qobject_cast<TQRGroup*>(band))
            bandDef.SetProp(QStringLiteral("Condition"), group->Expression);
        QSet<QString> views;
        for (TfrxObjectDef& view : bandDef.Children) {
            const QString name = view.Prop(QStringLiteral("Name"));
            if (auto* c = band->findChild<TQRPrintable*>(name, Qt::FindDirectChildrenOnly)) {
                WriteView(view, *c);
                views << name;
            }
        }
        // What no definition claimed was added in the designer. It is appended only now, after the
        // loop over Children, so that the list does not grow while it is being walked.
        for (TQRPrintable* c : band->Printables())
            if (!views.contains(c->objectName()))
                AddView(bandDef, *c);
    }
    // Bands added in the designer go after the others.
    for (TQRCustomBand* band : m_rep->Bands()) {
        if (written.contains(band->objectName()))
            continue;
        TfrxObjectDef& bandDef = def->AddChild(QStringLiteral("Object"), FrxBandClass(band->BandType));
        bandDef.SetProp(QStringLiteral("Name"), band->objectName());
        bandDef.SetProp(QStringLiteral("Height"), QString::number(band->Height));
        for (TQRPrintable* c : band->Printables())
            AddView(bandDef, *c);
    }
}

// Each pass builds a model, runs the designer and ends either for good or with another page to
// open. Edits made since the last save are dropped with the model when the designer is simply
// closed.
void DesignFR3Template(TFR3Manager& Manager)
{
    TfrxReport* report = Manager.Report();
    if (!report)
        return;
    // A new template: one empty report page to design.
    if (report->ReportPages().isEmpty()) {
        // The page goes straight into the report's template, so it stays there even if nothing is
        // saved. Margins are left to the model's default of 10 mm.
        TfrxObjectDef& page = report->Template.AddChild(QStringLiteral("Page"), QStringLiteral("TfrxReportPage"));
        page.SetProp(QStringLiteral("Name"), QStringLiteral("Page1"));
        page.SetProp(QStringLiteral("PaperWidth"), QStringLiteral("210"));
        page.SetProp(QStringLiteral("PaperHeight"), QStringLiteral("297"));
    }
    int pageIndex = 0;
    for (;;) {
        // -1 means that no other page was asked for. The callbacks below hold references to this
        // variable and to the model, so they may run only while Edit is under way.
        int next = -1;
        TFrxDesignModel model(*report, pageIndex);
        // The holder is the runner's parent, so the runner is destroyed with the model at the end
        // of the pass.
        auto* runner = new TRepoEdit(model.Holder());
        runner->setObjectName(QStringLiteral("TemplateRepoEdit"));
        runner->Loaded();
        runner->ReportName = model.Holder()->objectName();
        runner->VariantName = Manager.CurrentReportName;
        TRepoEditDesigner* designer = TRepoEditDesigner::Of(*runner);
        designer->SaveTemplate = [&model, &Manager, report] {
            // The components must be written into the report first, or the manager would save the
            // template without the latest edits.
            model.WriteBack();
            Manager.ManagerDM()->frDesignerSaveReport(report, false);
        };
        designer->TemplateMenu = [&, designer](QMenu* Menu) {
            const QStringList pages = TFrxDesignModel::PageNames(*report);
            for (int i = 0; i < pages.size(); ++i) {
                QAction* a = Menu->addAction(QStringLiteral("Страница ") + pages[i]);
                a->setObjectName(QStringLiteral("TemplatePage%1").arg(i));
                a->setCheckable(true);
                a->setChecked(i == pageIndex);
                QObject::connect(a, &QAction::triggered, designer, [&next, &pageIndex, designer, i, a] {
                    // A click has already toggled the checkable action, so the mark is put back to
                    // match the page that is still open.
                    a->setChecked(i == pageIndex);
                    if (i == pageIndex)
                        return;
                    // The designer ends; the loop below opens the other page.
                    next = i;
                    designer->EditorFormClose();
                });
            }
            Menu->addSeparator();
            QAction* data = Menu->addAction(QStringLiteral("Наборы данных и скрипт..."));
            data->setObjectName(QStringLiteral("TemplateData"));
            QObject::connect(data, &QAction::triggered, designer,
                             [report, designer] { EditFrxTemplateData(*report, designer->Form()); });
        };
        designer->Edit();
        if (next < 0)
            break;
        // The model is about to be destroyed, so the edits of the page being left are moved into
        // the template in memory. Nothing is saved to storage here; that remains the task of
        // SaveTemplate.
        model.WriteBack();
        pageIndex = next;
    }
}
