// fuzz_target.cpp: the libFuzzer entry points of one target; built once per target with
// LUMORA_FUZZ_INPUT naming the function of fuzz_checks.h that takes its inputs.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzcheck::UseFuzzSettings();
  fuzzcheck::TurnOffLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzcheck::LUMORA_FUZZ_INPUT(data, size);
  return 0;
}
