// The registry of the settings dialog's pages: each settings unit registers its frame class with
// the page's place in the tree ("Автоматизация: Штрихкоды: Оборудование") while the program starts.
#ifndef SHELL_PARAMSFRAMESUNIT_H
#define SHELL_PARAMSFRAMESUNIT_H

#include <QList>
#include <QString>

struct QMetaObject;

// A frame class: its meta-object (the frame is made by QMetaObject::newInstance through a
// Q_INVOKABLE constructor taking the parent widget).
using TCustomFrameClass = const QMetaObject*;

struct TParamsFramesRec
{
    TCustomFrameClass FrameClass = nullptr;
    QString Caption; // levels joined by ": "
};

// Appends one record, the caption normalised; nothing is sorted or rejected.
void RegisterParamsFrame(TCustomFrameClass FrameClass, const QString& Caption);
// Every colon followed by exactly one blank.
QString NormalizeFrameCaption(const QString& S);
// The records in the order of registration.
QList<TParamsFramesRec> ParamsFrames();
// The first record of the caption (normalised before the look-up); nullptr when none.
TCustomFrameClass FindParamsFrame(const QString& Caption);
// Empties the registry (at the end of the program; tests).
void ClearParamsFrames();

#endif // SHELL_PARAMSFRAMESUNIT_H
