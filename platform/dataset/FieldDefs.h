// Field definitions: the structure of a dataset's stored columns.
#ifndef PLATFORM_DATASET_FIELDDEFS_H
#define PLATFORM_DATASET_FIELDDEFS_H

#include "platform/dataset/DBTypes.h"

#include <QString>
#include <QStringList>
#include <vector>

class TFieldDef
{
public:
    TFieldDef() = default;
    TFieldDef(QString name, TFieldType type, int size = 0, bool required = false)
        : Name(std::move(name)), DataType(type), Size(size), Required(required) {}

    QString Name;
    TFieldType DataType = ftUnknown;
    // Characters of a string, decimals of a BCD, bytes of a fixed binary; 0 elsewhere.
    int Size = 0;
    // Digits of a BCD (0: the default 18).
    int Precision = 0;
    bool Required = false;
    bool ReadOnly = false;
    bool Hidden = false;

    bool operator==(const TFieldDef&) const = default;
};

class TFieldDefs
{
public:
    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    const TFieldDef& operator[](int i) const { return m_items[size_t(i)]; }
    TFieldDef& operator[](int i) { return m_items[size_t(i)]; }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    TFieldDef& Add(const QString& name, TFieldType type, int size = 0, bool required = false);
    TFieldDef& AddFieldDef();
    void Add(const TFieldDef& def) { m_items.push_back(def); }
    void Clear() { m_items.clear(); }
    void Delete(int index) { m_items.erase(m_items.begin() + index); }
    // Case-insensitive, as field names are everywhere; -1 when none.
    int IndexOf(const QString& name) const;
    const TFieldDef* Find(const QString& name) const;
    QStringList Names() const;

    bool operator==(const TFieldDefs&) const = default;

private:
    std::vector<TFieldDef> m_items;
};

#endif // PLATFORM_DATASET_FIELDDEFS_H
