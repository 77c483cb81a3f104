// kept_state.h: what the module keeps from one call to the next, released in one place when it is unloaded.
#pragma once

// At load, before anything is kept: sets up what the kept state's release relies on (the TLS library).
void PrepareKeptState();

// Releases everything the layers keep between calls (the large blocks, the CA store, the iconv descriptors,
// the terminal's identity and its netlink watch, the log's folder and day file); a later call makes each of them
// again. Runs once at unload (Linux: the library's destructor, also at the process's end; Windows: FreeLibrary,
// never the process's end, where other threads are gone and their locks may be held). Throws nothing. The
// module's static objects may already be destroyed when it runs: what a layer keeps lives behind a pointer or in
// plain data, with a release function of the layer's own, listed in kept_state.cpp.
void ReleaseKeptState();
