// The per-line hook of the JScript dialect: the text is run with a call of the hook put before
// the statements that begin a line, on the same line, so that positions stay as written. Only
// lines whose start is surely a statement's start get one; the others run without a stop.
#ifndef PLATFORM_SCRIPT_FSJSLINES_H
#define PLATFORM_SCRIPT_FSJSLINES_H

#include <QList>
#include <QString>

// The text with "<Call>(line,col);" before each such statement; Lines gets their line numbers.
QString InsertLineCalls(const QString& Source, const QString& Call, QList<int>& Lines);

#endif // PLATFORM_SCRIPT_FSJSLINES_H
