// Static types of the PascalScript compiler. A variable of a typed kind always holds a value of
// that kind (an Integer variable an Int value, a String variable a String value ...), which lets
// the compiled tree read and write numbers and strings without looking at tags.
#ifndef PLATFORM_SCRIPT_FSPASCALTYPES_H
#define PLATFORM_SCRIPT_FSPASCALTYPES_H

#include "platform/script/fsValue.h"

#include <QString>
#include <QStringList>

class TfsClassVariable;
class TfsEnumItem;

namespace fs {

enum class Kind : uint8_t {
    Variant, Integer, Int64, Double, Currency, Bool, Char, String, Date, Object, Enum, Set, Array,
    Nil, Proc, Void
};

struct Type
{
    Type() = default;
    Type(Kind k, QString n, TfsClassVariable* c = nullptr, const Type* e = nullptr, bool dyn = false)
        : kind(k), name(std::move(n)), cls(c), elem(e), dynamic(dyn) {}

    Kind kind = Kind::Variant;
    QString name;
    TfsClassVariable* cls = nullptr;   // Object: the class (null for a plain TObject reference)
    const Type* elem = nullptr;        // Array items, Set members
    bool dynamic = false;              // Array without bounds
    qint64 low = 0;                    // Array bounds
    qint64 high = -1;
    QStringList enumNames;             // Enum values in order
};

namespace types {
extern const Type Variant, Integer, Int64, Double, Currency, Bool, Char, String, Date, Nil, Void,
    Object, Proc, VariantArray;
}

inline bool isOrdinal(Kind k)
{
    return k == Kind::Integer || k == Kind::Int64 || k == Kind::Bool || k == Kind::Char || k == Kind::Enum;
}
inline bool isIntegral(Kind k) { return k == Kind::Integer || k == Kind::Int64; }
inline bool isNumeric(Kind k)
{
    return k == Kind::Integer || k == Kind::Int64 || k == Kind::Double || k == Kind::Currency || k == Kind::Date;
}
inline bool isTextual(Kind k) { return k == Kind::String || k == Kind::Char; }

// The tag a variable of the type holds from its creation on.
Tag initialTag(const Type* t);
// Converts a value to the type of a variable (raising the conversion error when it cannot).
void coerce(Value& v, const Type* t);
// The default value of a variable of the type (0, '', false, nil, an empty or sized array).
Value defaultValue(const Type* t);
QString typeName(const Type* t);

} // namespace fs

#endif // PLATFORM_SCRIPT_FSPASCALTYPES_H
