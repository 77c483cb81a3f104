// Sample.cs: a host in C# that makes one query through the module's Unicode entries (P/Invoke) and reads the
// result as JSON: on Windows LumoraTransW (.NET strings as UTF-16, as they are), under Mono on Linux
// LumoraTransUtf8 (UTF-8 bytes in and out; the Linux library has no LumoraTransW). Either way every character
// survives, whatever the system's code page.
// Windows: Lumora.dll of the process's own bitness; an AnyCPU program picks x86\ or x64\ beside it at run time
// (SetDllDirectory before the first call). Linux with Mono: liblumora.so.1 from the library search path (the
// system's, or LD_LIBRARY_PATH); no mapping in a .config file is needed.
// The result buffers are unmanaged memory (Marshal.AllocHGlobal): a char[] result would need [Out], and Mono
// copies it onto the stack at every call, where 4 Mi characters overflow it.
// Build: mcs Sample.cs -r:System.Runtime.Serialization.dll   Usage: mono Sample.exe URL   (LUMORA_APP_ID and
// LUMORA_APP_KEY set).
using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Json;
using System.Text;

[DataContract]
class Result {
  [DataMember(Name = "code")] public int Code;
  [DataMember(Name = "codeMessage")] public string CodeMessage;
}

// Windows: the DLL's entries (stdcall, the 32-bit DLL's convention; on x64 it is the one convention).
static class LumoraWindows {
  [DllImport("Lumora.dll", CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
  public static extern IntPtr LumoraTransW(string url, string request, IntPtr result, UIntPtr resultChars);

  [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
  public static extern bool SetDllDirectory(string path);
}

// Linux (Mono): the shared library by its file name, the C convention.
static class LumoraLinux {
  [DllImport("liblumora.so.1", CallingConvention = CallingConvention.Cdecl)]
  public static extern IntPtr LumoraTransUtf8(byte[] url, byte[] requestUtf8, IntPtr result, UIntPtr resultSize);
}

static class Sample {
  // The most any result takes, its NUL included: bytes for LumoraTransUtf8, UTF-16 units for LumoraTransW.
  const int ResultSize = 10485760;

  const string Request = "{\"transType\":\"ec.query\",\"orgId\":\"H00000000001\",\"operator\":\"张三\"," +
      "\"data\":{\"QrMode\":\"1\",\"ecQrCode\":\"6201HQ0000000000000000000001\",\"businessType\":\"01101\"}}";

  // UTF-8 bytes with the NUL a C text ends with.
  static byte[] Utf8Text(string text) { return Encoding.UTF8.GetBytes(text + "\0"); }

  // The UTF-8 text at a pointer, up to its NUL.
  static string Utf8At(IntPtr text) {
    int length = 0;
    while (Marshal.ReadByte(text, length) != 0) length++;
    byte[] bytes = new byte[length];
    Marshal.Copy(text, bytes, 0, length);
    return Encoding.UTF8.GetString(bytes);
  }

  // An AnyCPU program runs as 32- or 64-bit: the DLL of the process's bitness, from x86\ or x64\ beside the
  // program (the kit's layout), is found through the DLL search path.
  static void ChooseDllFolder() {
    string folder = Path.Combine(AppDomain.CurrentDomain.BaseDirectory, Environment.Is64BitProcess ? "x64" : "x86");
    if (Directory.Exists(folder)) LumoraWindows.SetDllDirectory(folder);
  }

  static string CallWide(string url, out string json) {
    IntPtr buffer = Marshal.AllocHGlobal(ResultSize * 2);
    try {
      string code = Marshal.PtrToStringUni(LumoraWindows.LumoraTransW(url, Request, buffer, (UIntPtr)ResultSize));
      json = Marshal.PtrToStringUni(buffer);
      return code;
    } finally {
      Marshal.FreeHGlobal(buffer);
    }
  }

  static string CallUtf8(string url, out string json) {
    IntPtr buffer = Marshal.AllocHGlobal(ResultSize);
    try {
      string code = Marshal.PtrToStringAnsi(LumoraLinux.LumoraTransUtf8(Utf8Text(url), Utf8Text(Request), buffer,
                                                                       (UIntPtr)ResultSize));
      json = Utf8At(buffer);
      return code;
    } finally {
      Marshal.FreeHGlobal(buffer);
    }
  }

  static int Main(string[] args) {
    if (args.Length != 1) {
      Console.Error.WriteLine("usage: Sample.exe URL");
      return 2;
    }
    bool windows = Environment.OSVersion.Platform != PlatformID.Unix;
    if (windows) ChooseDllFolder();
    string json;
    string code = windows ? CallWide(args[0], out json) : CallUtf8(args[0], out json);
    var serializer = new DataContractJsonSerializer(typeof(Result));
    var result = (Result)serializer.ReadObject(new MemoryStream(Encoding.UTF8.GetBytes(json)));
    Console.WriteLine("code " + code);
    Console.WriteLine("result code member " + result.Code + " " + result.CodeMessage);
    Console.WriteLine("result " + json);
    return code == "0000" ? 0 : 1;
  }
}
