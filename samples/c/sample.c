/* sample.c: a host in C that makes one query through LumoraTransEx and reads the result JSON's "code" member.
   Builds for Linux (cc sample.c $(pkg-config --cflags --libs lumora)) and for Windows (MSVC: cl sample.c
   Lumora.lib; mingw: gcc sample.c -lLumora). Usage: sample URL   (LUMORA_APP_ID and LUMORA_APP_KEY set). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lumora.h"

/* The request: the voucher code is passed by the host (data.QrMode set), so no scan window opens. */
static const char kRequest[] =
    "{\"transType\":\"ec.query\",\"orgId\":\"H00000000001\","
    "\"data\":{\"QrMode\":\"1\",\"ecQrCode\":\"6201HQ0000000000000000000001\",\"businessType\":\"01101\"}}";

/* The value of the top-level member "code" of the result (an integer), or -999 when there is none. The result
   is compact JSON written by the module: its first member is "code". */
static long ReadCode(const char* json) {
  const char* at = strstr(json, "\"code\":");
  return at ? strtol(at + 7, NULL, 10) : -999;
}

int main(int argc, char** argv) {
  static char result[1024 * 1024];
  const char* code;
  if (argc != 2) {
    fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  printf("module %s\n", LUMORA_VERSION);
  code = LumoraTransEx(argv[1], kRequest, result, sizeof result);
  printf("code %s\nresult code member %ld\nresult %s\n", code, ReadCode(result), result);
  return strcmp(code, "0000") == 0 ? 0 : 1;
}
