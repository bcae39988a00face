' Signs a message digest with the user's signature key of a key file; the
' passphrase is the first line of a file, never an argument:
'   cscript //NoLogo sign.vbs KEYFILE PASSPHRASE-FILE DIGEST
Set arguments = WScript.Arguments
Set files = CreateObject("Scripting.FileSystemObject")
passphrase = files.OpenTextFile(arguments(1)).ReadLine
Set medium = CreateObject("Velmont.ZIMSecurityRDH")
medium.Authenticate arguments(0), passphrase
WScript.Echo medium.SignMessageDigest(129, arguments(2))  ' 129: user signature key
