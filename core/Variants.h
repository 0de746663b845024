// The Variant convention of the whole code base.
//
// A Variant is a QVariant. Empty (never assigned) is an invalid QVariant; Null (a database NULL,
// "no value") is a QVariant holding std::nullptr_t. Every layer keeps the two apart and tests them
// only through these helpers.
#ifndef CORE_VARIANTS_H
#define CORE_VARIANTS_H

#include <QVariant>
#include <cstddef>

inline QVariant VarEmpty() { return QVariant(); }
inline QVariant VarNull() { return QVariant::fromValue(nullptr); }

inline bool VarIsEmpty(const QVariant& v) { return !v.isValid(); }
inline bool VarIsNull(const QVariant& v) { return v.metaType().id() == QMetaType::Nullptr; }
// Empty or Null.
inline bool VarIsClear(const QVariant& v) { return VarIsEmpty(v) || VarIsNull(v); }

#endif // CORE_VARIANTS_H
