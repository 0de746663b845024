// The loader as an object of the scripts: the script class TDefectLoader (DefectLoaderScript.cpp)
// makes one of these and works on its Loader.
#ifndef PRICES_DEFECTLOADERSCRIPT_H
#define PRICES_DEFECTLOADERSCRIPT_H

#include "prices/DefectLoaderUnit.h"

#include <QObject>

class TDefectLoaderObject : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    TDefectLoader Loader;
};

#endif // PRICES_DEFECTLOADERSCRIPT_H
