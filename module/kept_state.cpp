// kept_state.cpp: the one place where the module releases what its layers keep between calls, at unload.
#include "module/kept_state.h"

#include "host/codepage.h"
#include "host/daily_log.h"
#include "host/identity.h"
#include "host/platform.h"
#include "transport/ca_store.h"

void PrepareKeptState() { SetUpTlsLibrary(); }

void ReleaseKeptState() {
  ReleaseKeptStore();
  ReleaseKeptConverters();
  ReleaseKeptBlocks();
  ReleaseTerminalIdentity();
  CloseKeptLog();
}
