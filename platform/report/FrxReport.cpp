#include "platform/report/FrxReport.h"

#include "core/Exception.h"
#include "platform/dataset/DataSet.h"
#include "platform/report/QREvaluator.h"
#include "platform/report/QRPages.h"
#include "platform/report/QuickRep.h"
#include "platform/script/fsScript.h"

#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>

namespace frxReport {
namespace {

QVariant resultValue(const TQREvResult& R)
{
    switch (R.Kind) {
    case resInt: return R.IntResult;
    case resDouble: return R.DblResult;
    case resString: return R.StrResult;
    case resBool: return R.BooResult;
    case resError: break;
    }
    throw Exception(QStringLiteral("Ошибка в выражении отчета: ") + R.StrResult);
}

bool identStart(QChar c) { return c.isLetter() || c == u'_'; }
bool identChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

} // namespace
} // namespace frxReport

TDataSet* TFRXFIBDATABASE::OpenQuery(const QString&, const QList<QPair<QString, QVariant>>&, QObject*)
{
    throw Exception(QStringLiteral("Нет подключения к базе данных для запросов отчета"));
}

QString FrxTranslateExpression(const QString& Expression, const QList<QPair<QString, QString>>& LinkToDataSet)
{
    QString out;
    out.reserve(Expression.size());
    const qsizetype n = Expression.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Expression.at(i);
        if (c == u'\'' || c == u'"') {
            const qsizetype start = i++;
            while (i < n) {
                if (Expression.at(i) == c) {
                    if (i + 1 < n && Expression.at(i + 1) == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out += QStringView(Expression).mid(start, i - start);
            continue;
        }
        if (!frxReport::identStart(c)) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && frxReport::identChar(Expression.at(i)))
            ++i;
        const QString ident = Expression.mid(start, i - start);
        QString mapped;
        if (i < n && Expression.at(i) == u'.')
            for (const auto& link : LinkToDataSet)
                if (link.first.compare(ident, Qt::CaseInsensitive) == 0) {
                    mapped = link.second;
                    break;
                }
        if (mapped.isEmpty()) {
            out += ident;
            continue;
        }
        out += mapped + u'.';
        ++i;
        if (i < n && Expression.at(i) == u'"') {
            const qsizetype close = Expression.indexOf(u'"', i + 1);
            if (close > i) {
                out += Expression.mid(i + 1, close - i - 1);
                i = close + 1;
            }
        }
    }
    return out;
}

TfrxReport::TfrxReport(QObject* Owner) : QObject(Owner), FPreparedPages(new TQRPreparedPages(this))
{
    Clear();
}

TfrxReport::~TfrxReport() = default;

void TfrxReport::Clear()
{
    Template = TfrxObjectDef();
    Template.Tag = Template.ClassName = QStringLiteral("TfrxReport");
    Template.SetProp(QStringLiteral("Version"), QStringLiteral("1"));
    Compressed = false;
    FScriptReady = false;
}

void TfrxReport::LoadFromBytes(const QByteArray& Data)
{
    try {
        Template = ReadFR3(Data);
        Compressed = FR3IsCompressed(Data);
        FScriptReady = false;
    } catch (...) {
        Clear();
        throw;
    }
}

void TfrxReport::LoadFromFile(const QString& Name)
{
    QFile f(Name);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось открыть файл ") + Name);
    LoadFromBytes(f.readAll());
    FileName = Name;
}

QByteArray TfrxReport::SaveToBytes() const
{
    return WriteFR3(Template, Compressed);
}

void TfrxReport::SaveToFile(const QString& Name) const
{
    QFile f(Name);
    const QByteArray data = SaveToBytes();
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        throw Exception(QStringLiteral("Не удалось записать файл ") + Name);
}

TfrxDataset* TfrxReport::FindDataset(const QString& UserName) const
{
    for (const auto& d : FDataSets)
        if (d && d->UserName.compare(UserName, Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

TfrxDataset* TfrxReport::FindEnabledDataset(const QString& UserName) const
{
    for (const auto& d : FEnabledDataSets)
        if (d && d->UserName.compare(UserName, Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

void TfrxReport::AddDataset(TfrxDataset* DataSet)
{
    if (DataSet && !FDataSets.contains(DataSet))
        FDataSets.append(DataSet);
}

void TfrxReport::AddEnabledDataset(TfrxDataset* DataSet)
{
    if (DataSet && !FEnabledDataSets.contains(DataSet))
        FEnabledDataSets.append(DataSet);
}

void TfrxReport::CloseReport()
{
    FTerminated = true;
    // Queued: the script that asks may run inside the preview's own handlers.
    if (PreviewForm)
        QMetaObject::invokeMethod(PreviewForm, "close", Qt::QueuedConnection);
}

void TfrxReport::SetVariable(const QString& Name, const QString& Expression)
{
    for (auto& v : FVariables)
        if (v.first.compare(Name, Qt::CaseInsensitive) == 0) {
            v.second = Expression;
            return;
        }
    FVariables.append({Name, Expression});
}

QString TfrxReport::Variable(const QString& Name) const
{
    for (const auto& v : FVariables)
        if (v.first.compare(Name, Qt::CaseInsensitive) == 0)
            return v.second;
    if (const TfrxObjectDef* vars = Template.Child(QStringLiteral("Variables")))
        for (const TfrxObjectDef& v : vars->Children)
            if (v.Prop(QStringLiteral("Name")).compare(Name, Qt::CaseInsensitive) == 0)
                return v.Prop(QStringLiteral("Value"));
    return QString();
}

QStringList TfrxReport::VariableNames() const
{
    QStringList names;
    auto add = [&names](const QString& n) {
        if (!n.isEmpty() && !names.contains(n, Qt::CaseInsensitive))
            names << n;
    };
    if (const TfrxObjectDef* vars = Template.Child(QStringLiteral("Variables")))
        for (const TfrxObjectDef& v : vars->Children)
            add(v.Prop(QStringLiteral("Name")));
    for (const auto& v : FVariables)
        add(v.first);
    return names;
}

QVariant TfrxReport::Calc(const QString& Expression) const
{
    QList<QPair<QString, QString>> links;
    QList<TDataSet*> sets;
    for (const auto& d : FEnabledDataSets)
        if (d && d->DataSet && !d->DataSet->objectName().isEmpty()) {
            links.append({d->UserName, d->DataSet->objectName()});
            sets << d->DataSet;
        }
    TQREvEnvironment env;
    for (const QString& name : VariableNames())
        env.AddFunction(name, FrxTranslateExpression(Variable(name), links));
    return frxReport::resultValue(TQREvaluator::Calculate(FrxTranslateExpression(Expression, links), sets, &env));
}

TfsScript* TfrxReport::Script()
{
    if (FScript)
        return FScript;
    if (!FOwnScript)
        FOwnScript = new TfsScript(this);
    return FOwnScript;
}

void TfrxReport::SetScript(TfsScript* S)
{
    FScript = S;
    FScriptReady = false;
}

void TfrxReport::InitScript()
{
    if (FScriptReady)
        return;
    const TfrxObjectDef* code = Template.Child(QStringLiteral("Script"));
    if (!code || code->Text.trimmed().isEmpty()) {
        FScriptReady = true;
        return;
    }
    TfsScript* s = Script();
    s->Lines = code->Text.split(u'\n');
    const QString language = code->Prop(QStringLiteral("Language"));
    s->SyntaxType = language.compare(QStringLiteral("JScript"), Qt::CaseInsensitive) == 0 ? language
                                                                                           : QStringLiteral("PascalScript");
    if (!s->Find(QStringLiteral("Report")))
        s->AddObject(QStringLiteral("Report"), this);
    // The report's connection under its component name, as the report's other objects.
    if (Database && !Database->objectName().isEmpty() && !s->Find(Database->objectName()))
        s->AddObject(Database->objectName(), Database);
    if (!s->Compile())
        throw Exception(QStringLiteral("Ошибка в скрипте отчета: ") + s->ErrorMsg + QStringLiteral(" (")
                        + s->ErrorPos + u')');
    s->Execute();
    if (!s->ErrorMsg.isEmpty())
        throw Exception(QStringLiteral("Ошибка в скрипте отчета: ") + s->ErrorMsg + QStringLiteral(" (")
                        + s->ErrorPos + u')');
    FScriptReady = true;
}

void TfrxReport::RunScriptProcedure(const QString& Name, QObject* Sender)
{
    if (Name.trimmed().isEmpty())
        return;
    InitScript();
    Script()->CallFunction(Name.trimmed(), {QVariant::fromValue<QObject*>(Sender)});
}

QList<const TfrxObjectDef*> TfrxReport::DialogPages() const
{
    QList<const TfrxObjectDef*> pages;
    for (const TfrxObjectDef& c : Template.Children)
        if (c.ClassName.compare(QStringLiteral("TfrxDialogPage"), Qt::CaseInsensitive) == 0)
            pages << &c;
    return pages;
}

QList<const TfrxObjectDef*> TfrxReport::ReportPages() const
{
    QList<const TfrxObjectDef*> pages;
    for (const TfrxObjectDef& c : Template.Children)
        if (c.ClassName.compare(QStringLiteral("TfrxReportPage"), Qt::CaseInsensitive) == 0)
            pages << &c;
    return pages;
}

void TfrxReport::openQueries(QObject& Holder, QList<TfrxDataset*>& Links)
{
    const TfrxObjectDef* sets = Template.Child(QStringLiteral("Datasets"));
    if (!sets)
        return;
    for (const TfrxObjectDef& q : sets->Children) {
        if (q.Tag.compare(QStringLiteral("Query"), Qt::CaseInsensitive) != 0)
            continue;
        const QString name = q.Prop(QStringLiteral("Name"));
        const TfrxObjectDef* sql = q.Child(QStringLiteral("SQL"));
        if (name.isEmpty() || !sql)
            throw Exception(QStringLiteral("Запрос отчета без имени или текста SQL"));
        if (!Database)
            throw Exception(QStringLiteral("Нет подключения к базе данных для запроса ") + name);
        QList<QPair<QString, QVariant>> params;
        for (const TfrxObjectDef& p : q.Children)
            if (p.Tag.compare(QStringLiteral("Param"), Qt::CaseInsensitive) == 0)
                params.append({p.Prop(QStringLiteral("Name")), Calc(p.Prop(QStringLiteral("Value")))});
        TDataSet* ds = Database->OpenQuery(sql->Text, params, &Holder);
        if (ds->objectName().isEmpty())
            ds->setObjectName(name);
        auto* link = new TfrxDataset(&Holder);
        link->UserName = name;
        link->DataSet = ds;
        Links << link;
    }
}

bool TfrxReport::PrepareReport()
{
    FTerminated = false;
    if (OnBeginDoc)
        OnBeginDoc(this);
    InitScript();
    // The evaluator finds datasets by object name: a nameless one is named after its link meanwhile.
    QList<QPointer<TDataSet>> renamed;
    struct Restore
    {
        QList<QPointer<TDataSet>>& List;
        ~Restore()
        {
            for (const auto& d : List)
                if (d)
                    d->setObjectName(QString());
        }
    } restore{renamed};
    for (const auto& l : FEnabledDataSets)
        if (l && l->DataSet && l->DataSet->objectName().isEmpty()) {
            l->DataSet->setObjectName(l->UserName);
            renamed << l->DataSet;
        }

    QObject holder;
    QList<TfrxDataset*> links;
    for (const auto& d : FEnabledDataSets)
        if (d)
            links << d;
    openQueries(holder, links);
    QList<QPair<QString, QString>> names;
    QList<TDataSet*> sets;
    for (TfrxDataset* l : links) {
        if (!l->DataSet)
            continue;
        names.append({l->UserName, l->DataSet->objectName()});
        if (!sets.contains(l->DataSet))
            sets << l->DataSet;
    }

    FPreparedPages->Clear();
    const QList<const TfrxObjectDef*> reportPages = ReportPages();
    for (const TfrxObjectDef* page : reportPages) {
        if (FTerminated)
            break;
        auto* rep = new TQuickRep(&holder);
        rep->ReportTitle = Template.Prop(QStringLiteral("Title"), QFileInfo(FileName).completeBaseName());
        for (const QString& name : VariableNames())
            rep->Functions.AddFunction(name, FrxTranslateExpression(Variable(name), names));
        buildPage(*page, *rep, names, sets);
        if (reportPages.size() == 1) {
            rep->Prepare(*FPreparedPages);
            break;
        }
        // Each report page starts a page of its own.
        TQRPreparedPages pages;
        rep->Prepare(pages);
        for (int i = 0; i < pages.Count(); ++i)
            FPreparedPages->AddPage(pages.Page(i));
    }
    FPreparedPages->SetFinished(true);
    return !FTerminated;
}

bool TfrxReport::Print(const QString& OutputFileName)
{
    TQRPrinterSettings settings;
    settings.Copies = qMax(1, Copies);
    settings.OutputFileName = OutputFileName;
    if (!PrinterName.isEmpty())
        settings.PrinterIndex = int(QPrinterInfo::availablePrinterNames().indexOf(PrinterName));
    const bool done = PrintQRPages(*FPreparedPages, settings, Template.Prop(QStringLiteral("Title")));
    if (done && AfterPrint)
        AfterPrint(this);
    return done;
}
