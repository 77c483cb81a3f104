/* c_host.c: a host written in C, linked through the mingw import library: lumora.h compiles as C, both
   exports resolve, and a call with a request that is not JSON and one with a result buffer too small return
   their codes. Exit status 0 when both are as expected. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "lumora.h"

static char result[4096];

static int expect(const char* what, const char* code, const char* expected) {
  printf("%s: code %s, result %s\n", what, code, result);
  if (strcmp(code, expected) != 0) {
    printf("FAIL: %s: expected %s\n", what, expected);
    return 1;
  }
  return 0;
}

int main(void) {
  int failures = 0;
  SetEnvironmentVariableA("LUMORA_APP_ID", "DEMO0000000000000000000000000001");
  SetEnvironmentVariableA("LUMORA_APP_KEY", "00112233445566778899AABBCCDDEEFF");
  failures += expect("LumoraTrans", LumoraTrans("http://127.0.0.1:9/", "not json", result), "-1");
  failures += strncmp(result, "{\"code\":-1,", 11) != 0;
  failures += expect("LumoraTransEx", LumoraTransEx("http://127.0.0.1:9/", "not json", result, 8), "-6");
  failures += result[0] != '\0';
  printf("%s\n", failures ? "c_host: FAILED" : "c_host: passed");
  return failures ? 1 : 0;
}
