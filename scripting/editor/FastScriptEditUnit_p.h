// What the editor knows of the script library: for the reference trees and the completion list.
#ifndef SCRIPTING_EDITOR_FASTSCRIPTEDITUNIT_P_H
#define SCRIPTING_EDITOR_FASTSCRIPTEDITUNIT_P_H

#include <QHash>
#include <QString>
#include <QStringList>

struct TEditorReference
{
    // Upper-cased class name → the names of its members, and its ancestor's name.
    QHash<QString, QStringList> Members;
    QHash<QString, QString> Ancestors;
    // Upper-cased declared variable → its type.
    QHash<QString, QString> VariableTypes;
    // Without a class: functions, classes with their members, enumeration values, variables.
    QStringList All;
};

#endif // SCRIPTING_EDITOR_FASTSCRIPTEDITUNIT_P_H
