#include "platform/dataset/FieldDefs.h"

TFieldDef& TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required)
{
    m_items.emplace_back(name, type, size, required);
    return m_items.back();
}

TFieldDef& TFieldDefs::AddFieldDef()
{
    m_items.emplace_back();
    return m_items.back();
}

int TFieldDefs::IndexOf(const QString& name) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const TFieldDef* TFieldDefs::Find(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &m_items[size_t(i)];
}

QStringList TFieldDefs::Names() const
{
    QStringList names;
    for (const TFieldDef& d : m_items)
        names << d.Name;
    return names;
}
