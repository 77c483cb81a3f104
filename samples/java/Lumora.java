// Lumora.java: the module's UTF-8 entry declared for JNA 5, one declaration for Windows (Lumora.dll, x86 or x64
// as the JVM) and Linux (liblumora.so.1). The calling convention is chosen per platform: stdcall on Windows (the
// 32-bit DLL's convention; 64-bit Windows has one convention and JNA takes stdcall there as that one), the C
// convention elsewhere, where JNA refuses stdcall ("Unrecognized calling convention"). On Linux the library is
// named by its file: a runtime install has liblumora.so.1 and no liblumora.so.
import com.sun.jna.IntegerType;
import com.sun.jna.Library;
import com.sun.jna.Native;
import com.sun.jna.Platform;
import com.sun.jna.win32.StdCallLibrary;
import java.util.Collections;
import java.util.Map;

public interface Lumora extends Library {
  Map<String, ?> OPTIONS = Platform.isWindows()
      ? Collections.singletonMap(Library.OPTION_CALLING_CONVENTION, StdCallLibrary.STDCALL_CONVENTION)
      : Collections.<String, Object>emptyMap();
  Lumora INSTANCE = Native.load(Platform.isWindows() ? "Lumora" : "liblumora.so.1", Lumora.class, OPTIONS);
  String LumoraTransUtf8(byte[] url, byte[] requestUtf8, byte[] result, SizeT resultSize);
  class SizeT extends IntegerType {
    public SizeT() { this(0); }
    public SizeT(long value) { super(Native.SIZE_T_SIZE, value, true); }
  }
}
