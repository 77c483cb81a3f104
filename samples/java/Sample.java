// Sample.java: a host in Java that makes one query through LumoraTransUtf8 (JNA, declared in Lumora.java) and
// reads the result's "code" member. The texts go as UTF-8 bytes with their NUL, whatever the system's code page.
// Build: javac -cp jna.jar Lumora.java Sample.java   Usage: java -cp jna.jar:. Sample URL   (LUMORA_APP_ID and
// LUMORA_APP_KEY set; -Djna.library.path=FOLDER when the library is not in the system's search path).
import java.nio.charset.StandardCharsets;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

public class Sample {
  static final String REQUEST = "{\"transType\":\"ec.query\",\"orgId\":\"H00000000001\",\"operator\":\"张三\","
      + "\"data\":{\"QrMode\":\"1\",\"ecQrCode\":\"6201HQ0000000000000000000001\",\"businessType\":\"01101\"}}";

  public static void main(String[] args) {
    if (args.length != 1) {
      System.err.println("usage: java Sample URL");
      System.exit(2);
    }
    String url = args[0], request = REQUEST;
    byte[] result = new byte[10485760];
    String code = Lumora.INSTANCE.LumoraTransUtf8((url + "\0").getBytes(StandardCharsets.UTF_8),
        (request + "\0").getBytes(StandardCharsets.UTF_8), result, new Lumora.SizeT(result.length));
    int length = 0;
    while (result[length] != 0) length++;
    String json = new String(result, 0, length, StandardCharsets.UTF_8);

    // The result is compact JSON written by the module: its first member is "code".
    Matcher member = Pattern.compile("^\\{\"code\":(-?[0-9]+)").matcher(json);
    System.out.println("code " + code);
    System.out.println("result code member " + (member.find() ? member.group(1) : "none"));
    System.out.println("result " + json);
    System.exit(code.equals("0000") ? 0 : 1);
  }
}
