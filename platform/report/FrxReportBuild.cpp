// A report page of a template built into the band engine's objects.
#include "platform/report/FrxReport.h"

#include "platform/dataset/DataSet.h"
#include "platform/report/QREvaluator.h"
#include "platform/report/QRRunState.h"
#include "platform/report/QuickRep.h"

#include <QRegularExpression>
#include <vector>

namespace {

// A memo: literal text with "[expression]" parts.
class TfrxMemoPrintable : public TQRCustomLabel
{
public:
    using TQRCustomLabel::TQRCustomLabel;
    QList<TDataSet*> LinkDataSets;
    // Datasets whose values the program gives: "[<link>.<name>]" asks them.
    QList<TfrxUserDataSet*> UserDataSets;
    bool ResetAfterPrint = false;

    void SetText(const QString& Text, const QList<QPair<QString, QString>>& Links)
    {
        m_parts.clear();
        QString literal;
        const qsizetype n = Text.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = Text.at(i);
            if (c != u'[') {
                literal += c;
                ++i;
                continue;
            }
            const qsizetype close = closingBracket(Text, i);
            if (close < 0) {
                literal += Text.mid(i);
                break;
            }
            if (!literal.isEmpty())
                m_parts.push_back({literal, QString(), nullptr});
            literal.clear();
            const QString expression = Text.mid(i + 1, close - i - 1);
            if (Part user = userValue(expression); user.User)
                m_parts.push_back(std::move(user));
            else
                m_parts.push_back({QString(), FrxTranslateExpression(expression, Links), std::make_unique<TQREvaluator>()});
            i = close + 1;
        }
        if (!literal.isEmpty())
            m_parts.push_back({literal, QString(), nullptr});
    }

    void Prepare(TQRRunState& State) override
    {
        QList<TDataSet*> sets = State.DataSets;
        for (TDataSet* d : LinkDataSets)
            if (!sets.contains(d))
                sets << d;
        for (Part& p : m_parts)
            if (p.Evaluator) {
                p.Evaluator->SetDataSets(sets);
                p.Evaluator->SetEnvironment(State.Environment);
                p.Evaluator->Prepare(p.Expression);
            }
    }
    void Unprepare() override
    {
        for (Part& p : m_parts)
            if (p.Evaluator)
                p.Evaluator->Unprepare();
    }
    void Notify(TQRRunState&) override
    {
        for (Part& p : m_parts)
            if (p.Evaluator && p.Evaluator->IsAggreg())
                p.Evaluator->UpdateAggregates();
    }
    QString PrintText(TQRRunState&) override
    {
        QString text;
        for (Part& p : m_parts) {
            if (p.User) {
                QVariant value;
                if (p.User->OnGetValue)
                    p.User->OnGetValue(p.Text, value);
                text += value.toString();
            } else {
                text += p.Evaluator ? p.Evaluator->Value().AsText() : p.Text;
            }
        }
        return text;
    }
    void AfterPrint() override
    {
        if (ResetAfterPrint)
            for (Part& p : m_parts)
                if (p.Evaluator)
                    p.Evaluator->Reset();
    }

private:
    struct Part
    {
        QString Text;  // literal text; a user dataset's value name
        QString Expression;
        std::unique_ptr<TQREvaluator> Evaluator;
        QPointer<TfrxUserDataSet> User;
    };
    std::vector<Part> m_parts;

    // "<user link>.<name>" or "<user link>."<name>"": a part that asks the user dataset.
    Part userValue(const QString& Expression) const
    {
        static const QRegularExpression ref(QStringLiteral(R"re(^\s*(\w+)\.(?:"([^"]*)"|(\w+))\s*$)re"));
        const QRegularExpressionMatch m = ref.match(Expression);
        if (m.hasMatch())
            for (TfrxUserDataSet* u : UserDataSets)
                if (u && u->UserName.compare(m.captured(1), Qt::CaseInsensitive) == 0)
                    return {m.captured(2).isEmpty() ? m.captured(3) : m.captured(2), QString(), nullptr, u};
        return {};
    }

    // The "]" that closes the "[" at Open (nested brackets and quoted texts skipped); -1 when none.
    static qsizetype closingBracket(const QString& Text, qsizetype Open)
    {
        int depth = 0;
        QChar quote;
        for (qsizetype i = Open; i < Text.size(); ++i) {
            const QChar c = Text.at(i);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'\'') {
                quote = c;
            } else if (c == u'[') {
                ++depth;
            } else if (c == u']' && --depth == 0) {
                return i;
            }
        }
        return -1;
    }
};

struct TfrxBandKind
{
    const char* ClassName;
    TQRBandType Type;
};

const TfrxBandKind frxBandKinds[] = {
    {"TfrxReportTitle", rbTitle},      {"TfrxPageHeader", rbPageHeader},    {"TfrxColumnHeader", rbColumnHeader},
    {"TfrxHeader", rbColumnHeader},    {"TfrxMasterData", rbDetail},        {"TfrxDetailData", rbSubDetail},
    {"TfrxGroupHeader", rbGroupHeader}, {"TfrxGroupFooter", rbGroupFooter}, {"TfrxFooter", rbSummary},
    {"TfrxPageFooter", rbPageFooter},  {"TfrxReportSummary", rbSummary},    {"TfrxChild", rbChild},
};

bool frxBandType(const QString& ClassName, TQRBandType& Type)
{
    for (const TfrxBandKind& k : frxBandKinds)
        if (ClassName.compare(QLatin1String(k.ClassName), Qt::CaseInsensitive) == 0) {
            Type = k.Type;
            return true;
        }
    return false;
}

// "LTRB" letters, or "All".
TQRFrame frxFrame(const TfrxObjectDef& Def)
{
    TQRFrame f;
    const QString sides = Def.Prop(QStringLiteral("Frame")).toUpper();
    const bool all = sides == u"ALL";
    f.DrawLeft = all || sides.contains(u'L');
    f.DrawTop = all || sides.contains(u'T');
    f.DrawRight = all || sides.contains(u'R');
    f.DrawBottom = all || sides.contains(u'B');
    f.Width = qBound(1, Def.IntProp(QStringLiteral("FrameWidth"), 1), 20);
    return f;
}

void frxPlace(TQRComponent& C, const TfrxObjectDef& Def)
{
    const int limit = 100000;
    C.SetBounds(qBound(-limit, Def.IntProp(QStringLiteral("Left")), limit),
                qBound(-limit, Def.IntProp(QStringLiteral("Top")), limit),
                qBound(0, Def.IntProp(QStringLiteral("Width"), C.Width), limit),
                qBound(0, Def.IntProp(QStringLiteral("Height"), C.Height), limit));
}

void frxFont(TQRComponent& C, const TfrxObjectDef& Def)
{
    if (Def.HasProp(QStringLiteral("FontName")))
        C.Font.setFamily(Def.Prop(QStringLiteral("FontName")));
    if (Def.HasProp(QStringLiteral("FontSize")))
        C.Font.setPointSizeF(qBound(1.0, Def.FloatProp(QStringLiteral("FontSize"), 10), 400.0));
    C.Font.setBold(Def.BoolProp(QStringLiteral("FontBold")));
    C.Font.setItalic(Def.BoolProp(QStringLiteral("FontItalic")));
}

void frxAddView(const TfrxObjectDef& Def, TQRCustomBand& Band, const QList<QPair<QString, QString>>& Links,
                const QList<TDataSet*>& DataSets, const QList<TfrxUserDataSet*>& UserDataSets)
{
    const QString cls = Def.ClassName;
    if (cls.compare(QStringLiteral("TfrxMemoView"), Qt::CaseInsensitive) == 0) {
        auto* memo = new TfrxMemoPrintable(&Band);
        memo->setObjectName(Def.Prop(QStringLiteral("Name")));
        frxPlace(*memo, Def);
        frxFont(*memo, Def);
        memo->Frame = frxFrame(Def);
        const QString align = Def.Prop(QStringLiteral("HAlign")).toLower();
        memo->Alignment = align == u"haright" ? 1 : align == u"hacenter" ? 2 : 0;
        memo->WordWrap = Def.BoolProp(QStringLiteral("WordWrap"), true);
        memo->AutoStretch = Def.BoolProp(QStringLiteral("StretchMode"));
        memo->LinkDataSets = DataSets;
        memo->UserDataSets = UserDataSets;
        memo->ResetAfterPrint = Band.BandType == rbGroupFooter;
        memo->SetText(Def.HasProp(QStringLiteral("Text")) ? Def.Prop(QStringLiteral("Text")) : Def.Text, Links);
    } else if (cls.compare(QStringLiteral("TfrxLineView"), Qt::CaseInsensitive) == 0
               || cls.compare(QStringLiteral("TfrxShapeView"), Qt::CaseInsensitive) == 0) {
        auto* shape = new TQRShape(&Band);
        shape->setObjectName(Def.Prop(QStringLiteral("Name")));
        frxPlace(*shape, Def);
        const bool line = cls.compare(QStringLiteral("TfrxLineView"), Qt::CaseInsensitive) == 0;
        shape->Shape = line ? (shape->Height > shape->Width ? qrsVertLine : qrsHorLine) : qrsRectangle;
        shape->Brush = Qt::NoBrush;
    }
}

} // namespace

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

    auto dataSetOf = [this](const TfrxObjectDef& Band, QList<TDataSet*> Sets) -> TDataSet* {
        const QString link = Band.Prop(QStringLiteral("DataSet"), QStringLiteral("frDS"));
        for (const auto& d : FEnabledDataSets)
            if (d && d->UserName.compare(link, Qt::CaseInsensitive) == 0)
                return d->DataSet;
        for (TDataSet* d : Sets)
            if (d && d->objectName().compare(link, Qt::CaseInsensitive) == 0)
                return d;
        return nullptr;
    };

    QList<TfrxUserDataSet*> userSets;
    for (const auto& d : FEnabledDataSets)
        if (auto* u = qobject_cast<TfrxUserDataSet*>(d.data()))
            userSets << u;

    int top = 0;
    TQRCustomBand* previous = nullptr;
    QList<TQRGroup*> openGroups;
    for (const TfrxObjectDef& def : Page.Children) {
        TQRBandType type;
        if (!frxBandType(def.ClassName, type))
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
        band->Height = qBound(0, def.IntProp(QStringLiteral("Height"), 20), 100000);
        band->Width = int(MMToQRPixels(Rep.Page.Width - Rep.Page.LeftMargin - Rep.Page.RightMargin));
        band->Top = top;
        band->ForceNewPage = def.BoolProp(QStringLiteral("StartNewPage"));
        top += band->Height + 1;
        for (const TfrxObjectDef& view : def.Children)
            frxAddView(view, *band, Links, DataSets, userSets);
        previous = band;
    }
}
