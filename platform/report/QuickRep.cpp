/*
 * Holds the component tree of a report, the ways to print or preview it, and the tables that
 * create components and forms by name. Structure comes from QObject parentage: bands are direct
 * children of the report and printables direct children of their band, and the lookups here search
 * just those levels. Print prepares the pages first and then sends them to a printer or a PDF
 * file, while Preview hands the page object to the handler before preparing. Both reuse one page
 * object per report. The registries live in function-local statics, and the form registry is
 * guarded by a mutex.
 */
#include "platform/report/QuickRep.h"

#include "platform/report/QRCodePrintable.h"
#include "platform/report/REBarCodeUnit.h"

#include <QHash>
#include <QMutex>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

TQRComponent::TQRComponent(QObject* parent) : QObject(parent)
{
    Font = QFont(QStringLiteral("Liberation Sans"), 10);
}

void TQRComponent::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    Left = ALeft;
    Top = ATop;
    Width = AWidth;
    Height = AHeight;
}

// Walks up the parents starting with the component itself, so the nearest report wins; null when
// there is none above. The const_cast only lets the walk return a non-const pointer.
TQuickRep* TQRComponent::ParentReport() const
{
    for (QObject* o = const_cast<TQRComponent*>(this); o; o = o->parent())
        if (auto* r = qobject_cast<TQuickRep*>(o))
            return r;
    return nullptr;
}

// Starts at the parent, so a band does not find itself. In TQRChildBand a field of the same name
// hides this method.
TQRCustomBand* TQRComponent::ParentBand() const
{
    for (QObject* o = parent(); o; o = o->parent())
        if (auto* b = qobject_cast<TQRCustomBand*>(o))
            return b;
    return nullptr;
}

void AddQRFrameItems(const TQRFrame& Frame, const QRectF& Rect, std::vector<TQRPageItem>& Items)
{
    if (!Frame.Any() || Frame.Width < 1 || Frame.Style == Qt::NoPen)
        return;
    auto line = [&](QPointF a, QPointF b) {
        TQRPageItem item;
        item.ItemKind = TQRPageItem::LineKind;
        // For a line item, Rect carries the two end points rather than an area. The top edge of a
        // box at (10, 20), 100 wide, is stored as (10, 20) to (110, 20), with height 0.
        item.Rect = QRectF(a, b);
        item.Pen = QPen(Frame.Color, Frame.Width, Frame.Style);
        Items.push_back(item);
    };
    if (Frame.DrawTop)
        line(Rect.topLeft(), Rect.topRight());
    if (Frame.DrawBottom)
        line(Rect.bottomLeft(), Rect.bottomRight());
    if (Frame.DrawLeft)
        line(Rect.topLeft(), Rect.bottomLeft());
    if (Frame.DrawRight)
        line(Rect.topRight(), Rect.bottomRight());
}

// ---- bands ----

TQRCustomBand::TQRCustomBand(QObject* parent) : TQRComponent(parent)
{
    Transparent = true;
}

// The link is stored in the child only, so it is searched for among the report's direct children;
// the first match counts. A band outside a report has no child band.
TQRChildBand* TQRCustomBand::ChildBand() const
{
    const TQuickRep* report = ParentReport();
    if (!report)
        return nullptr;
    // ParentBand here is the child's pointer field, not the method of TQRComponent.
    for (TQRChildBand* c : report->findChildren<TQRChildBand*>(Qt::FindDirectChildrenOnly))
        if (c->ParentBand == this)
            return c;
    return nullptr;
}

QList<TQRPrintable*> TQRCustomBand::Printables() const
{
    return findChildren<TQRPrintable*>(Qt::FindDirectChildrenOnly);
}

TQRBand::TQRBand(QObject* parent) : TQRCustomBand(parent) {}

TQRChildBand::TQRChildBand(QObject* parent) : TQRCustomBand(parent)
{
    BandType = rbChild;
}

TQRGroup::TQRGroup(QObject* parent) : TQRCustomBand(parent)
{
    BandType = rbGroupHeader;
}

TQRSubDetail::TQRSubDetail(QObject* parent) : TQRCustomBand(parent)
{
    BandType = rbSubDetail;
}

TQRSubReport::TQRSubReport(QObject* parent) : TQRPrintable(parent) {}

// ---- the report ----

TQuickRep::TQuickRep(QObject* parent) : TQRComponent(parent)
{
    Color = Qt::white;
}

TQuickRep::~TQuickRep() = default;

QList<TQRCustomBand*> TQuickRep::Bands() const
{
    QList<TQRCustomBand*> bands = findChildren<TQRCustomBand*>(Qt::FindDirectChildrenOnly);
    // The stable sort keeps bands with an equal Top in their child order. The list is built on
    // each call, so a moved band takes its new place at the next one.
    std::stable_sort(bands.begin(), bands.end(), [](const TQRCustomBand* a, const TQRCustomBand* b) {
        return a->Top < b->Top;
    });
    return bands;
}

// With report dataset R and sub-details A above B, the list grows from R to A, R and then B, A, R.
// A dataset already listed is not added again, and the order depends on the bands' Top.
QList<TDataSet*> TQuickRep::AllDataSets() const
{
    QList<TDataSet*> sets;
    if (DataSet)
        sets << DataSet;
    for (TQRCustomBand* b : Bands())
        if (auto* sub = qobject_cast<TQRSubDetail*>(b))
            if (sub->DataSet && !sets.contains(sub->DataSet))
                sets.prepend(sub->DataSet);  // the innermost records first
    return sets;
}

// The sides are ordered by size, so it does not matter which of Width and Length is larger: 210 by
// 297 in landscape is 297 wide. Orientation values other than 1 count as portrait.
QSizeF TQuickRep::PageSizePixels() const
{
    const double w = MMToQRPixels(Page.Width), h = MMToQRPixels(Page.Length);
    return Page.Orientation == 1 ? QSizeF(qMax(w, h), qMin(w, h)) : QSizeF(qMin(w, h), qMax(w, h));
}

// A file name takes precedence over the printer index. An index outside the current printer list,
// -1 included, falls back to the default printer.
bool PrintQRPages(const TQRPreparedPages& Pages, const TQRPrinterSettings& Settings, const QString& Title)
{
    std::unique_ptr<QPrinter> printer;
    if (!Settings.OutputFileName.isEmpty()) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(Settings.OutputFileName);
    } else {
        const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
        const QPrinterInfo info = Settings.PrinterIndex >= 0 && Settings.PrinterIndex < printers.size()
                                      ? printers.at(Settings.PrinterIndex)
                                      : QPrinterInfo::defaultPrinter();
        printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    }
    // The job's name and duplex mode are set before Pages.Print, since QPrinter expects its
    // settings before painting begins.
    printer->setDocName(Title);
    printer->setDuplex(Settings.Duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
    return Pages.Print(*printer, Settings.Copies, Settings.FirstPage, Settings.LastPage);
}

bool TQuickRep::Print()
{
    // Made at the first use and kept for later runs; as a child of the report it is deleted with
    // it.
    if (!m_pages)
        m_pages = new TQRPreparedPages(this);
    Prepare(*m_pages);
    // A report stopped while its pages were made is not printed.
    if (m_cancelled)
        return false;
    const bool ok = PrintQRPages(*m_pages, PrinterSettings, ReportTitle);
    // The hook runs after a failed job too, but not after a cancelled one.
    if (AfterPrint)
        AfterPrint();
    return ok;
}

void TQuickRep::Preview()
{
    if (!m_pages)
        m_pages = new TQRPreparedPages(this);
    // Emptied before the handler sees the object, so that the preview does not open on the pages
    // of an earlier run.
    m_pages->Clear();
    // The handler comes before Prepare so that it can follow the pages while they are made. It has
    // to return for producing to start.
    if (QRPreviewHandler())
        QRPreviewHandler()(m_pages, ReportTitle);
    Prepare(*m_pages);
}

// ---- the composite report ----

TQRCompositeReport::TQRCompositeReport(QObject* parent) : QObject(parent) {}

void TQRCompositeReport::TakeSettingsFrom(const TQuickRep& Report)
{
    Options = Report.Options;
    Page = Report.Page;
    PrinterSettings = Report.PrinterSettings;
    // The struct assignment above brings the report's copy count along, so this reset must come
    // after it.
    PrinterSettings.Copies = 1;
    ReportTitle = Report.ReportTitle;
    PageLimit = Report.PageLimit;
}

bool TQRCompositeReport::Print()
{
    if (!m_pages)
        m_pages = new TQRPreparedPages(this);
    Prepare(*m_pages);
    // One cancelled report stops the whole job. Reports deleted in the meantime have become null
    // pointers and are passed over.
    for (const QPointer<TQuickRep>& r : Reports)
        if (r && r->Cancelled())
            return false;
    return PrintQRPages(*m_pages, PrinterSettings, ReportTitle);
}

void TQRCompositeReport::Preview()
{
    if (!m_pages)
        m_pages = new TQRPreparedPages(this);
    m_pages->Clear();
    if (QRPreviewHandler())
        QRPreviewHandler()(m_pages, ReportTitle);
    Prepare(*m_pages);
}

// ---- registries ----

namespace {

// The static is created at the first call, so a handler can be set even during static
// initialisation of another source file.
TQRPreviewHandler& PreviewHandlerSlot()
{
    static TQRPreviewHandler handler;
    return handler;
}

using QRComponentFactory = TQRComponent* (*)(QObject*);

// Gives constructors of different classes one common function type, so that the table below can
// hold them.
template <class T>
TQRComponent* MakeQRComponent(QObject* parent)
{
    return new T(parent);
}

// CreateQRComponent upper-cases the name it looks for, so an entry must be in upper case to be
// found. A new component class needs a line here to be created by name.
const QList<QPair<QString, QRComponentFactory>>& QRComponentFactories()
{
    static const QList<QPair<QString, QRComponentFactory>> factories = {
        {QStringLiteral("TQRBAND"), &MakeQRComponent<TQRBand>},
        {QStringLiteral("TQRCHILDBAND"), &MakeQRComponent<TQRChildBand>},
        {QStringLiteral("TQRGROUP"), &MakeQRComponent<TQRGroup>},
        {QStringLiteral("TQRSUBDETAIL"), &MakeQRComponent<TQRSubDetail>},
        {QStringLiteral("TQRLABEL"), &MakeQRComponent<TQRLabel>},
        {QStringLiteral("TQRDBTEXT"), &MakeQRComponent<TQRDBText>},
        {QStringLiteral("TQREXPR"), &MakeQRComponent<TQRExpr>},
        {QStringLiteral("TQRSYSDATA"), &MakeQRComponent<TQRSysData>},
        {QStringLiteral("TQRMEMO"), &MakeQRComponent<TQRMemo>},
        {QStringLiteral("TQRIMAGE"), &MakeQRComponent<TQRImage>},
        {QStringLiteral("TQRDBIMAGE"), &MakeQRComponent<TQRDBImage>},
        {QStringLiteral("TQRSHAPE"), &MakeQRComponent<TQRShape>},
        {QStringLiteral("TQRSHAPEAH"), &MakeQRComponent<TQRShapeAH>},
        {QStringLiteral("TQRRICHTEXT"), &MakeQRComponent<TQRRichText>},
        {QStringLiteral("TREBARCODE"), &MakeQRComponent<TREBarcode>},
        {QStringLiteral("TQRQRCODE"), &MakeQRComponent<TQRQRCode>},
    };
    return factories;
}

// Lock must be held for access to Forms. The key makes lookups independent of case, while the
// value keeps the spelling given at registration for Names.
struct QRFormRegistry
{
    QMutex Lock;
    QHash<QString, QPair<QString, QRFormClass::Factory>> Forms;  // upper-case name -> (name, factory)
};

QRFormRegistry& FormRegistry()
{
    static QRFormRegistry registry;
    return registry;
}

} // namespace

void SetQRPreviewHandler(TQRPreviewHandler Handler)
{
    PreviewHandlerSlot() = std::move(Handler);
}

const TQRPreviewHandler& QRPreviewHandler()
{
    return PreviewHandlerSlot();
}

// With a null Parent the caller owns the new component.
TQRComponent* CreateQRComponent(const QString& ClassName, QObject* Parent)
{
    const QString name = ClassName.toUpper();
    for (const auto& f : QRComponentFactories())
        if (f.first == name)
            return f.second(Parent);
    return nullptr;
}

QStringList QRComponentClassNames()
{
    QStringList names;
    for (const auto& f : QRComponentFactories())
        names << f.first;
    return names;
}

// Registering a name again, in whatever case, replaces the earlier factory and spelling.
void QRFormClass::Register(const QString& ClassName, Factory Create)
{
    QRFormRegistry& r = FormRegistry();
    QMutexLocker locker(&r.Lock);
    r.Forms.insert(ClassName.toUpper(), {ClassName, std::move(Create)});
}

bool QRFormClass::Contains(const QString& ClassName)
{
    QRFormRegistry& r = FormRegistry();
    QMutexLocker locker(&r.Lock);
    return r.Forms.contains(ClassName.toUpper());
}

QObject* QRFormClass::Create(const QString& ClassName, QObject* Owner)
{
    QRFormRegistry& r = FormRegistry();
    Factory factory;
    {
        QMutexLocker locker(&r.Lock);
        const auto it = r.Forms.constFind(ClassName.toUpper());
        if (it == r.Forms.constEnd())
            return nullptr;
        // The factory is copied under the lock and called after its release. QMutex is not
        // recursive, so a factory that itself creates or registers a form would otherwise block
        // here.
        factory = it->second;
    }
    return factory(Owner);
}

QStringList QRFormClass::Names()
{
    QRFormRegistry& r = FormRegistry();
    QMutexLocker locker(&r.Lock);
    QStringList names;
    for (const auto& v : r.Forms)
        names << v.first;
    // QHash has no defined order, so sorting is what makes the list the same from call to call.
    names.sort(Qt::CaseInsensitive);
    return names;
}
