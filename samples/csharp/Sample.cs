// Sample.cs: a host in C# that makes one query through LumoraTransEx (P/Invoke) and reads the result as JSON.
// Windows: Lumora.dll (stdcall, ANSI texts); Linux with Mono: liblumora.so.1 (the same name "lumora" maps to
// it through Sample.exe.config). Build: mcs Sample.cs -r:System.Runtime.Serialization.dll
// Usage: mono Sample.exe URL   (LUMORA_APP_ID and LUMORA_APP_KEY set).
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
  [DllImport("lumora", EntryPoint = "LumoraTransEx", CallingConvention = CallingConvention.StdCall,
             CharSet = CharSet.Ansi, BestFitMapping = false, ThrowOnUnmappableChar = true)]
  static extern IntPtr LumoraTransEx(string url, string request, byte[] result, UIntPtr resultSize);

  const string Request = "{\"transType\":\"ec.query\",\"orgId\":\"H00000000001\"," +
      "\"data\":{\"QrMode\":\"1\",\"ecQrCode\":\"6201HQ0000000000000000000001\",\"businessType\":\"01101\"}}";

  static int Main(string[] args) {
    if (args.Length != 1) {
      Console.Error.WriteLine("usage: Sample.exe URL");
      return 2;
    }
    byte[] buffer = new byte[1024 * 1024];
    string code = Marshal.PtrToStringAnsi(LumoraTransEx(args[0], Request, buffer, (UIntPtr)buffer.Length));
    int length = Array.IndexOf(buffer, (byte)0);
    // The result is in the host's narrow code page: UTF-8 under Mono on Linux; on Chinese Windows the ANSI
    // code page (GBK), which Encoding.Default is under the .NET Framework.
    Encoding narrow = Environment.OSVersion.Platform == PlatformID.Unix ? Encoding.UTF8 : Encoding.Default;
    string json = narrow.GetString(buffer, 0, length < 0 ? buffer.Length : length);
    var serializer = new DataContractJsonSerializer(typeof(Result));
    var result = (Result)serializer.ReadObject(new MemoryStream(Encoding.UTF8.GetBytes(json)));
    Console.WriteLine("code " + code);
    Console.WriteLine("result code member " + result.Code + " " + result.CodeMessage);
    Console.WriteLine("result " + json);
    return code == "0000" ? 0 : 1;
  }
}
