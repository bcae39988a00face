' A key life cycle through late binding, as a script host drives the
' component: a new native key file made from an empty INI file through
' SecurityMediaID, a passphrase, generated and activated user keys,
' a signature and its verification, a new passphrase, and authentication
' again. Failures are reported with Err.Number, Err.Description and
' Err.Source. Leaves life.rdh, passphrase.txt and signature.txt (the
' signature of the digest below) in FOLDER for the scripts run after it.
' DECIMAL is how the script host's locale writes 1.5 ("1,5" on a German
' system), which shows the system the script runs on.
'   cscript //NoLogo lifecycle.vbs FOLDER DECIMAL
Option Explicit
Const kUserSignatureKey = 129, kUserCipherKey = 134, kBankSignatureKey = 145
Const kModulus = 8, kStatus = 1
Const kDigest = "0123456789ABCDEF0123456789ABCDEF01234567"
Const kProgId = "Velmont.ZIMSecurityRDH.1"
Dim fso, folder, failures, report
Set fso = CreateObject("Scripting.FileSystemObject")
folder = WScript.Arguments(0)
failures = 0
report = ""

Sub Check(good, what)
  If good Then
    report = report & "ok   " & what & vbCrLf
  Else
    report = report & "FAIL " & what & vbCrLf
    failures = failures + 1
  End If
End Sub

Sub WriteFile(name, text)
  Dim stream
  Set stream = fso.CreateTextFile(folder & "\" & name, True)
  stream.Write text
  stream.Close
End Sub

Check CStr(1.5) = WScript.Arguments(1), "the script host's locale writes 1.5 as " & CStr(1.5)
WriteFile "seed.ini", "[RDH]" & vbCrLf
Dim medium, path, firstPassphrase, secondPassphrase
path = folder & "\life.rdh"
firstPassphrase = "Erste Passphrase"
secondPassphrase = "Zweite Passphrase"
Set medium = CreateObject("Velmont.ZIMSecurityRDH")
medium.Authenticate folder & "\seed.ini", ""
medium.Parameter("Status") = "0"
medium.Parameter("SecurityMediaID") = path
Check medium.Parameter("SecurityMediaID") = path, "SecurityMediaID names the new native file"
medium.ChangePassphrase firstPassphrase

medium.Parameter("BankCode") = "12030000"
Check medium.Parameter("BankCode") = "12030000", "Parameter property put and get"
Check medium.Parameter("SecurityProcedureCode") = "RDH", "a constant parameter"

Dim keyId
For Each keyId In Array(kUserSignatureKey, kUserCipherKey)
  medium.GeneratePrivateKey keyId
  medium.ActivateKey keyId
Next
Check medium.KeyAttribute(kUserSignatureKey, kStatus) = "16", "KeyAttribute reads the active status"
Dim modulus
modulus = medium.KeyAttribute(kUserSignatureKey, kModulus)
Check Len(modulus) = 192, "KeyAttribute reads the 192-digit modulus"

' Four arguments: the certificate type and certificate take their defaults.
medium.ImportPublicKey kBankSignatureKey, 1, 1, modulus
medium.ActivateKey kBankSignatureKey
Check medium.KeyAttribute(kBankSignatureKey, kModulus) = modulus, "ImportPublicKey with four arguments"

Dim signature
signature = medium.SignMessageDigest(kUserSignatureKey, kDigest)
Check Len(signature) = 192, "SignMessageDigest gives 96 bytes"
Check medium.VerifySignature(kBankSignatureKey, kDigest, signature), "VerifySignature accepts it"
Check Not medium.VerifySignature(kBankSignatureKey, Replace(kDigest, "0", "1"), signature), _
      "VerifySignature rejects another digest"

medium.ChangePassphrase secondPassphrase
Set medium = Nothing

Dim again
Set again = CreateObject(kProgId)
On Error Resume Next
again.Authenticate path, firstPassphrase
Check Err.Number = &H80004005, "the old passphrase fails with E_FAIL (" & Hex(Err.Number) & ")"
Check Left(Err.Description, 36) = "Ein Zugriff auf die Sicherheitsdatei", "Err.Description is message 10"
Check InStr(Err.Description, "nicht m" & Chr(246) & "glich") > 0, "with its umlaut"
Check Err.Source = kProgId, "Err.Source is the ProgID (" & Err.Source & ")"
Err.Clear
again.SignMessageDigest kUserSignatureKey, kDigest
Check Err.Number = &H8000FFFF, "an unauthenticated medium refuses to sign"
Check Err.Description = "Das Sicherheitsmedium wurde noch nicht authentifiziert.", "with message 1"
Err.Clear
again.Authenticate path, secondPassphrase
Check Err.Number = 0, "the new passphrase opens the file"
On Error GoTo 0
Check again.KeyAttribute(kUserSignatureKey, kModulus) = modulus, "the key survived the new passphrase"
Check again.Parameter("BankCode") = "12030000", "the bank code is in the file"
Check again.SignMessageDigest(kUserSignatureKey, kDigest) = signature, "the signature is the same"

WriteFile "passphrase.txt", secondPassphrase & vbCrLf
WriteFile "signature.txt", signature
WriteFile "lifecycle.log", report
If failures = 0 Then WriteFile "lifecycle.passed", ""
WScript.Quit failures
