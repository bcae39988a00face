// The second script engine: a session on a copy of the key file that
// lifecycle.vbs left in FOLDER, through late binding from JScript. Reads
// parameters and key attributes, imports a public key with four arguments,
// encrypts and decrypts a session key, signs (the same signature as
// lifecycle.vbs), and sees a failure in the error object.
//   cscript //NoLogo session.js FOLDER   (the .js ending selects JScript)
var kUserSignatureKey = 129, kUserCipherKey = 134, kBankCipherKey = 150, kModulus = 8;
var kDigest = "0123456789ABCDEF0123456789ABCDEF01234567";
var fso = new ActiveXObject("Scripting.FileSystemObject");
var folder = WScript.Arguments.Item(0);
var failures = 0, report = "";

function check(good, what) {
  report += (good ? "ok   " : "FAIL ") + what + "\r\n";
  if (!good) failures++;
}
function readLine(name) { return fso.OpenTextFile(folder + "\\" + name).ReadLine(); }
function writeFile(name, text) {
  var stream = fso.CreateTextFile(folder + "\\" + name, true);
  stream.Write(text);
  stream.Close();
}

fso.CopyFile(folder + "\\life.rdh", folder + "\\session.rdh", true);
var medium = new ActiveXObject("Velmont.ZIMSecurityRDH");
medium.Authenticate(folder + "\\session.rdh", readLine("passphrase.txt"));
check(medium.Parameter("BankCode") == "12030000", "Parameter reads the bank code");
check(medium.KeyAttribute(kUserCipherKey, 1) == "16", "the user cipher key is active");

var modulus = medium.KeyAttribute(kUserCipherKey, kModulus);
medium.ImportPublicKey(kBankCipherKey, 1, 1, modulus);
medium.ActivateKey(kBankCipherKey);
var sessionKey = "00112233445566778899AABBCCDDEEFF";
var cryptogram = medium.EncryptSessionKey(kBankCipherKey, sessionKey);
check(cryptogram.length == 192, "EncryptSessionKey gives 96 bytes");
check(medium.DecryptSessionKey(kUserCipherKey, cryptogram) == sessionKey,
      "DecryptSessionKey gives the session key back");
check(medium.SignMessageDigest(kUserSignatureKey, kDigest) == readLine("signature.txt"),
      "the signature is the one lifecycle.vbs made");

try {
  medium.SignMessageDigest(kUserSignatureKey, "0123");
  check(false, "a short digest is refused");
} catch (e) {
  check((e.number >>> 0) == 0x80070057, "a short digest fails with E_INVALIDARG");
  check(e.description == "SignMessageDigest: The length of the HexMessageDigest is wrong!",
        "with its English text");
}

writeFile("session.log", report);
if (failures == 0) writeFile("session.passed", "");
WScript.Quit(failures);
