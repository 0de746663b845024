// What a benchmark that runs the data module gives it: settings in memory.
#ifndef BENCH_BENCHHOST_H
#define BENCH_BENCHHOST_H

#include "datamodule/DBMainUnitHost.h"
#include "services/IniFiles.h"

class TBenchHost : public IDMHost
{
public:
    TMemIniFile Ini{QString()};
    TCustomIniFile* AppIni() override { return &Ini; }
};

#endif // BENCH_BENCHHOST_H
