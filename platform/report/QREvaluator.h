// Report expressions: fields of the report's datasets, environment functions (report variables),
// arithmetic, comparison, AND/OR/NOT, IF, string functions, the aggregates SUM, COUNT, MAX, MIN and
// AVERAGE, and the functions of the function library (TQRFunctionLibrary).
#ifndef PLATFORM_REPORT_QREVALUATOR_H
#define PLATFORM_REPORT_QREVALUATOR_H

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;

enum TQREvResultType { resInt, resDouble, resString, resBool, resError };
// What a number stands for: a date, a time of day or both (the days since 30.12.1899), or none.
enum TQREvDateKind : quint8 { dkNone, dkDate, dkTime, dkDateTime };

struct TQREvResult
{
    TQREvResultType Kind = resError;
    qint64 IntResult = 0;
    double DblResult = 0;
    QString StrResult;   // text results and error messages
    bool BooResult = false;
    // Set on a resDouble that came from a date field or a date function; arithmetic drops it.
    TQREvDateKind DateKind = dkNone;

    static TQREvResult Int(qint64 v) { TQREvResult r; r.Kind = resInt; r.IntResult = v; return r; }
    static TQREvResult Dbl(double v) { TQREvResult r; r.Kind = resDouble; r.DblResult = v; return r; }
    static TQREvResult Str(const QString& v) { TQREvResult r; r.Kind = resString; r.StrResult = v; return r; }
    static TQREvResult Bool(bool v) { TQREvResult r; r.Kind = resBool; r.BooResult = v; return r; }
    static TQREvResult Error(const QString& v) { TQREvResult r; r.Kind = resError; r.StrResult = v; return r; }
    static TQREvResult Date(double v, TQREvDateKind k) { TQREvResult r = Dbl(v); r.DateKind = k; return r; }
    // The integer value of resInt, else the double value.
    double AsNumber() const { return Kind == resInt ? double(IntResult) : DblResult; }
    // Integers in decimal, doubles in the process number format (15 digits), "TRUE"/"FALSE".
    QString AsText() const;
};

// "Wrong arguments for <Name>".
TQREvResult QRWrongArguments(const QString& Name);

// A function of the library: Calculate gets its arguments evaluated.
class TQREvElementFunction
{
public:
    virtual ~TQREvElementFunction() = default;
    virtual TQREvResult Calculate(const QList<TQREvResult>& Args) = 0;
};

// The functions that expressions may call besides the built-in ones; names without case.
class TQRFunctionLibrary
{
public:
    using Factory = std::function<std::unique_ptr<TQREvElementFunction>()>;
    struct Entry
    {
        QString Name;
        Factory Create;
        QString Description;  // "PATTERN|explanation"
        QString Vendor;
        QString ArgList;      // group character, then N or S per argument
    };
    static TQRFunctionLibrary& Instance();
    void Add(const QString& Name, Factory Create, const QString& Description, const QString& Vendor,
             const QString& ArgList);
    const Entry* Find(const QString& Name) const;
    QStringList Names() const;

private:
    TQRFunctionLibrary();
    std::vector<Entry> m_entries;
};

// Names defined for a report (report variables): each name stands for an expression. A report
// may also answer names and functions that neither the variables, the datasets nor the library
// know (its run's values such as the page number, its script's variables and routines).
class TQREvEnvironment
{
public:
    void AddFunction(const QString& Name, const QString& Expression);
    bool Contains(const QString& Name) const { return m_items.contains(Name.toUpper()); }
    QString Expression(const QString& Name) const { return m_items.value(Name.toUpper()); }
    void Clear() { m_items.clear(); }

    // Asked (upper-cased name) before the datasets: true with the value for a name of the run.
    std::function<bool(const QString& Name, TQREvResult& Value)> RunValue;
    // Asked (upper-cased name) after the datasets: true with the value for another name.
    std::function<bool(const QString& Name, TQREvResult& Value)> OtherValue;
    // Asked for a function that neither the evaluator nor the library knows.
    std::function<bool(const QString& Name, const QList<TQREvResult>& Args, TQREvResult& Value)> OtherFunction;

private:
    QHash<QString, QString> m_items;
};

class TQREvaluator
{
public:
    TQREvaluator();
    ~TQREvaluator();
    TQREvaluator(const TQREvaluator&) = delete;
    TQREvaluator& operator=(const TQREvaluator&) = delete;

    // Where field names are looked up ("FIELD" or "DATASET.FIELD") and report variables.
    void SetDataSets(const QList<TDataSet*>& DataSets) { m_dataSets = DataSets; }
    void SetEnvironment(const TQREvEnvironment* Environment) { m_environment = Environment; }
    // Parses the expression; a syntax error makes Value answer resError.
    void Prepare(const QString& Expression);
    void Unprepare();
    bool Prepared() const { return m_prepared; }
    // True when the expression holds SUM, COUNT, MAX, MIN or AVERAGE.
    bool IsAggreg() const;
    // The aggregates take the current record into account.
    void UpdateAggregates();
    // The aggregates start again.
    void Reset();
    TQREvResult Value();
    // Parse and evaluate once, without aggregates.
    static TQREvResult Calculate(const QString& Expression, const QList<TDataSet*>& DataSets = {},
                                 const TQREvEnvironment* Environment = nullptr);

    struct Node;

private:
    friend struct TQREvContext;
    QList<TDataSet*> m_dataSets;
    const TQREvEnvironment* m_environment = nullptr;
    std::unique_ptr<Node> m_root;
    QString m_error;
    bool m_prepared = false;
    int m_depth = 0;   // report variables this one is evaluated inside
    int m_base = 0;    // levels of nesting of the expressions it is evaluated inside
};

#endif // PLATFORM_REPORT_QREVALUATOR_H
