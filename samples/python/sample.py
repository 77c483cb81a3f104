#!/usr/bin/env python3
"""sample.py: a host in Python that makes one query through LumoraTransEx (ctypes) and reads the result as JSON.

Usage: python3 sample.py URL   (LUMORA_APP_ID and LUMORA_APP_KEY set; LUMORA_LIBRARY may name the library,
else liblumora.so.1 on Linux and Lumora.dll on Windows are loaded from the system's search path).
"""
import ctypes
import json
import os
import sys

REQUEST = {"transType": "ec.query", "orgId": "H00000000001",
           "data": {"QrMode": "1", "ecQrCode": "6201HQ0000000000000000000001", "businessType": "01101"}}
# Texts cross the call in the host's narrow code page: GBK on Chinese Windows, else what LUMORA_CODEPAGE or
# the locale says (UTF-8 here unless told otherwise).
ENCODING = os.environ.get("LUMORA_SAMPLE_ENCODING", "gbk" if os.name == "nt" else "utf-8")


def load_module():
    if os.name == "nt":  # Lumora.dll's functions are stdcall
        return ctypes.WinDLL(os.environ.get("LUMORA_LIBRARY", "Lumora.dll"))
    return ctypes.CDLL(os.environ.get("LUMORA_LIBRARY", "liblumora.so.1"))


def main():
    if len(sys.argv) != 2:
        print("usage: sample.py URL", file=sys.stderr)
        return 2
    module = load_module()
    trans = module.LumoraTransEx
    trans.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
    trans.restype = ctypes.c_char_p
    result = ctypes.create_string_buffer(1024 * 1024)
    request = json.dumps(REQUEST, ensure_ascii=False, separators=(",", ":")).encode(ENCODING)
    code = trans(sys.argv[1].encode("ascii"), request, result, len(result)).decode("ascii")
    answer = json.loads(result.value.decode(ENCODING))
    print("code", code)
    print("result code member", answer["code"], answer.get("codeMessage", ""))
    print("result", json.dumps(answer, ensure_ascii=False))
    return 0 if code == "0000" else 1


if __name__ == "__main__":
    sys.exit(main())
