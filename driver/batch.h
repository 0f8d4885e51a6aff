// Many sources with one learnt language (--out-dir): the language is learnt once, then every
// source is translated into DIR/(its base name) on a pool of threads through the library.
#pragma once

#include <cstdio>

#include "driver/options.h"
#include "driver/status.h"

// Runs the command line `o` (o.OutDir set): `console` receives what goes to standard output,
// `dump` (may be nullptr) the dump when --dump names a file. Returns the learning's status when
// it failed, else that of the first failing source in command-line order, else 0; 100 for
// names that cannot be used (no source, two sources with one base name). `lost` keeps the
// reason (errno) of the first write to `console` that failed, 0 while none did.
Status BatchRun(const CliOptions& o, FILE* console, FILE* dump, int& lost);
