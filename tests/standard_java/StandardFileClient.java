// HBCI4Java as an independent client of the standard RDH key file: opens a
// file through HBCI4Java's own passport (HBCIPassportRDHXFile) or its file
// classes and prints what it reads, signs, decrypts or writes, so that the
// test can compare it with what the component does.
//
//   show FILE PASSFILE [ENTRY]        contact data, key numbers, INI hash
//   sign FILE PASSFILE MESSAGE-HEX    the signature of the message
//   decrypt FILE PASSFILE CRYPTOGRAM-HEX ENCRYPTED-HEX MESSAGE-HEX
//                                     decrypts ENCRYPTED under the session
//                                     key that the cryptogram carries and
//                                     compares it with MESSAGE
//   resave FILE PASSFILE PROFILE      saves the file again with the profile
//   grow FILE PASSFILE TARGET         writes TARGET: FILE with user keys of
//                                     2048 bits (an RDH-2 medium's size)
//   merge FILE PASSFILE OTHER OTHER-PASSFILE TARGET
//                                     writes TARGET: FILE's accounts and keys
//                                     and then OTHER's, under FILE's passphrase
//
// A passphrase file holds UTF-8 text on its first line. HBCI4Java turns the
// passphrase into bytes with the JVM's default charset, so the program runs
// with -Dfile.encoding=ISO-8859-1 as the component keeps ISO 8859-1 bytes.
import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Properties;
import org.kapott.hbci.callback.AbstractHBCICallback;
import org.kapott.hbci.manager.HBCIKey;
import org.kapott.hbci.manager.HBCIUtils;
import org.kapott.hbci.passport.HBCIPassport;
import org.kapott.hbci.passport.HBCIPassportRDHXFile;
import org.kapott.hbci.passport.INILetter;
import org.kapott.hbci.passport.rdhXfile.BankKeys;
import org.kapott.hbci.passport.rdhXfile.HBCIAccount;
import org.kapott.hbci.passport.rdhXfile.RDHXFile;
import org.kapott.hbci.passport.rdhXfile.TLV;

public class StandardFileClient {
  private static String passphrase;
  private static String entry = "0";

  // Answers the passphrase and the account choice; any other question is a
  // failure of the test (a file that lacks a value).
  static class Answers extends AbstractHBCICallback {
    public void log(String msg, int level, java.util.Date date, StackTraceElement trace) {}

    public void callback(HBCIPassport passport, int reason, String msg, int datatype,
                         StringBuffer retData) {
      switch (reason) {
        case NEED_PASSPHRASE_LOAD:
        case NEED_PASSPHRASE_SAVE:
          retData.replace(0, retData.length(), passphrase);
          return;
        case NEED_SIZENTRY_SELECT:
          retData.replace(0, retData.length(), entry);
          return;
        default:
          throw new IllegalStateException("HBCI4Java asked for " + reason + ": " + msg);
      }
    }

    public void status(HBCIPassport passport, int statusTag, Object[] o) {}
  }

  static String hex(byte[] bytes) {
    StringBuilder text = new StringBuilder();
    for (byte b : bytes) text.append(String.format("%02X", b & 0xFF));
    return text.toString();
  }

  static byte[] bytes(String hex) {
    byte[] out = new byte[hex.length() / 2];
    for (int i = 0; i < out.length; i++) {
      out[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
    }
    return out;
  }

  static String readPassphrase(String file) throws Exception {
    String text = new String(Files.readAllBytes(Paths.get(file)), StandardCharsets.UTF_8);
    int end = text.indexOf('\n');
    return end < 0 ? text : text.substring(0, end);
  }

  static HBCIPassportRDHXFile open(String file) {
    HBCIUtils.setParam("client.passport.RDHXFile.filename", file);
    HBCIUtils.setParam("client.passport.RDHXFile.init", "1");
    return new HBCIPassportRDHXFile(null);
  }

  static String keyText(HBCIKey key) {
    return key == null ? "none" : key.num + "/" + key.version;
  }

  static void show(HBCIPassportRDHXFile passport) {
    System.out.println("profile=" + passport.getProfileVersion());
    System.out.println("country=" + passport.getCountry());
    System.out.println("blz=" + passport.getBLZ());
    System.out.println("userid=" + passport.getUserId());
    System.out.println("customerid=" + passport.getCustomerId());
    System.out.println("host=" + passport.getHost());
    System.out.println("sysid=" + passport.getSysId());
    System.out.println("sigkey=" + keyText(passport.getMyPublicSigKey()));
    System.out.println("enckey=" + keyText(passport.getMyPublicEncKey()));
    System.out.println("instsigkey=" + keyText(passport.getInstSigKey()));
    System.out.println("instenckey=" + keyText(passport.getInstEncKey()));
    if (passport.getInstEncKey() != null) {
      System.out.println("instkeyname=" + passport.getInstEncKey().userid);
    }
    INILetter letter = new INILetter(passport, INILetter.TYPE_USER);
    System.out.println("inihash=" + hex(letter.getKeyHashDisplay()));
  }

  // The test encrypts the message under the session key (two-key triple
  // DES, CBC, zero IV, as HBCI encrypts messages); HBCI4Java must get the
  // message back through the cryptogram.
  static void decrypt(HBCIPassportRDHXFile passport, byte[] cryptogram, byte[] encrypted,
      byte[] message) throws Exception {
    byte[] plain = passport.decrypt(cryptogram, encrypted);
    System.out.println(java.util.Arrays.equals(plain, message) ? "decrypted" : "wrong plaintext");
  }

  // FILE's fields, then OTHER's accounts and bank keys, written by RDHXFile.
  static void merge(String file, String other, String otherPass, String target) throws Exception {
    byte[] pass = passphrase.getBytes();
    RDHXFile first = new RDHXFile(Files.readAllBytes(Paths.get(file)), pass);
    RDHXFile second =
        new RDHXFile(Files.readAllBytes(Paths.get(other)), readPassphrase(otherPass).getBytes());
    for (TLV account : second.getFields(HBCIAccount.class)) first.addField(account);
    for (TLV keys : second.getFields(BankKeys.class)) first.addField(keys);
    Files.write(Paths.get(target), first.getFileData(2));
  }

  static void grow(String file, String target) throws Exception {
    RDHXFile content = new RDHXFile(Files.readAllBytes(Paths.get(file)), passphrase.getBytes());
    HBCIAccount account = (HBCIAccount) content.getFields(HBCIAccount.class)[0];
    java.security.KeyPairGenerator generator = java.security.KeyPairGenerator.getInstance("RSA");
    generator.initialize(2048);
    for (int i = 0; i < 2; i++) {
      java.security.KeyPair pair = generator.generateKeyPair();
      HBCIKey[] keys = {
        new HBCIKey(account.getCountry(), account.getBLZ(), account.getUserId(), "2", "1",
                    pair.getPublic()),
        new HBCIKey(account.getCountry(), account.getBLZ(), account.getUserId(), "2", "1",
                    pair.getPrivate())};
      if (i == 0) {
        account.setUserSigKeys(keys);
      } else {
        account.setUserEncKeys(keys);
      }
    }
    Files.write(Paths.get(target), content.getFileData(2));
  }

  public static void main(String[] args) throws Exception {
    String command = args[0];
    String file = args[1];
    passphrase = readPassphrase(args[2]);
    Properties properties = new Properties();
    properties.setProperty("log.loglevel.default", "0");
    HBCIUtils.init(properties, new Answers());
    if (command.equals("grow")) {
      grow(file, args[3]);
      return;
    }
    if (command.equals("merge")) {
      merge(file, args[3], args[4], args[5]);
      return;
    }
    if (command.equals("show") && args.length > 3) entry = args[3];
    HBCIPassportRDHXFile passport = open(file);
    switch (command) {
      case "show":
        show(passport);
        break;
      case "sign":
        System.out.println("signature=" + hex(passport.sign(bytes(args[3]))));
        break;
      case "decrypt":
        decrypt(passport, bytes(args[3]), bytes(args[4]), bytes(args[5]));
        break;
      case "resave":
        passport.setProfileVersion(args[3]);
        passport.saveChanges();
        break;
      default:
        throw new IllegalArgumentException("unknown command " + command);
    }
    passport.close();
  }
}
