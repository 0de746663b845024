// A parsed declaration string of a registered function, method or constructor, in the
// PascalScript declaration syntax: "function Name(const A: string; var B: Integer = 0): Variant".
// Brace comments are part of the text shown to the user and are skipped by the parser.
#ifndef PLATFORM_SCRIPT_FSDECLARATION_H
#define PLATFORM_SCRIPT_FSDECLARATION_H

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

enum class TfsParamMode { Value, Const, Var, Out };

struct TfsParamInfo
{
    QString Name;
    QString Typ;                 // type name as written; "Variant" when none is given
    TfsParamMode Mode = TfsParamMode::Value;
    bool IsArray = false;        // "array of Typ"
    bool HasDefault = false;
    QVariant Default;            // a literal default; invalid for a named constant
    QString DefaultText;         // the default as written
    bool IsVar() const { return Mode == TfsParamMode::Var || Mode == TfsParamMode::Out; }
};

class TfsDeclaration
{
public:
    enum Kind { Procedure, Function, Constructor };

    Kind kind = Procedure;
    QString Name;
    QString UpperName;
    QList<TfsParamInfo> Params;
    QString ResultType;          // empty for procedures; the class for constructors
    QString Text;                // the declaration as registered

    int RequiredCount() const;

    // Parses a declaration; identical texts share one parsed copy. Throws Exception for a text
    // that is no declaration.
    static std::shared_ptr<const TfsDeclaration> Parse(const QString& text);
    // Parses a parameter list without parentheses ("Index: Integer; const Name: string").
    static QList<TfsParamInfo> ParseParams(const QString& text);
};

#endif // PLATFORM_SCRIPT_FSDECLARATION_H
