#!/usr/bin/env python3
"""sample.py: a host in Python that makes one query through LumoraTransUtf8 (ctypes) and reads the result as JSON.

Python's texts are Unicode: the request goes as UTF-8 and the result comes back as UTF-8, whatever the system's
code page, so every character (Chinese, and beyond GBK) survives. Use a 64-bit Lumora.dll with a 64-bit Python
and the 32-bit one with a 32-bit Python.

Usage: python3 sample.py URL   (LUMORA_APP_ID and LUMORA_APP_KEY set; LUMORA_LIBRARY may name the library,
else liblumora.so.1 on Linux and Lumora.dll on Windows are loaded from the system's search path).
"""
import ctypes
import json
import os
import sys

REQUEST = {"transType": "ec.query", "orgId": "H00000000001", "operator": "张三",
           "data": {"QrMode": "1", "ecQrCode": "6201HQ0000000000000000000001", "businessType": "01101"}}
RESULT_SIZE = 10 * 1024 * 1024  # the most any result takes, its NUL included


def load_module():
    if os.name == "nt":  # Lumora.dll's functions are stdcall (32-bit; the 64-bit DLL has one convention)
        return ctypes.WinDLL(os.environ.get("LUMORA_LIBRARY", "Lumora.dll"))
    return ctypes.CDLL(os.environ.get("LUMORA_LIBRARY", "liblumora.so.1"))


def main():
    if len(sys.argv) != 2:
        print("usage: sample.py URL", file=sys.stderr)
        return 2
    module = load_module()
    trans = module.LumoraTransUtf8
    trans.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
    trans.restype = ctypes.c_char_p
    result = ctypes.create_string_buffer(RESULT_SIZE)
    request = json.dumps(REQUEST, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    code = trans(sys.argv[1].encode("utf-8"), request, result, len(result)).decode("ascii")
    answer = json.loads(result.value.decode("utf-8"))
    print("code", code)
    print("result code member", answer["code"], answer.get("codeMessage", ""))
    print("result", json.dumps(answer, ensure_ascii=False))
    return 0 if code == "0000" else 1


if __name__ == "__main__":
    sys.exit(main())
