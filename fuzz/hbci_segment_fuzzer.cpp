// The HBCI segment reader on fuzzer bytes: the syntax scan, and for bytes
// that pass it the parse and every element up to (8, 8) as text and number.
// The scan and the parse must agree: a parse of bytes the scan refused is a
// finding, and so is an element longer than the bytes it came from.
#include <cstdlib>

#include "keyfile/hbci_segment.h"
#include "support/errors.h"

using namespace vmzim;
using namespace vmzim::platform;
using namespace vmzim::support;
using namespace vmzim::keyfile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t end = ScanHbciSegment(data, size);
  if (end > size) std::abort();
  try {
    const HbciSegment segment(data, size);
    if (end != size) std::abort();  // the parser took what the scan refused
    for (std::size_t d = 0; d <= 8; ++d) {
      for (std::size_t g = 0; g <= 8; ++g) {
        if (segment.Text(d, g).Length() > size) std::abort();
        try {
          (void)segment.Integer(d, g);
        } catch (const vmCOM::Exception&) {
        }
      }
    }
  } catch (const vmCOM::Exception&) {
  }
  return 0;
}
