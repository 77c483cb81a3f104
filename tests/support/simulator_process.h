// simulator_process.h: the gateway simulator of this build as a child process, its output in a test's folder.
#pragma once

#include <string>
#include <vector>

#include "tests/support/gateway_process.h"
#include "tests/support/test_support.h"

class SimulatorProcess : public GatewayProcess {
 public:
  SimulatorProcess(const TempFolder& folder, const std::vector<std::string>& options)
      : GatewayProcess(LUMORA_GATEWAY_EXE, options, folder.path() + "gateway.out") {}
};
