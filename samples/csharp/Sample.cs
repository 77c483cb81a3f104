// Sample.cs: a host in C# that makes one query through the module's Unicode entries (P/Invoke) and reads the
// result as JSON: LumoraTransUtf8 everywhere (UTF-8 bytes in and out), and on Windows LumoraTransW too (.NET
// strings as UTF-16, as they are). Either way every character survives, whatever the system's code page.
// Windows: Lumora.dll (x86/ for a 32-bit process, x64/ for a 64-bit one: an AnyCPU program on 64-bit Windows is
// 64-bit); Linux with Mono: liblumora.so.1 (the name "lumora" maps to it through Sample.exe.config).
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

static class Sample {
  // The most any result takes, its NUL included: bytes for LumoraTransUtf8, wchar_t units for LumoraTransW.
  const int ResultSize = 10 * 1024 * 1024;

  [DllImport("lumora", EntryPoint = "LumoraTransUtf8", CallingConvention = CallingConvention.StdCall)]
  static extern IntPtr LumoraTransUtf8(byte[] url, byte[] requestUtf8, byte[] result, UIntPtr resultSize);

  [DllImport("lumora", EntryPoint = "LumoraTransW", CallingConvention = CallingConvention.StdCall,
             CharSet = CharSet.Unicode)]
  static extern IntPtr LumoraTransW(string url, string request, char[] result, UIntPtr resultChars);

  const string Request = "{\"transType\":\"ec.query\",\"orgId\":\"H00000000001\",\"operator\":\"张三\"," +
      "\"data\":{\"QrMode\":\"1\",\"ecQrCode\":\"6201HQ0000000000000000000001\",\"businessType\":\"01101\"}}";

  // UTF-8 bytes with the NUL a C text ends with.
  static byte[] Utf8Text(string text) { return Encoding.UTF8.GetBytes(text + "\0"); }

  static string CallUtf8(string url, out string json) {
    byte[] buffer = new byte[ResultSize];
    string code = Marshal.PtrToStringAnsi(LumoraTransUtf8(Utf8Text(url), Utf8Text(Request), buffer,
                                                          (UIntPtr)buffer.Length));
    int length = Array.IndexOf(buffer, (byte)0);
    json = Encoding.UTF8.GetString(buffer, 0, length < 0 ? buffer.Length : length);
    return code;
  }

  static string CallWide(string url, out string json) {
    char[] buffer = new char[ResultSize];
    string code = Marshal.PtrToStringUni(LumoraTransW(url, Request, buffer, (UIntPtr)buffer.Length));
    int length = Array.IndexOf(buffer, '\0');
    json = new string(buffer, 0, length < 0 ? buffer.Length : length);
    return code;
  }

  static int Main(string[] args) {
    if (args.Length != 1) {
      Console.Error.WriteLine("usage: Sample.exe URL");
      return 2;
    }
    bool windows = Environment.OSVersion.Platform != PlatformID.Unix;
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
