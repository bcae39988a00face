#include "support/messages.h"

namespace {

struct MessageEntry {
  int id;
  const char* text;  // Windows-1252
};

// Ids 7 and 8 are not used by any operation.
constexpr MessageEntry kMessages[] = {
  {1, "Das Sicherheitsmedium wurde noch nicht authentifiziert."},
  {2, "Velmont VMZIM ZIMSecurityRDH Class"},
  {3, "\xD6" "ffentlicher Chiffrierschl\xFC" "ssel der Bank liegt nicht vor."},
  {4, "Auf dem Sicherheitsmedium liegt kein aktiver Chiffrierschl\xFC" "ssel des Benutzers vor."},
  {5, "Auf dem Sicherheitsmedium liegt kein aktiver Signierschl\xFC" "ssel des Benutzers vor."},
  {6, "\xD6" "ffentlicher Signaturschl\xFC" "ssel der Bank liegt nicht vor."},
  {9, "Die angegebene Datei ist keine unterst\xFC" "tzte Sicherheitsdatei. Stellen Sie sicher, dass Sie die richtige Datei gew\xE4" "hlt haben. Bitte beachten Sie, dass nicht alle HBCI Sicherheitsdateien anderer Hersteller unterst\xFC" "tzt werden."},
  {10, "Ein Zugriff auf die Sicherheitsdatei ist mit der eingegebenen Passphrase nicht m\xF6" "glich. Stellen Sie sicher, dass Sie die Passphrase korrekt eingegeben haben. Achten Sie insbesondere auf die korrekte Gro\xDF" "-/Kleinschreibung und die Feststelltaste auf Ihrer Tastatur."},
  {11, "Die gew\xE4" "hlte Sicherheitsdatei ist keine Velmont RDH Datei und kann deshalb nicht ver\xE4" "ndert werden."},
  {12, "Die Sicherheitsdatei ist kaputt!"},
  {13, "Der f\xFC" "r die Sicherheitsdatei erforderliche Benutzername fehlt."},
  {14, "Die Sicherheitsdatei wurde nicht gefunden. Vergewissern Sie sich, ob Sie die korrekte Schl\xFC" "sseldiskette eingelegt haben. Falls Ihre Sicherheitsdatei verschoben wurde, k\xF6" "nnen Sie im Tessavor Administrator unter [Details...] die Pfadangabe \xE4" "ndern."},
};

}  // namespace

const char* MessageText(int id) noexcept {
  for (const MessageEntry& entry : kMessages) {
    if (entry.id == id) return entry.text;
  }
  return nullptr;
}
