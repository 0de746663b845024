// What the editor knows of the script library: for the reference trees and the completion list.
#ifndef SCRIPTING_EDITOR_FASTSCRIPTEDITUNIT_P_H
#define SCRIPTING_EDITOR_FASTSCRIPTEDITUNIT_P_H

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct TEditorReference
{
    // One entry of the completion list: the name it inserts and the text it shows.
    struct Entry
    {
        QString Name;
        QString Shown;
    };
    // Upper-cased class name → its members and its ancestor's name.
    QHash<QString, QList<Entry>> Members;
    QHash<QString, QString> Ancestors;
    // Upper-cased declared variable → its type.
    QHash<QString, QString> VariableTypes;
    // Without a class: functions, classes with their members, enumeration values, variables.
    QList<Entry> All;
};

#endif // SCRIPTING_EDITOR_FASTSCRIPTEDITUNIT_P_H
