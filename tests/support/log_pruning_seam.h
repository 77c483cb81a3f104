// log_pruning_seam.h: test programs link their own form of the log's once-per-load pruning flag, so that
// a test can simulate a fresh load of the module.
#pragma once

// Clears the flag: the next line written prunes the log folder again, as the first after a load does.
void ResetLogPruningForTest();
