#include "bench/BenchUser.h"
