/*
 * Runs a report template: it holds the tree that ReadFR3 gives, opens the template's queries, has
 * pages built from it and collects the result in FPreparedPages. PrepareReport drives the run in a
 * fixed order: script, queries, page building, then one or two passes of producePages. Expressions
 * are first rewritten by FrxTranslateExpression from link names to dataset object names, then
 * calculated in an environment that ConnectEnvironment ties to page numbers and the script.
 * FRunning, FRunningLinks and FPageOffset carry the state of the run to Calc, SetVariable and the
 * evaluator's callbacks. Errors in events and repeated queries are gathered as notes, while those
 * in the script's start and first query runs stop the report.
 */
#include "platform/report/FrxReport.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSet.h"
#include "platform/report/FrxReport_p.h"
#include "platform/report/QREvaluator.h"
#include "platform/report/QRPages.h"
#include "platform/report/QuickRep.h"
#include "platform/script/fsScript.h"

#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <cmath>
#include <functional>

namespace frxReport {
namespace {

// The evaluator returns errors as values; Calc passes its result through here so that its callers
// get an exception instead.
QVariant resultValue(const TQREvResult& R)
{
    if (R.Kind == resError)
        throw Exception(QStringLiteral("Ошибка в выражении отчета: ") + R.StrResult);
    return frx::ToVariant(R);
}

// isLetter takes letters of any alphabet, so a Cyrillic name is an identifier as well as a Latin
// one.
bool identStart(QChar c) { return c.isLetter() || c == u'_'; }

// A literal text as an expression that gives it.
QString quotedExpression(const QString& Text)
{
    // Quotes inside are doubled, so O'Neil becomes 'O''Neil' and the evaluator reads it back as
    // one literal.
    return u'\'' + QString(Text).replace(u'\'', QStringLiteral("''")) + u'\'';
}
bool identChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

} // namespace
} // namespace frxReport

void TFRXFIBDATABASE::ReadQuery(const QString&, const QList<QPair<QString, QVariant>>&, TClientDataSet&)
{
    // Throws for any query and leaves the dataset untouched.
    throw Exception(QStringLiteral("Нет подключения к базе данных для запросов отчета"));
}

// An error turns into an invalid QVariant and its message is lost, so resultValue and
// TRequery::Run look at Kind before they call this.
QVariant frx::ToVariant(const TQREvResult& R)
{
    switch (R.Kind) {
    case resInt: return R.IntResult;
    case resDouble:
        // Dates, times and both together are all doubles in the evaluator; DateKind alone tells
        // them from plain numbers.
        if (R.DateKind != dkNone)
            return DoubleToDateTime(R.DblResult);
        return R.DblResult;
    case resString: return R.StrResult;
    case resBool: return R.BooResult;
    case resError: break;
    }
    return {};
}

TQREvResult frx::FromVariant(const QVariant& V)
{
    switch (V.metaType().id()) {
    case QMetaType::Bool: return TQREvResult::Bool(V.toBool());
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::UChar:
        return TQREvResult::Int(V.toLongLong());
    case QMetaType::Double: case QMetaType::Float: return TQREvResult::Dbl(V.toDouble());
    case QMetaType::QDate: return TQREvResult::Date(DateTimeToDouble(V.toDate().startOfDay()), dkDate);
    // 30 December 1899 is day zero of Delphi's TDateTime, so the number keeps only the fraction of
    // the day: 06:00 gives 0.25.
    case QMetaType::QTime: return TQREvResult::Date(DateTimeToDouble(QDateTime(QDate(1899, 12, 30), V.toTime())), dkTime);
    case QMetaType::QDateTime: return TQREvResult::Date(DateTimeToDouble(V.toDateTime()), dkDateTime);
    default: break;
    }
    // Reached only by types the switch does not list. A QVariant without a value becomes an empty
    // string, not an error, so a missing value prints as nothing.
    if (!V.isValid() || V.isNull())
        return TQREvResult::Str(QString());
    return TQREvResult::Str(V.toString());
}

namespace frxReport {
namespace {

// The dataset name of a link; empty when no link has that name.
QString mappedLink(const QString& Link, const QList<QPair<QString, QString>>& LinkToDataSet)
{
    // The first link of that name wins.
    for (const auto& link : LinkToDataSet)
        if (link.first.compare(Link, Qt::CaseInsensitive) == 0)
            return link.second;
    return {};
}

// A field of a dataset as the evaluator reads it: quoted unless the name is a plain identifier.
QString fieldReference(const QString& DataSet, const QString& Field)
{
    // With dataset Goods, NAME gives Goods.NAME and "Цена за шт" gives Goods."Цена за шт". An
    // empty field name counts as not plain and is quoted too.
    bool plain = !Field.isEmpty() && identStart(Field.front());
    for (const QChar c : Field)
        plain = plain && identChar(c);
    return DataSet + u'.' + (plain ? Field : u'"' + Field + u'"');
}

// The designer's "<...>" at Pos: a link's field (<frDS."NAME">, <Товары."Цена за шт">), a value of
// the run (<Page#>, <Date>) or a variable (<Title>). Its length (0 when the "<" is an operator) and
// what the evaluator reads for it.
qsizetype angleReference(const QString& Expression, qsizetype Pos, const QList<QPair<QString, QString>>& LinkToDataSet,
                         QString& Translated)
{
    // The groups are the name, a quoted field, a plain field and a trailing "#". The Unicode
    // option lets \w take Cyrillic letters, and the bounded lengths keep a stray "<" from starting
    // a long search.
    static const QRegularExpression reference(
        QStringLiteral(R"re(<([\w][\w ]{0,120}?)(?:\.(?:"([^"]{0,250})"|(\w+)))?(#?)>)re"),
        QRegularExpression::UseUnicodePropertiesOption);
    // Anchored at Pos, so a later "<...>" in the expression is not taken for this one.
    const QRegularExpressionMatch m =
        reference.match(Expression, Pos, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    if (!m.hasMatch())
        return 0;
    const QString name = m.captured(1);
    // Asks whether the group took part rather than whether it is empty, so a field written as ""
    // still counts as a field.
    const bool field = m.hasCaptured(2) || m.hasCaptured(3);
    // Blanks only in a link name before a quoted field ("a < b and c > d" is no reference).
    if (name.contains(u' ') && !m.hasCaptured(2))
        return 0;
    if (field) {
        // A name that is no link stays as written, since it may already be a dataset's object
        // name.
        const QString mapped = mappedLink(name.trimmed(), LinkToDataSet);
        Translated = fieldReference(mapped.isEmpty() ? name.trimmed() : mapped,
                                    m.hasCaptured(2) ? m.captured(2) : m.captured(3));
        // "#" belongs to values such as Page#, not to fields. Translated is already set here, but
        // the caller ignores it when the length is 0.
        if (!m.captured(4).isEmpty())
            return 0;
    } else {
        Translated = name + m.captured(4);
    }
    // The length includes both angle brackets, so the caller steps over the whole reference.
    return m.capturedLength();
}

} // namespace
} // namespace frxReport

// Rewrites link names to dataset object names in one pass from left to right. With frDS linked to
// Goods, frDS.NAME + 'frDS.X' becomes Goods.NAME + 'frDS.X': literals are copied untouched.
QString FrxTranslateExpression(const QString& Expression, const QList<QPair<QString, QString>>& LinkToDataSet)
{
    QString out;
    out.reserve(Expression.size());
    const qsizetype n = Expression.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Expression.at(i);
        // Both kinds of quotes are skipped as a whole, so a link name inside them is not replaced.
        if (c == u'\'' || c == u'"') {
            const qsizetype start = i++;
            while (i < n) {
                if (Expression.at(i) == c) {
                    // A doubled quote is a quote inside the literal, not its end: 'a''b' is copied
                    // in one piece. An unclosed literal runs to the end of the text.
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
        if (c == u'<') {
            QString translated;
            // With length 0 the "<" is an operator, and the next branch copies it like any other
            // sign.
            if (const qsizetype length = frxReport::angleReference(Expression, i, LinkToDataSet, translated)) {
                out += translated;
                i += length;
                continue;
            }
        }
        if (!frxReport::identStart(c)) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype start = i;
        // The identifier is taken whole before the lookup, so MyfrDS.NAME is not mistaken for the
        // link frDS.
        while (i < n && frxReport::identChar(Expression.at(i)))
            ++i;
        const QString ident = Expression.mid(start, i - start);
        // Only a name directly before a point can be a link; a variable that shares a link's name
        // is left alone.
        const QString mapped = i < n && Expression.at(i) == u'.' ? frxReport::mappedLink(ident, LinkToDataSet) : QString();
        if (mapped.isEmpty()) {
            out += ident;
            continue;
        }
        // Steps over the point, which fieldReference or the last line of the loop writes again.
        ++i;
        if (i < n && Expression.at(i) == u'"') {
            // Without a closing quote indexOf gives -1 and the test fails; the rest is then copied
            // as an unclosed literal.
            const qsizetype close = Expression.indexOf(u'"', i + 1);
            if (close > i) {
                out += frxReport::fieldReference(mapped, Expression.mid(i + 1, close - i - 1));
                i = close + 1;
                continue;
            }
        }
        // Only the dataset and the point are written here; a plain field name is copied by the
        // next turn of the loop.
        out += mapped + u'.';
    }
    return out;
}

// A query of the template that runs again for each record of its master.
struct TfrxReport::TRequery
{
    // A TRequery owns none of the datasets it points to. They must outlive it, which is why
    // PrepareReport empties FRequeries before the holder of the query datasets is destroyed.
    QString Name;
    QString SQL;
    // Parameter names and what gives their values: an expression (translated), or nothing (the
    // master's field of that name).
    QList<QPair<QString, QString>> Params;
    TDataSet* Master = nullptr;
    TClientDataSet* DataSet = nullptr;
    // The connection belongs to others and may be deleted, so Run tests it each time.
    QPointer<TFRXFIBDATABASE> Database;
    QList<TDataSet*> DataSets;
    const TQREvEnvironment* Environment = nullptr;

    // Works out the parameters afresh and fills the same DataSet again, so bands and links that
    // hold its pointer stay valid.
    void Run() const
    {
        QList<QPair<QString, QVariant>> values;
        for (const auto& [name, expression] : Params) {
            // An expression takes precedence over the master's field; an error in it stops the
            // query before it reaches the database.
            if (!expression.isEmpty()) {
                const TQREvResult v = TQREvaluator::Calculate(expression, DataSets, Environment);
                if (v.Kind == resError)
                    throw Exception(QStringLiteral("Запрос %1, параметр %2: %3").arg(Name, name, v.StrResult));
                values.append({name, frx::ToVariant(v)});
                continue;
            }
            // With no master, a closed or empty one, an unknown field or a null value, the
            // parameter is passed as an empty QVariant rather than left out.
            const TField* f = Master && Master->Active() && !Master->IsEmpty() ? Master->FindField(name) : nullptr;
            values.append({name, f && !f->IsNull() ? f->AsVariant() : QVariant()});
        }
        if (!Database)
            throw Exception(QStringLiteral("Нет подключения к базе данных для запроса ") + Name);
        Database->ReadQuery(SQL, values, *DataSet);
    }
};

TfrxReport::TfrxReport(QObject* Owner)
    : QObject(Owner), FPreparedPages(new TQRPreparedPages(this)), FEngine(new TfrxEngineObject(this))
{
    FEngine->setObjectName(QStringLiteral("Engine"));
    // Gives the new report a root with a version, so that saving it at once writes a proper
    // template.
    Clear();
}

TfrxReport::~TfrxReport()
{
    // The script may be one given by SetScript that lives longer than this report, so it must
    // forget these objects first.
    dropScriptObjects();
}

// Resets only the template, its packing flag and the script's state; datasets, variables set by
// SetVariable and FileName stay.
void TfrxReport::Clear()
{
    Template = TfrxObjectDef();
    Template.Tag = Template.ClassName = QStringLiteral("TfrxReport");
    Template.SetProp(QStringLiteral("Version"), QStringLiteral("1"));
    Compressed = false;
    ScriptChanged();
}

void TfrxReport::LoadFromBytes(const QByteArray& Data)
{
    // A failed load leaves an empty report, not the earlier template, and the exception still
    // reaches the caller.
    try {
        Template = ReadFR3(Data);
        Compressed = FR3IsCompressed(Data);
        ScriptChanged();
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
    // FileName is set only after a successful load, so on failure it keeps its earlier value.
    LoadFromBytes(f.readAll());
    FileName = Name;
}

QByteArray TfrxReport::SaveToBytes() const
{
    // Packs when the loaded template was packed, so a file keeps its form when saved.
    return WriteFR3(Template, Compressed);
}

void TfrxReport::SaveToFile(const QString& Name) const
{
    QFile f(Name);
    // The bytes are made before the file is opened, since opening for writing empties it: a
    // failure in packing then leaves the old file whole.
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

// Searches only the enabled list, the one that Calc and PrepareReport take their datasets from.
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

// Adds to the enabled list alone; a dataset that FindDataset should find needs AddDataset as well.
void TfrxReport::AddEnabledDataset(TfrxDataset* DataSet)
{
    if (DataSet && !FEnabledDataSets.contains(DataSet))
        FEnabledDataSets.append(DataSet);
}

void TfrxReport::CloseReport()
{
    // producePages and the pass loop of PrepareReport read this flag, so no further template page
    // is started.
    FTerminated = true;
    // The reports making pages stop after the page they are on.
    for (const QPointer<TQuickRep>& rep : std::as_const(FBuilt))
        if (rep)
            rep->Cancel();
    // Queued: the script that asks may run inside the preview's own handlers.
    if (PreviewForm)
        QMetaObject::invokeMethod(PreviewForm, "close", Qt::QueuedConnection);
}

// The value is an expression. It is stored as given and translated when used, because the links
// can differ from run to run.
void TfrxReport::SetVariable(const QString& Name, const QString& Expression)
{
    // The pages being made see it at once.
    for (const QPointer<TQuickRep>& rep : std::as_const(FBuilt))
        if (rep)
            rep->Functions.AddFunction(Name, FrxTranslateExpression(Expression, FRunningLinks));
    // Only FVariables changes; the template keeps its own value and SaveToBytes does not write
    // this one.
    for (auto& v : FVariables)
        if (v.first.compare(Name, Qt::CaseInsensitive) == 0) {
            v.second = Expression;
            return;
        }
    FVariables.append({Name, Expression});
}

QString TfrxReport::Variable(const QString& Name) const
{
    // Values set at run time come first and hide the template's variable of the same name.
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
    // Skips empty names and repeats, so a variable that is both in the template and set at run
    // time is listed once, at its place in the template.
    auto add = [&names](const QString& n) {
        if (!n.isEmpty() && !names.contains(n, Qt::CaseInsensitive))
            names << n;
    };
    // The designer's categories are items whose name begins with a blank; they hold no value.
    if (const TfrxObjectDef* vars = Template.Child(QStringLiteral("Variables")))
        for (const TfrxObjectDef& v : vars->Children)
            if (!v.Prop(QStringLiteral("Name")).startsWith(u' '))
                add(v.Prop(QStringLiteral("Name")));
    for (const auto& v : FVariables)
        add(v.first);
    return names;
}

// Has two modes. During producePages it shares the functions and links of the running report; at
// other times it builds an environment for this one call from the enabled datasets.
QVariant TfrxReport::Calc(const QString& Expression)
{
    QList<QPair<QString, QString>> links;
    QList<TDataSet*> sets;
    // The evaluator finds datasets by object name, so one without a name could not be reached and
    // is left out.
    for (const auto& d : FEnabledDataSets)
        if (d && d->DataSet && !d->DataSet->objectName().isEmpty()) {
            links.append({d->UserName, d->DataSet->objectName()});
            sets << d->DataSet;
        }
    // While the pages are made, the run's values and its datasets (queries too) are known.
    if (FRunning) {
        if (const TQRRunState* state = FRunning->RunState())
            for (TDataSet* d : state->DataSets)
                if (d && !sets.contains(d)) {
                    sets << d;
                    links.append({d->objectName(), d->objectName()});
                }
        return frxReport::resultValue(
            TQREvaluator::Calculate(FrxTranslateExpression(Expression, FRunningLinks), sets, &FRunning->Functions));
    }
    // No running report stands behind this environment, so LINE# gives 0 and PAGE# only the page
    // offset.
    TQREvEnvironment env;
    for (const QString& name : VariableNames())
        env.AddFunction(name, FrxTranslateExpression(Variable(name), links));
    ConnectEnvironment(env);
    return frxReport::resultValue(TQREvaluator::Calculate(FrxTranslateExpression(Expression, links), sets, &env));
}

TfsScript* TfrxReport::Script()
{
    // A script set from outside has precedence; the report's own is created when first asked for
    // and kept.
    if (FScript)
        return FScript;
    if (!FOwnScript)
        FOwnScript = new TfsScript(this);
    return FOwnScript;
}

// The old script must forget the report's objects before it is replaced. The same script given
// again keeps them for now, but is compiled anew in either case.
void TfrxReport::SetScript(TfsScript* S)
{
    if (S != FScript)
        dropScriptObjects();
    FScript = S;
    FScriptReady = false;
}

void TfrxReport::ScriptChanged()
{
    dropScriptObjects();
    FScriptReady = false;
}

QString TfrxReport::ScriptText() const
{
    // A Script element with only blanks does not count, and the attribute is used instead.
    if (const TfrxObjectDef* code = Template.Child(QStringLiteral("Script")); code && !code->Text.trimmed().isEmpty())
        return code->Text;
    return Template.Prop(QStringLiteral("ScriptText.Text"));
}

QString TfrxReport::ScriptLanguage() const
{
    QString language = Template.Prop(QStringLiteral("ScriptLanguage"));
    // Follows the same choice as ScriptText, so the language comes from the place the text comes
    // from. The attribute ScriptLanguage serves when the element names none.
    if (const TfrxObjectDef* code = Template.Child(QStringLiteral("Script")); code && !code->Text.trimmed().isEmpty())
        language = code->Prop(QStringLiteral("Language"), language);
    // Anything but JScript, an empty or unknown name included, is treated as PascalScript.
    return language.compare(QStringLiteral("JScript"), Qt::CaseInsensitive) == 0 ? QStringLiteral("JScript")
                                                                                : QStringLiteral("PascalScript");
}

namespace frxReport {
namespace {

// Every named object of the template that the script may name: pages and what is on them.
void collectObjects(const TfrxObjectDef& Def, QList<const TfrxObjectDef*>& Found)
{
    // The pointers collected lead into the template and are good only until it changes.
    for (const TfrxObjectDef& c : Def.Children) {
        // Skips the dialog page together with everything on it.
        if (c.ClassName.compare(QStringLiteral("TfrxDialogPage"), Qt::CaseInsensitive) == 0)
            continue;
        if (!c.Prop(QStringLiteral("Name")).isEmpty() && c.ClassName.startsWith(QStringLiteral("Tfrx"), Qt::CaseInsensitive)
            && !frx::NonVisual(c.ClassName))
            Found << &c;
        // Goes deeper even when the object itself was not taken, so named objects below a nameless
        // one are still found.
        collectObjects(c, Found);
    }
}

// Whether any text of the template names the number of pages.
bool namesTotalPages(const TfrxObjectDef& Def)
{
    // A plain search for the word, in scripts and literals too. A false hit costs only a second
    // pass, while a miss would print a wrong total.
    for (const auto& p : Def.Props)
        if (p.second.contains(QStringLiteral("TotalPages"), Qt::CaseInsensitive))
            return true;
    if (Def.Text.contains(QStringLiteral("TotalPages"), Qt::CaseInsensitive))
        return true;
    for (const TfrxObjectDef& c : Def.Children)
        if (namesTotalPages(c))
            return true;
    return false;
}

// The two classes that are laid out as report pages; dialog pages and others do not count.
bool isPage(const TfrxObjectDef& Def)
{
    return Def.ClassName.compare(QStringLiteral("TfrxReportPage"), Qt::CaseInsensitive) == 0
        || Def.ClassName.compare(QStringLiteral("TfrxDMPPage"), Qt::CaseInsensitive) == 0;
}

void subReportPages(const TfrxObjectDef& Def, QStringList& Pages)
{
    for (const TfrxObjectDef& c : Def.Children) {
        // Collected in upper case, as ReportPages compares them that way.
        if (c.ClassName.compare(QStringLiteral("TfrxSubreport"), Qt::CaseInsensitive) == 0)
            Pages << c.Prop(QStringLiteral("Page")).toUpper();
        subReportPages(c, Pages);
    }
}

} // namespace
} // namespace frxReport

// Gives the script an object for each named item of the template, so that its text can refer to
// them by name. Must run before compiling.
void TfrxReport::declareScriptObjects(TfsScript& S)
{
    dropScriptObjects();
    DeclareFrxScriptClasses(S);
    // Parent of all script objects, so that deleting it frees them together.
    auto* holder = new QObject(this);
    holder->setObjectName(QStringLiteral("frxScriptObjects"));
    FScriptObjectsHolder = holder;
    FDeclaredOn = &S;
    QList<const TfrxObjectDef*> objects;
    frxReport::collectObjects(Template, objects);
    for (const TfrxObjectDef* def : std::as_const(objects)) {
        const QString name = def->Prop(QStringLiteral("Name"));
        // Of two objects with one name the first is kept, and a name the script already knows is
        // not replaced.
        if (FScriptObjects.contains(name.toUpper()) || S.Find(name))
            continue;
        auto* object = new TfrxScriptComponent(name, def->ClassName, holder);
        S.AddObject(name, object);
        FScriptObjects.insert(name.toUpper(), object);
    }
}

// The order matters: the script forgets the objects first and they are deleted after that, or it
// would keep pointers to freed memory.
void TfrxReport::dropScriptObjects()
{
    if (FDeclaredOn)
        for (const auto& o : std::as_const(FScriptObjects))
            if (o)
                FDeclaredOn->Remove(o);
    FScriptObjects.clear();
    delete FScriptObjectsHolder.data();
    FDeclaredOn = nullptr;
}

QObject* TfrxReport::ScriptObject(const QString& Name) const
{
    // Gives null for a name that was not declared, and also before InitScript has run.
    return Name.isEmpty() ? nullptr : FScriptObjects.value(Name.toUpper()).data();
}

// Compiles the script and runs its main part once; later calls return at once until SetScript or
// ScriptChanged resets the flag.
void TfrxReport::InitScript()
{
    if (FScriptReady)
        return;
    const QString text = ScriptText();
    // A report without a script counts as ready, and nothing is compiled or declared.
    if (text.trimmed().isEmpty()) {
        FScriptReady = true;
        return;
    }
    TfsScript* s = Script();
    // Objects are declared before Compile so that the names in the text can be resolved.
    declareScriptObjects(*s);
    s->SyntaxType = ScriptLanguage();
    // Only Pascal text goes through FrxScriptText; JScript is taken as it stands.
    s->Lines = (s->SyntaxType == u"PascalScript" ? FrxScriptText(text) : text).split(u'\n');
    // A name the script already has is kept, so an object registered beforehand under Report or
    // Engine stays in use.
    if (!s->Find(QStringLiteral("Report")))
        s->AddObject(QStringLiteral("Report"), this);
    if (!s->Find(QStringLiteral("Engine")))
        s->AddObject(QStringLiteral("Engine"), FEngine);
    // The report's connection under its component name, as the report's other objects.
    if (Database && !Database->objectName().isEmpty() && !s->Find(Database->objectName()))
        s->AddObject(Database->objectName(), Database);
    // Lives to the end of the function, covering both compiling and running.
    const FrxCurrentReport current(this);
    if (!s->Compile())
        throw Exception(QStringLiteral("Ошибка в скрипте отчета: ") + s->ErrorMsg + QStringLiteral(" (")
                        + s->ErrorPos + u')');
    // Runs the main part, which sets up the script's global variables before any of its procedures
    // is called.
    s->Execute();
    if (!s->ErrorMsg.isEmpty())
        throw Exception(QStringLiteral("Ошибка в скрипте отчета: ") + s->ErrorMsg + QStringLiteral(" (")
                        + s->ErrorPos + u')');
    // Set only after success, so after an error the next call tries again.
    FScriptReady = true;
}

// Runs the script first if needed and lets errors out to the caller; RunEvent is the variant that
// turns them into notes.
void TfrxReport::RunScriptProcedure(const QString& Name, QObject* Sender)
{
    if (Name.trimmed().isEmpty())
        return;
    InitScript();
    const FrxCurrentReport current(this);
    Script()->CallFunction(Name.trimmed(), {QVariant::fromValue<QObject*>(Sender)});
}

void TfrxReport::RunEvent(const QString& Procedure, QObject* Sender)
{
    // Without a compiled script the event is skipped silently. This also keeps RunEvent from
    // starting the script by itself.
    if (Procedure.trimmed().isEmpty() || !Script()->IsCompiled())
        return;
    // An error in one event must not cost the whole report, so it is noted and the run goes on.
    try {
        RunScriptProcedure(Procedure, Sender);
    } catch (const std::exception& e) {
        AddNotPrinted(QStringLiteral("%1 (скрипт): %2").arg(Procedure.trimmed(), ExceptionMessage(e)));
    }
}

void TfrxReport::AddNotPrinted(const QString& What)
{
    // Events can fail on each record, so repeats are dropped and the list stops at 200 entries.
    if (!FNotPrinted.contains(What) && FNotPrinted.size() < 200)
        FNotPrinted << What;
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
    QStringList subs;
    // A page that a subreport names is left out, or it would also be printed on its own.
    frxReport::subReportPages(Template, subs);
    QList<const TfrxObjectDef*> pages;
    for (const TfrxObjectDef& c : Template.Children)
        if (frxReport::isPage(c) && !subs.contains(c.Prop(QStringLiteral("Name")).toUpper()))
            pages << &c;
    return pages;
}

// Finds subreport pages too, which ReportPages leaves out. An empty name gives null even if a page
// has no name.
const TfrxObjectDef* TfrxReport::PageByName(const QString& Name) const
{
    for (const TfrxObjectDef& c : Template.Children)
        if (frxReport::isPage(c) && !Name.isEmpty() && c.Prop(QStringLiteral("Name")).compare(Name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Connects an environment to this report through three callbacks. They keep the this and Rep
// pointers, so the environment must not be used after either is gone. Each returns false for names
// it does not know.
void TfrxReport::ConnectEnvironment(TQREvEnvironment& env, const TQuickRep* Rep)
{
    env.RunValue = [this, Rep](const QString& Name, TQREvResult& Value) {
        const TQRRunState* state = Rep ? Rep->RunState() : nullptr;
        // The offset carries numbering across template pages: after 3 finished pages, page 1 of
        // the next one gives 4.
        if (Name == u"PAGE#" || Name == u"PAGE")
            Value = TQREvResult::Int(FPageOffset + (state ? state->PageNumber : 0));
        else if (Name == u"TOTALPAGES#" || Name == u"TOTALPAGES")
            Value = TQREvResult::Int(FTotalPages);
        else if (Name == u"LINE#" || Name == u"LINE")
            Value = TQREvResult::Int(state ? state->LineNumber : 0);
        else if (Name == u"DATE")
            Value = TQREvResult::Date(std::floor(DateTimeToDouble(QDateTime::currentDateTime())), dkDate);
        else if (Name == u"TIME") {
            // The clock is read once, so the day and the fraction belong to the same moment;
            // 45000.75 gives 0.75.
            const double now = DateTimeToDouble(QDateTime::currentDateTime());
            Value = TQREvResult::Date(now - std::floor(now), dkTime);
        } else if (Name == u"COPYNAME#")
            Value = TQREvResult::Str(QString());
        else
            return false;
        return true;
    };
    env.OtherValue = [this](const QString& Name, TQREvResult& Value) {
        // The script is used only when ready, since an expression may be calculated while it is
        // still being set up.
        TfsScript* s = FScriptReady ? Script() : nullptr;
        if (!s || !s->IsCompiled() || !s->FindLocal(Name))
            return false;
        try {
            const FrxCurrentReport current(this);
            // A global variable of the script comes first; otherwise the name is called as a
            // function without arguments.
            Value = frx::FromVariant(s->HasVariable(Name) ? s->GetVariable(Name) : s->CallFunction(Name, {}));
        } catch (const std::exception& e) {
            // Errors go back as evaluator values, so they reach whoever calculates the expression
            // in the usual way.
            Value = TQREvResult::Error(ExceptionMessage(e));
        }
        return true;
    };
    env.OtherFunction = [this](const QString& Name, const QList<TQREvResult>& Args, TQREvResult& Value) {
        if (Name == u"IIF") {
            if (Args.size() != 3)
                Value = QRWrongArguments(Name);
            else
                Value = frx::IsTrue(Args[0]) ? Args[1] : Args[2];
            return true;
        }
        TfsScript* s = Script();
        QVariantList params;
        for (const TQREvResult& a : Args)
            params << frx::ToVariant(a);
        try {
            const FrxCurrentReport current(this);
            // The template's own functions come before the methods registered with the script, so
            // a template can replace one of them by name.
            if (FScriptReady && s->IsCompiled() && s->FindLocal(Name)) {
                Value = frx::FromVariant(s->CallFunction(Name, params));
                return true;
            }
            TfsCustomItem* item = s->Find(Name);
            if (!item || item->Kind != TfsItemKind::Method)
                return false;
            TfsMethodParams call(int(params.size()));
            for (qsizetype k = 0; k < params.size(); ++k)
                call[int(k)] = params[k];
            // Invoked without an object, as a global function.
            Value = frx::FromVariant(static_cast<TfsMethodItem*>(item)->Invoke(nullptr, call));
        } catch (const std::exception& e) {
            Value = TQREvResult::Error(ExceptionMessage(e));
        }
        return true;
    };
}

// Opens both kinds of template queries and appends a link for each to Links. Elements under
// Datasets run once; the designer's query objects also go to FRequeries to be run again. Datasets
// and links belong to Holder and disappear with it.
void TfrxReport::openQueries(QObject& Holder, QList<TfrxDataset*>& Links)
{
    // Built anew at each call, so a query sees the links of those opened before it.
    auto linkNames = [&Links]() {
        QList<QPair<QString, QString>> names;
        for (TfrxDataset* l : Links)
            if (l->DataSet)
                names.append({l->UserName, l->DataSet->objectName()});
        return names;
    };
    auto linkSets = [&Links]() {
        QList<TDataSet*> sets;
        for (TfrxDataset* l : Links)
            if (l->DataSet && !sets.contains(l->DataSet))
                sets << l->DataSet;
        return sets;
    };
    auto* env = new TQREvEnvironment;
    // Kept by the report because the stored queries go on using it after this function returns.
    FQueryEnvironment.reset(env);
    ConnectEnvironment(*env);
    for (const QString& name : VariableNames())
        env->AddFunction(name, FrxTranslateExpression(Variable(name), linkNames()));
    auto addLink = [&](const QString& UserName, TDataSet* DataSet) {
        auto* link = new TfrxDataset(&Holder);
        link->UserName = UserName;
        link->DataSet = DataSet;
        Links << link;
    };

    if (const TfrxObjectDef* sets = Template.Child(QStringLiteral("Datasets")))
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
            // These parameters are calculated once, here. Such a query is not put into FRequeries
            // and does not follow a master.
            for (const TfrxObjectDef& p : q.Children)
                if (p.Tag.compare(QStringLiteral("Param"), Qt::CaseInsensitive) == 0)
                    params.append({p.Prop(QStringLiteral("Name")), Calc(p.Prop(QStringLiteral("Value")))});
            auto* ds = new TClientDataSet(&Holder);
            ds->setObjectName(name);
            Database->ReadQuery(sql->Text, params, *ds);
            addLink(name, ds);
        }

    // The designer's query objects, on the data page or on a report page.
    QList<const TfrxObjectDef*> queries;
    // Does not look inside a query it has found, and passes over dialog pages.
    std::function<void(const TfrxObjectDef&)> find = [&](const TfrxObjectDef& Def) {
        for (const TfrxObjectDef& c : Def.Children) {
            if (c.ClassName.endsWith(QStringLiteral("Query"), Qt::CaseInsensitive) && c.ClassName.startsWith(QStringLiteral("Tfrx")))
                queries << &c;
            else if (c.ClassName.compare(QStringLiteral("TfrxDialogPage"), Qt::CaseInsensitive) != 0)
                find(c);
        }
    };
    find(Template);
    for (const TfrxObjectDef* q : std::as_const(queries)) {
        const QString name = q->Prop(QStringLiteral("Name"));
        // The text may be in either attribute or in a child element, and is looked for in that
        // order.
        QString sql = q->Prop(QStringLiteral("SQL.Text"), q->Prop(QStringLiteral("SQL")));
        if (const TfrxObjectDef* child = q->Child(QStringLiteral("SQL")); sql.isEmpty() && child)
            sql = child->Text;
        // Unlike the queries under Datasets, one without a name or text is only noted and the
        // report goes on without it.
        if (name.isEmpty() || sql.trimmed().isEmpty()) {
            AddNotPrinted(QStringLiteral("%1 (%2): запрос без текста SQL").arg(name, q->ClassName));
            continue;
        }
        auto requery = std::make_shared<TRequery>();
        requery->Name = name;
        requery->SQL = sql;
        requery->Database = Database;
        requery->DataSet = new TClientDataSet(&Holder);
        requery->DataSet->setObjectName(name);
        const QString master = q->Prop(QStringLiteral("Master"));
        // Only links that already exist are searched, so a master must stand before its detail in
        // the template. Without a match Master stays null, and parameters without an expression
        // are passed empty.
        for (TfrxDataset* l : Links)
            if (l->DataSet && !master.isEmpty()
                && (l->UserName.compare(master, Qt::CaseInsensitive) == 0
                    || l->DataSet->objectName().compare(master, Qt::CaseInsensitive) == 0))
                requery->Master = l->DataSet;
        for (const TfrxObjectDef& list : q->Children)
            if (list.Tag.compare(QStringLiteral("Parameters"), Qt::CaseInsensitive) == 0
                || list.Tag.compare(QStringLiteral("Params"), Qt::CaseInsensitive) == 0)
                for (const TfrxObjectDef& p : list.Children) {
                    // Three cases: an expression is used as it is; a plain Value of 5 becomes the
                    // literal '5'; with neither, the text stays empty and Run takes the master's
                    // field of that name.
                    QString expression = p.Prop(QStringLiteral("Expression"));
                    if (expression.trimmed().isEmpty() && p.HasProp(QStringLiteral("Value")))
                        expression = frxReport::quotedExpression(p.Prop(QStringLiteral("Value")));
                    requery->Params.append({p.Prop(QStringLiteral("Name")),
                                            expression.trimmed().isEmpty() ? QString()
                                                                           : FrxTranslateExpression(expression, linkNames())});
                }
        requery->DataSets = linkSets();
        requery->Environment = env;
        try {
            // The first run fills the dataset before the pages are built. A failure here stops the
            // report, while one in a later run is only noted.
            requery->Run();
        } catch (const std::exception& e) {
            throw Exception(QStringLiteral("Запрос отчета %1: %2").arg(name, ExceptionMessage(e)));
        }
        FRequeries.push_back(requery);
        // The link carries UserName when there is one, but the dataset itself is always named
        // after Name.
        addLink(q->Prop(QStringLiteral("UserName"), name), requery->DataSet);
    }
    // The datasets of later queries are known to the parameters of earlier ones that run again.
    const QList<TDataSet*> all = linkSets();
    for (const auto& r : FRequeries)
        r->DataSets = all;
}

// Runs the queries that fill this dataset again with the current values. After an error a note is
// kept and the report goes on.
void TfrxReport::RequeryFor(TDataSet* DataSet)
{
    for (const auto& r : FRequeries)
        if (r->DataSet == DataSet) {
            try {
                r->Run();
            } catch (const std::exception& e) {
                AddNotPrinted(QStringLiteral("%1 (запрос): %2").arg(r->Name, ExceptionMessage(e)));
            }
        }
}

// Makes the pages of one template page and adds them to FPreparedPages. Direct writes there at
// once; otherwise they are gathered aside and appended at the end. Returns false when the report
// was stopped.
bool TfrxReport::producePages(const QList<TQuickRep*>& Reps, bool Direct)
{
    if (Reps.isEmpty())
        return true;
    FPageOffset = FPreparedPages->Count();
    // Switches Calc to the running report. The guard below resets it even when an exception leaves
    // the function.
    FRunning = Reps.first();
    const struct Restore
    {
        const TQuickRep*& Running;
        ~Restore() { Running = nullptr; }
    } restore{FRunning};
    TQRPreparedPages pages;
    TQRPreparedPages& target = Direct ? *FPreparedPages : pages;
    // The limit counts the pages of the template's pages before these.
    const int limit = MaxPages > 0 ? qMax(1, MaxPages - (Direct ? 0 : FPageOffset)) : 0;
    // Asked between pages whether to stop.
    const QMetaObject::Connection asking = QObject::connect(&target, &TQRPreparedPages::PageAdded, this, [this] {
        if (!FTerminated && OnQueryStop && OnQueryStop())
            CloseReport();
    });
    // FPreparedPages outlives this call, so without the disconnect each pass would add one more
    // handler asking the same question.
    const struct Disconnect
    {
        const QMetaObject::Connection& C;
        ~Disconnect() { QObject::disconnect(C); }
    } disconnect{asking};
    if (Reps.size() == 1) {
        Reps.first()->PageLimit = limit;
        Reps.first()->Prepare(target);
    } else {
        // Several reports for one template page run as one, with the settings of the first and a
        // common page limit.
        TQRCompositeReport composite;
        composite.TakeSettingsFrom(*Reps.first());
        composite.PageLimit = limit;
        for (TQuickRep* r : Reps)
            composite.Add(r);
        composite.Prepare(target);
    }
    // Pages finished before a stop are kept as well.
    if (!Direct)
        for (int i = 0; i < pages.Count(); ++i)
            FPreparedPages->AddPage(pages.Page(i));
    return !FTerminated;
}

// Makes all pages and returns false when the run was stopped. Stages depend on each other: the
// script must be ready before query parameters use it, and queries must be open before pages are
// built on their datasets.
bool TfrxReport::PrepareReport()
{
    FTerminated = false;
    FNotPrinted.clear();
    FRequeries.clear();
    FBuilt.clear();
    FTotalPages = 0;
    // Called before the script and the queries, so variables the handler sets are already seen by
    // both.
    if (OnBeginDoc)
        OnBeginDoc(this);
    InitScript();
    // The evaluator finds datasets by object name: a nameless one is named after its link meanwhile.
    QList<QPointer<TDataSet>> renamed;
    // Takes the borrowed names away again on every way out, exceptions included. Datasets deleted
    // meanwhile are skipped.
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

    // Owns the query datasets and their links for this run only; what points to them must not be
    // used after the return.
    QObject holder;
    QList<TfrxDataset*> links;
    for (const auto& d : FEnabledDataSets)
        if (d)
            links << d;
    openQueries(holder, links);
    // Filled after openQueries, so the template's own queries are among the links that expressions
    // are translated with.
    FRunningLinks.clear();
    QList<TDataSet*> sets;
    for (TfrxDataset* l : links) {
        if (!l->DataSet)
            continue;
        FRunningLinks.append({l->UserName, l->DataSet->objectName()});
        if (!sets.contains(l->DataSet))
            sets << l->DataSet;
    }

    FPreparedPages->Clear();
    const QList<const TfrxObjectDef*> reportPages = ReportPages();
    if (reportPages.isEmpty())
        AddNotPrinted(QStringLiteral("%1: в шаблоне нет страниц отчета").arg(FileName.isEmpty() ? QStringLiteral("Шаблон") : FileName));
    QList<QPair<const TfrxObjectDef*, QList<TQuickRep*>>> built;
    for (const TfrxObjectDef* page : reportPages)
        built.append({page, buildPage(*page, holder, FRunningLinks, sets)});

    const FrxCurrentReport current(this);
    RunEvent(Template.Prop(QStringLiteral("OnStartReport")), this);
    // The number of pages is known on a second pass.
    const bool twoPasses = Template.BoolProp(QStringLiteral("EngineOptions.DoublePass")) || frxReport::namesTotalPages(Template);
    // With one pass the loop starts at 1, the final pass. With two, pass 0 only counts: if it
    // makes 7 pages, TotalPages is 0 during it and 7 in pass 1.
    for (int pass = twoPasses ? 0 : 1; pass < 2 && !FTerminated; ++pass) {
        FFinalPass = pass == 1;
        // Drops the pages of the counting pass, which would otherwise be printed twice.
        FPreparedPages->Clear();
        for (const auto& [page, reps] : built) {
            if (FTerminated)
                break;
            // Runs on both passes, so a script that counts something in this event does so twice
            // when there are two.
            RunEvent(page->Prop(QStringLiteral("OnBeforePrint")), ScriptObject(page->Prop(QStringLiteral("Name"))));
            // Only a sole template page writes directly; with several, each is gathered aside and
            // appended in turn.
            producePages(reps, built.size() == 1);
        }
        FTotalPages = FPreparedPages->Count();
    }
    // Set again because a stop during the counting pass leaves the loop with false.
    FFinalPass = true;
    RunEvent(Template.Prop(QStringLiteral("OnStopReport")), this);
    // Emptied while the holder is still alive, as these entries point to datasets that are
    // destroyed with it.
    FRequeries.clear();
    FBuilt.clear();
    FPreparedPages->SetFinished(true);
    if (!reportPages.isEmpty() && FPreparedPages->Count() == 0 && !FTerminated)
        AddNotPrinted(QStringLiteral("%1: отчет не дал ни одной страницы").arg(FileName.isEmpty() ? QStringLiteral("Шаблон") : FileName));
    return !FTerminated;
}

// Prints the pages that PrepareReport left in FPreparedPages; it does not prepare them itself.
bool TfrxReport::Print(const QString& OutputFileName)
{
    TQRPrinterSettings settings;
    // Zero or negative counts are raised to one copy.
    settings.Copies = qMax(1, Copies);
    settings.OutputFileName = OutputFileName;
    if (!PrinterName.isEmpty())
        settings.PrinterIndex = int(QPrinterInfo::availablePrinterNames().indexOf(PrinterName));
    const bool done = PrintQRPages(*FPreparedPages, settings, Template.Prop(QStringLiteral("Title")));
    // The handler is called only when printing succeeded.
    if (done && AfterPrint)
        AfterPrint(this);
    return done;
}
