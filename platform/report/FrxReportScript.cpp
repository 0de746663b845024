// The report's script and the template: the objects it names, the producer ("Engine"), Get and
// Set of report values, the designer's "<...>" in its text, and the events of bands and objects.
#include "core/kmMath.h"
#include "platform/report/FrxReport.h"
#include "platform/report/FrxReport_p.h"
#include "platform/report/QRRunState.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsGraphics.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStringList.h"

namespace frxScript {
namespace {

// The report that Get and FrxSet work on: as plain functions they have no instance to take it
// from. It is kept per thread and is set and put back by FrxCurrentReport, so script code that
// calls them must run while such an object lives.
thread_local TfrxReport* g_current = nullptr;

// The designer's object classes, known to scripts as the one class of their objects.
const char* const componentClasses[] = {
    "TfrxReportComponent", "TfrxView", "TfrxCustomMemoView", "TfrxMemoView", "TfrxSysMemoView", "TfrxDMPMemoView",
    "TfrxRichView", "TfrxPictureView", "TfrxBarCodeView", "TfrxCheckBoxView", "TfrxLineView", "TfrxShapeView",
    "TfrxGradientView", "TfrxChartView", "TfrxCrossView", "TfrxDBCrossView", "TfrxSubreport", "TfrxTableObject",
    "TfrxTableCell", "TfrxGaugeView", "TfrxBand", "TfrxDataBand", "TfrxMasterData", "TfrxDetailData",
    "TfrxSubdetailData", "TfrxHeader", "TfrxFooter", "TfrxGroupHeader", "TfrxGroupFooter", "TfrxPageHeader",
    "TfrxPageFooter", "TfrxReportTitle", "TfrxReportSummary", "TfrxColumnHeader", "TfrxColumnFooter", "TfrxChild",
    "TfrxOverlay", "TfrxPage", "TfrxReportPage", "TfrxDMPPage",
};

// Converts to QObject* before wrapping, so the variant has that one type whatever class is passed
// in, be it the string list, the font or the frame.
QVariant objectValue(QObject* Object)
{
    return QVariant::fromValue(Object);
}

// Throws rather than returning null, so the callers can use the result unchecked;
// FrxCurrentReport::Current is the way to ask without an exception.
TfrxReport* currentReport()
{
    if (!g_current)
        throw Exception(QStringLiteral("Нет отчета, значения которого читает скрипт"));
    return g_current;
}

// A value of the script as a report variable's expression.
QString expressionOf(const QVariant& Value)
{
    switch (Value.metaType().id()) {
    case QMetaType::Bool: return Value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
        return QString::number(Value.toLongLong());
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 becomes "0.3". QString::number
    // writes a point as the decimal sign whatever the locale.
    case QMetaType::Double: return QString::number(Value.toDouble(), 'g', 15);
    default: break;
    }
    // A text is an expression already, as in the designer.
    return Value.toString();
}

// One callback serves the plain functions, the engine and the report. ClassType is null for the
// plain functions; otherwise its upper-case name picks the branch. Method names are compared in
// upper case too, and a name that no branch knows gives an empty variant.
QVariant callMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& Name, TfsMethodParams& Params)
{
    if (!ClassType) {
        // The name is put in angle brackets and worked out as an expression, so Get('Page#')
        // calculates "<Page#>".
        if (Name == u"GET")
            return currentReport()->Calc(QLatin1Char('<') + fs::paramStr(Params, 0) + QLatin1Char('>'));
        if (Name == u"FRXSET")
            currentReport()->SetVariable(fs::paramStr(Params, 0), expressionOf(Params.Value(1)));
        return {};
    }
    const QString& cls = ClassType->UpperName;
    if (cls == u"TFRXENGINE") {
        auto& engine = fs::selfAs<TfrxEngineObject>(Instance);
        if (Name == u"SHOWBAND")
            engine.ShowBand(fs::paramObject(Params, 0));
        else if (Name == u"NEWPAGE")
            engine.NewPage();
    } else if (cls == u"TFRXREPORT") {
        auto& report = fs::selfAs<TfrxReport>(Instance);
        // The first parameter is read ahead of the name test because the methods below share it:
        // it is the index of Variables or the expression of Calc.
        const QString variable = fs::paramStr(Params, 0);
        // A variable with no expression gives an empty variant instead of being calculated; one
        // that has an expression gives the value of it, not its text.
        if (Name == u"VARIABLES.GET")
            return report.Variable(variable).isEmpty() ? QVariant() : report.Calc(QLatin1Char('<') + variable + QLatin1Char('>'));
        if (Name == u"VARIABLES.SET")
            report.SetVariable(variable, expressionOf(Params.Value(1)));
        if (Name == u"CALC")
            return report.Calc(variable);
    }
    return {};
}

} // namespace
} // namespace frxScript

using namespace frxScript;

// Keeps the report that was current before, so a report run from within another one can have its
// own. Such objects must end in the reverse order of their making, as locals do, or a stale
// pointer is put back.
FrxCurrentReport::FrxCurrentReport(TfrxReport* Report) : m_saved(g_current)
{
    g_current = Report;
}

FrxCurrentReport::~FrxCurrentReport()
{
    g_current = m_saved;
}

// Gives null when no report is current, unlike currentReport, which throws.
TfrxReport* FrxCurrentReport::Current()
{
    return g_current;
}

// ---- the objects of the template ----

TfrxScriptComponent::TfrxScriptComponent(const QString& Name, const QString& Class, QObject* Parent)
    : QObject(Parent), ClassName(Class), Memo(new TfsStringList(this)), Font(new TfsFont(this)),
      Frame(new TfrxScriptFrame(this))
{
    setObjectName(Name);
}

// The label's codes and the positions in TfrxHAlign agree: 0 left, 1 right, 2 centre. Anything
// else, haBlock included, counts as left, as does an object that is not bound to a label.
int TfrxScriptComponent::HAlign() const
{
    auto* label = dynamic_cast<TQRCustomLabel*>(Target.data());
    return !label ? 0 : label->Alignment == 1 ? 1 : label->Alignment == 2 ? 2 : 0;
}

void TfrxScriptComponent::SetHAlign(int V)
{
    if (auto* label = dynamic_cast<TQRCustomLabel*>(Target.data()))
        label->Alignment = V == 1 ? 1 : V == 2 ? 2 : 0;
}

// Bottom and centre change places here: the label has 1 for centre and 2 for bottom, while
// TfrxVAlign lists vaBottom before vaCenter. A label with 2 therefore reads as 1, and SetVAlign
// turns 1 back into 2.
int TfrxScriptComponent::VAlign() const
{
    auto* label = dynamic_cast<TQRCustomLabel*>(Target.data());
    return !label ? 0 : label->VerticalAlignment == 2 ? 1 : label->VerticalAlignment == 1 ? 2 : 0;
}

void TfrxScriptComponent::SetVAlign(int V)
{
    if (auto* label = dynamic_cast<TQRCustomLabel*>(Target.data()))
        label->VerticalAlignment = V == 1 ? 2 : V == 2 ? 1 : 0;
}

TfrxScriptFrame::TfrxScriptFrame(TfrxScriptComponent* Owner) : QObject(Owner), m_owner(Owner) {}

// Builds the set from bits in the order of TfrxFrameTypes: left 1, right 2, top 4, bottom 8. A
// frame with its left and top sides reads as 5. ReadFrame takes the same bits from a template.
int TfrxScriptFrame::Typ() const
{
    const TQRComponent* c = m_owner->Target;
    return !c ? 0 : (c->Frame.DrawLeft ? 1 : 0) | (c->Frame.DrawRight ? 2 : 0) | (c->Frame.DrawTop ? 4 : 0)
            | (c->Frame.DrawBottom ? 8 : 0);
}

// Replaces the four sides together, so a side whose bit is absent is switched off: 6 leaves just
// the right and the top.
void TfrxScriptFrame::SetTyp(int Bits)
{
    if (TQRComponent* c = m_owner->Target) {
        c->Frame.DrawLeft = Bits & 1;
        c->Frame.DrawRight = Bits & 2;
        c->Frame.DrawTop = Bits & 4;
        c->Frame.DrawBottom = Bits & 8;
    }
}

// The component is looked up through the owner at each call, so the frame follows a later Bind;
// with no component the colour reads as 0.
qint64 TfrxScriptFrame::Color() const
{
    const TQRComponent* c = m_owner->Target;
    return c ? fsColorToTColor(c->Frame.Color) : 0;
}

void TfrxScriptFrame::SetColor(qint64 V)
{
    if (TQRComponent* c = m_owner->Target)
        c->Frame.Color = fsTColorToColor(V);
}

double TfrxScriptFrame::Width() const
{
    const TQRComponent* c = m_owner->Target;
    return c ? c->Frame.Width : 0;
}

// The width is kept within 1 to 20, the range that ReadFrame also allows.
void TfrxScriptFrame::SetWidth(double V)
{
    if (TQRComponent* c = m_owner->Target)
        c->Frame.Width = BoundedRound(V, 1, 20, 1);
}

// Ties the script's object to the printable and loads the template's text and a copy of the font.
// A null component leaves the font as it was. The list is filled anew, so binding again drops a
// text the script has set.
void TfrxScriptComponent::Bind(TQRComponent* Component, const QString& TemplateText)
{
    Target = Component;
    Memo->List.SetText(TemplateText);
    if (Component) {
        Font->Font = Component->Font;
        Font->Color = Component->FontColor;
    }
    // Remembers the font as it stands after the copy; ApplyFont compares with this to tell whether
    // the script has changed anything.
    m_boundFont = Font->Font;
    m_boundColor = Font->Color;
}

// The script changes a copy of the font, which reaches the printable only here. An unchanged copy
// is not written, so it cannot overwrite a font that other code gave the printable. The new state
// is then remembered, and a second call does nothing.
void TfrxScriptComponent::ApplyFont()
{
    if (!Target || (Font->Font == m_boundFont && Font->Color == m_boundColor))
        return;
    Target->Font = Font->Font;
    Target->FontColor = Font->Color;
    m_boundFont = Font->Font;
    m_boundColor = Font->Color;
}

// Takes off one line break at most, so a blank last line of the memo survives: "A\r\n\r\n" gives
// "A\r\n". The pair is tested before the single "\n", as otherwise a lone "\r" would stay behind.
QString TfrxScriptComponent::Text() const
{
    QString text = Memo->List.Text();
    // TStrings.Text ends with a line break that the memo does not have.
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

// Changes only the list; the memo's printable finds the new text by comparing it with the one it
// saw last.
void TfrxScriptComponent::SetText(const QString& V)
{
    Memo->List.SetText(V);
}

// A transparent or unbound object reads as clNone, the number that ParseColor knows as 536870911.
qint64 TfrxScriptComponent::Color() const
{
    if (!Target || Target->Transparent)
        return 0x1FFFFFFF;  // clNone
    return fsColorToTColor(Target->Color);
}

// clNone switches just the transparency on and leaves the stored colour alone; another value also
// makes the object opaque again.
void TfrxScriptComponent::SetColor(qint64 V)
{
    if (!Target)
        return;
    Target->Transparent = V == 0x1FFFFFFF;
    if (!Target->Transparent)
        Target->Color = fsTColorToColor(V);
}

// The bounds come before the rounding, since qRound gives an int and a huge script value would not
// fit: 1e9 becomes 100000.
void TfrxScriptComponent::SetLeft(double V)
{
    if (Target)
        Target->Left = qRound(qBound(-100000.0, V, 100000.0));
}

void TfrxScriptComponent::SetTop(double V)
{
    if (Target)
        Target->Top = qRound(qBound(-100000.0, V, 100000.0));
}

// A size has 0 as its lower bound, so a negative width from the script becomes 0.
void TfrxScriptComponent::SetWidth(double V)
{
    if (Target)
        Target->Width = qRound(qBound(0.0, V, 100000.0));
}

void TfrxScriptComponent::SetHeight(double V)
{
    if (Target)
        Target->Height = qRound(qBound(0.0, V, 100000.0));
}

// Visible is the component's Enabled. For a band, the handler made in ConnectEvents reads it after
// the script's events and so decides whether the band prints.
void TfrxScriptComponent::SetVisible(bool V)
{
    if (Target)
        Target->Enabled = V;
}

// ---- the producer ----

TfrxEngineObject::TfrxEngineObject(TfrxReport* Report) : QObject(Report), m_report(Report) {}

// Null unless a report is running and has its run state. The callers take that as nothing to do:
// the getters give 0, and the setter and NewPage do nothing.
IQREngine* TfrxEngineObject::engine() const
{
    const TQuickRep* running = m_report->Running();
    const TQRRunState* state = running ? running->RunState() : nullptr;
    return state ? state->Engine : nullptr;
}

double TfrxEngineObject::CurY() const
{
    IQREngine* e = engine();
    return e ? e->CurY() : 0;
}

void TfrxEngineObject::SetCurY(double Y)
{
    if (IQREngine* e = engine())
        e->SetCurY(Y);
}

double TfrxEngineObject::FreeSpace() const
{
    IQREngine* e = engine();
    return e ? e->FreeSpace() : 0;
}

// Needs only the running report and not its engine, so it can answer while CurY and FreeSpace
// still give 0.
double TfrxEngineObject::PageHeight() const
{
    const TQuickRep* running = m_report->Running();
    return running ? running->PageSizePixels().height() : 0;
}

double TfrxEngineObject::PageWidth() const
{
    const TQuickRep* running = m_report->Running();
    return running ? running->PageSizePixels().width() : 0;
}

// Asks the report's own expression, so the script sees the number that "<Page#>" gives; a result
// that is not a number becomes 0.
int TfrxEngineObject::PageNo() const
{
    return m_report->Calc(QStringLiteral("<Page#>")).toInt();
}

int TfrxEngineObject::TotalPages() const
{
    return m_report->TotalPages();
}

bool TfrxEngineObject::FinalPass() const
{
    return m_report->FinalPass();
}

// Accepts only an object bound to a band and throws for others, even when no engine runs. It also
// counts the shows that move nothing, to stop a script's loop that would not end.
void TfrxEngineObject::ShowBand(QObject* Band)
{
    auto* component = qobject_cast<TfrxScriptComponent*>(Band);
    auto* band = component ? qobject_cast<TQRCustomBand*>(component->Target.data()) : nullptr;
    if (!band)
        throw Exception(QStringLiteral("ShowBand: не полоса отчета"));
    IQREngine* e = engine();
    if (!e)
        return;
    // Position and page are both taken before the show: after a page change the position alone
    // could happen to be the same.
    const double before = e->CurY();
    const int page = PageNo();
    e->ShowBand(band);
    // A band that takes no room, shown in a loop over the free space, would show for ever.
    m_idleShows = e->CurY() != before || PageNo() != page ? 0 : m_idleShows + 1;
    // The count is of shows in a row, whichever bands they were, and the 1001st idle one throws.
    // The exception does not clear it, so a further idle show throws at once.
    if (m_idleShows > 1000)
        throw Exception(QStringLiteral("ShowBand: полоса %1 не занимает места на странице").arg(band->objectName()));
}

void TfrxEngineObject::NewPage()
{
    if (IQREngine* e = engine())
        e->NewPage();
}

// ---- declarations ----

void DeclareFrxScriptClasses(TfsScript& Script)
{
    // Each declaration is skipped when its name is already known, so this can be called again for
    // the same script. The order of the names matters, because HAlign and SetHAlign work with
    // their positions.
    if (!Script.Find(QStringLiteral("TfrxHAlign")))
        Script.AddEnum(QStringLiteral("TfrxHAlign"), QStringLiteral("haLeft, haRight, haCenter, haBlock"));
    if (!Script.Find(QStringLiteral("TfrxVAlign")))
        Script.AddEnum(QStringLiteral("TfrxVAlign"), QStringLiteral("vaTop, vaBottom, vaCenter"));
    // The names stand in the order of the bits in Typ; moving one would make scripts draw the
    // wrong side.
    if (!Script.Find(QStringLiteral("TfrxFrameTypes")))
        Script.AddEnumSet(QStringLiteral("TfrxFrameTypes"), QStringLiteral("ftLeft, ftRight, ftTop, ftBottom"));
    // Stands ahead of TfrxComponent, whose Frame property has this type.
    if (!Script.FindClass(QStringLiteral("TfrxFrame")))
        if (TfsClassVariable* f = Script.AddClass(QStringLiteral("TfrxFrame"), QStringLiteral("TPersistent"),
                                                  &TfrxScriptFrame::staticMetaObject)) {
            f->AddProperty(
                QStringLiteral("Typ"), QStringLiteral("TfrxFrameTypes"),
                [](QObject* i, TfsClassVariable*, const QString&) { return fs::selfAs<TfrxScriptFrame>(i).Typ(); },
                [](QObject* i, TfsClassVariable*, const QString&, const QVariant& v) { fs::selfAs<TfrxScriptFrame>(i).SetTyp(v.toInt()); });
            f->AddProperty(
                QStringLiteral("Color"), QStringLiteral("TColor"),
                [](QObject* i, TfsClassVariable*, const QString&) { return fs::selfAs<TfrxScriptFrame>(i).Color(); },
                [](QObject* i, TfsClassVariable*, const QString&, const QVariant& v) {
                    fs::selfAs<TfrxScriptFrame>(i).SetColor(v.toLongLong());
                });
            f->AddProperty(
                QStringLiteral("Width"), QStringLiteral("Double"),
                [](QObject* i, TfsClassVariable*, const QString&) { return fs::selfAs<TfrxScriptFrame>(i).Width(); },
                [](QObject* i, TfsClassVariable*, const QString&, const QVariant& v) {
                    fs::selfAs<TfrxScriptFrame>(i).SetWidth(v.toDouble());
                });
        }
    // The one real class behind the designer's object classes. Its published properties come from
    // the meta object; those that are objects or need a script type are added by hand below.
    if (!Script.FindClass(QStringLiteral("TfrxComponent"))) {
        TfsClassVariable* c = Script.AddClass(QStringLiteral("TfrxComponent"), QStringLiteral("TComponent"),
                                              &TfrxScriptComponent::staticMetaObject);
        if (c) {
            c->AddPublishedProperties();
            // Given a getter only: a script changes the list it gets and cannot put another in its
            // place.
            c->AddProperty(QStringLiteral("Memo"), QStringLiteral("TStrings"),
                           [](QObject* i, TfsClassVariable*, const QString&) {
                               return objectValue(fs::selfAs<TfrxScriptComponent>(i).Memo);
                           });
            // A second name for the same list, so a line added through Lines is seen through Memo
            // too.
            c->AddProperty(QStringLiteral("Lines"), QStringLiteral("TStrings"),
                           [](QObject* i, TfsClassVariable*, const QString&) {
                               return objectValue(fs::selfAs<TfrxScriptComponent>(i).Memo);
                           });
            c->AddProperty(QStringLiteral("Font"), QStringLiteral("TFont"),
                           [](QObject* i, TfsClassVariable*, const QString&) {
                               return objectValue(fs::selfAs<TfrxScriptComponent>(i).Font);
                           });
            c->AddProperty(QStringLiteral("Frame"), QStringLiteral("TfrxFrame"),
                           [](QObject* i, TfsClassVariable*, const QString&) {
                               return objectValue(fs::selfAs<TfrxScriptComponent>(i).Frame);
                           });
            c->AddProperty(
                QStringLiteral("HAlign"), QStringLiteral("TfrxHAlign"),
                [](QObject* i, TfsClassVariable*, const QString&) { return fs::selfAs<TfrxScriptComponent>(i).HAlign(); },
                [](QObject* i, TfsClassVariable*, const QString&, const QVariant& v) {
                    fs::selfAs<TfrxScriptComponent>(i).SetHAlign(v.toInt());
                });
            c->AddProperty(
                QStringLiteral("VAlign"), QStringLiteral("TfrxVAlign"),
                [](QObject* i, TfsClassVariable*, const QString&) { return fs::selfAs<TfrxScriptComponent>(i).VAlign(); },
                [](QObject* i, TfsClassVariable*, const QString&, const QVariant& v) {
                    fs::selfAs<TfrxScriptComponent>(i).SetVAlign(v.toInt());
                });
        }
        // The class names become other names of TfrxComponent, so a handler declared with a
        // TfrxMemoView parameter takes the common object. A name the script already has is left
        // alone.
        for (const char* name : componentClasses)
            if (!Script.Find(QLatin1String(name)))
                Script.AddType(QLatin1String(name), QStringLiteral("TfrxComponent"));
    }
    if (!Script.FindClass(QStringLiteral("TfrxEngine"))) {
        if (TfsClassVariable* e = Script.AddClass(QStringLiteral("TfrxEngine"), QStringLiteral("TComponent"),
                                                  &TfrxEngineObject::staticMetaObject)) {
            e->AddPublishedProperties();
            e->AddMethod(QStringLiteral("procedure ShowBand(Band: TfrxComponent)"), callMethod);
            e->AddMethod(QStringLiteral("procedure NewPage"), callMethod);
        }
    }
    if (!Script.FindClass(QStringLiteral("TfrxReport")))
        if (TfsClassVariable* report = Script.AddClass(QStringLiteral("TfrxReport"), QStringLiteral("TComponent"),
                                                       &TfrxReport::staticMetaObject)) {
            // Reading and writing an element arrive in callMethod as VARIABLES.GET and
            // VARIABLES.SET.
            report->AddIndexProperty(QStringLiteral("Variables"), QStringLiteral("Index: String"),
                                     QStringLiteral("Variant"), callMethod);
            report->AddMethod(QStringLiteral("function Calc(const Expr: String): Variant"), callMethod);
        }
    if (!Script.Find(QStringLiteral("Get")))
        Script.AddMethod(QStringLiteral("function Get(Name: String): Variant"), callMethod, QStringLiteral("Reports(Kimbra)"),
                         QStringLiteral("Значение переменной отчета, поля набора данных или Page#, Line#"));
    // Not declared as Set because that is a reserved word in Pascal; FrxScriptText rewrites the
    // calls of Set to this name.
    if (!Script.Find(QStringLiteral("FrxSet")))
        Script.AddMethod(QStringLiteral("procedure FrxSet(Name: String; Value: Variant)"), callMethod,
                         QStringLiteral("Reports(Kimbra)"), QStringLiteral("Задать переменной отчета выражение"));
}

// Rewrites the designer's script into plain Pascal in one pass from left to right. For example "if
// <Page#> > 1 then Set('A', 1)" becomes "if Get('Page#') > 1 then FrxSet('A', 1)". What is not
// recognised is copied as it is.
QString FrxScriptText(const QString& Text)
{
    // A name, then perhaps a field after a point, quoted or bare, then perhaps "#". The Unicode
    // option lets \w match Cyrillic names; without it they would not be found.
    static const QRegularExpression reference(QStringLiteral(R"re(<([\w][\w ]{0,120}?(?:\."[^"]{0,250}"|\.\w+)?#?)>)re"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    QString out;
    out.reserve(Text.size() + 64);
    const qsizetype n = Text.size();
    qsizetype i = 0;
    auto identChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    while (i < n) {
        const QChar c = Text.at(i);
        // Strings and comments stay as they are.
        if (c == u'\'') {
            // A doubled quote needs no care: 'it''s' is copied as two strings side by side. A
            // string that is not closed takes the rest of the text.
            const qsizetype end = Text.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            out += QStringView(Text).mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c == u'{' || (c == u'(' && i + 1 < n && Text.at(i + 1) == u'*') || (c == u'/' && i + 1 < n && Text.at(i + 1) == u'/')) {
            const QString close = c == u'{' ? QStringLiteral("}") : c == u'(' ? QStringLiteral("*)") : QStringLiteral("\n");
            // The closing mark is copied with the comment, and a comment without one runs to the
            // end of the text, as a "//" on the last line does.
            const qsizetype end = Text.indexOf(close, i + 1);
            const qsizetype stop = end < 0 ? n : end + close.size();
            out += QStringView(Text).mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c == u'<') {
            // The match must begin at this very "<". When it fails, the sign is copied further
            // down as an ordinary comparison.
            const QRegularExpressionMatch m =
                reference.match(Text, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            // A name with a space counts only with a quoted field, as in <My Data."NAME">. Without
            // one, "a <b c> d" is left as it is.
            if (m.hasMatch() && (!m.captured(1).contains(u' ') || m.captured(1).contains(QStringLiteral(".\"")))) {
                // Quotes within the name are doubled, since it becomes a Pascal string: <D."O'K">
                // gives Get('D."O''K"').
                out += QStringLiteral("Get('") + QString(m.captured(1)).replace(u'\'', QStringLiteral("''")) + QStringLiteral("')");
                i += m.capturedLength();
                continue;
            }
        }
        // Takes the word whole, so the "Set" in "Reset(" or "SetText(" is not mistaken for a call.
        if (identChar(c)) {
            qsizetype end = i;
            while (end < n && identChar(Text.at(end)))
                ++end;
            const QStringView word = QStringView(Text).mid(i, end - i);
            qsizetype next = end;
            while (next < n && Text.at(next).isSpace())
                ++next;
            // Only the plain call is renamed: "set of" has no bracket after the word, and
            // "List.Set(" belongs to another object. The spaces before the bracket were only
            // looked past and are copied in the next turns.
            const bool call = next < n && Text.at(next) == u'(';
            const bool member = i > 0 && Text.at(i - 1) == u'.';
            out += word.compare(u"Set", Qt::CaseInsensitive) == 0 && call && !member ? QStringLiteral("FrxSet") : word.toString();
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// ---- events ----

void frx::ConnectEvents(TfrxReport& Report, const TfrxObjectDef& BandDef, TQRCustomBand& Band)
{
    // With no script the band keeps its handlers as they are, and printing has nothing extra to
    // run.
    if (Report.ScriptText().trimmed().isEmpty())
        return;
    // The names of an object's handlers in the script. The band's handlers hold them by value, so
    // they do not depend on BandDef after this function returns.
    struct TEvent
    {
        QString Object;
        QString Before, AfterData, After;
    };
    QList<TEvent> events;
    auto eventsOf = [](const TfrxObjectDef& Def) {
        return TEvent{Def.Prop(QStringLiteral("Name")), Def.Prop(QStringLiteral("OnBeforePrint")),
                      Def.Prop(QStringLiteral("OnAfterData")), Def.Prop(QStringLiteral("OnAfterPrint"))};
    };
    const TEvent own = eventsOf(BandDef);
    QStringList objects;
    for (const TfrxObjectDef& view : BandDef.Children) {
        const TEvent e = eventsOf(view);
        // Every view's name is kept, even without events of its own, because a handler of the band
        // or of another view may change its font.
        objects << e.Object;
        if (!e.Before.isEmpty() || !e.AfterData.isEmpty() || !e.After.isEmpty())
            events << e;
    }
    // The band's handlers may be called after the report has gone; the guarded pointer then reads
    // as null and they stop.
    QPointer<TfrxReport> report = &Report;
    const auto previousBefore = Band.BeforePrint;
    // The earlier handler runs first and can refuse the band, in which case no script event runs.
    // RunEvent is called for absent handlers as well, so it has to accept an empty name.
    Band.BeforePrint = [report, own, events, objects, previousBefore](TQRCustomBand* Sender, bool& Print) {
        if (previousBefore)
            previousBefore(Sender, Print);
        if (!report || !Print)
            return;
        // The band's own event comes before those of its views, so it can prepare what they use;
        // the views follow in the template's order.
        report->RunEvent(own.Before, report->ScriptObject(own.Object));
        for (const TEvent& e : events) {
            report->RunEvent(e.Before, report->ScriptObject(e.Object));
            report->RunEvent(e.AfterData, report->ScriptObject(e.Object));
        }
        // What the script changed of the fonts goes to the printables.
        for (const QString& name : objects)
            if (auto* object = qobject_cast<TfrxScriptComponent*>(report->ScriptObject(name)))
                object->ApplyFont();
        // Print was true on reaching this point, so the result is the band's Visible as the script
        // left it.
        Print = Sender->Enabled;
    };
    const auto previousAfter = Band.AfterPrint;
    // Runs in the opposite order to the events before printing: the views first and the band last.
    Band.AfterPrint = [report, own, events, previousAfter](TQRCustomBand* Sender) {
        if (previousAfter)
            previousAfter(Sender);
        if (!report)
            return;
        for (const TEvent& e : events)
            report->RunEvent(e.After, report->ScriptObject(e.Object));
        report->RunEvent(own.After, report->ScriptObject(own.Object));
    };
}
