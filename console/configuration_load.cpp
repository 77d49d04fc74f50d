// Configuration load of this build: the configuration tables are not part of
// it yet, so the load has nothing to read and succeeds.
#include "console/configuration_load.h"

bool LoadConfiguration(RunState&, int) { return true; }
