/* rdh1_verify MODULUS DIGEST SIGNATURE (hex): exit 0 when SIGNATURE is an
 * RDH-1 signature of the 20-byte DIGEST under the RSA-768 key with MODULUS
 * and the exponent 65537, checked as a bank's side checks it with
 * Gwenhywfar: ISO 9796-1 padding of the digest (Gwenhywfar's own), then
 * RSA verification, which accepts s and n - s. */
#include <gwenhywfar/buffer.h>
#include <gwenhywfar/cryptkeyrsa.h>
#include <gwenhywfar/gwenhywfar.h>
#include <gwenhywfar/padd.h>
#include <gwenhywfar/paddalgo.h>
#include <stdio.h>
#include <string.h>

static int FromHex(const char* hex, unsigned char* out, size_t n) {
  if (strlen(hex) != 2 * n) return -1;
  for (size_t i = 0; i < n; ++i) {
    unsigned value;
    if (sscanf(hex + 2 * i, "%2x", &value) != 1) return -1;
    out[i] = (unsigned char)value;
  }
  return 0;
}

int main(int argc, char** argv) {
  unsigned char modulus[96], digest[20], signature[96];
  static const unsigned char exponent[] = {0x01, 0x00, 0x01};
  if (argc != 4 || FromHex(argv[1], modulus, 96) || FromHex(argv[2], digest, 20) ||
      FromHex(argv[3], signature, 96)) {
    fprintf(stderr, "usage: rdh1_verify MODULUS DIGEST SIGNATURE (hex)\n");
    return 2;
  }
  GWEN_Init();
  GWEN_CRYPT_KEY* key = GWEN_Crypt_KeyRsa_fromModExp(96, modulus, 96, exponent, 3);
  GWEN_BUFFER* padded = GWEN_Buffer_new(0, 96, 0, 1);
  GWEN_Buffer_AppendBytes(padded, (const char*)digest, 20);
  GWEN_CRYPT_PADDALGO* padding = GWEN_Crypt_PaddAlgo_new(GWEN_Crypt_PaddAlgoId_Iso9796_1A4);
  GWEN_Crypt_PaddAlgo_SetPaddSize(padding, 96);
  int rv = GWEN_Padd_ApplyPaddAlgo(padding, padded);
  if (rv == 0) {
    rv = GWEN_Crypt_Key_Verify(key, (const uint8_t*)GWEN_Buffer_GetStart(padded),
                               GWEN_Buffer_GetUsedBytes(padded), signature, 96);
  }
  GWEN_Crypt_PaddAlgo_free(padding);
  GWEN_Buffer_free(padded);
  GWEN_Crypt_Key_free(key);
  GWEN_Fini();
  if (rv != 0) fprintf(stderr, "rdh1_verify: the signature does not verify (%d)\n", rv);
  return rv == 0 ? 0 : 1;
}
