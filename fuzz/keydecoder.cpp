// The key decoder on any byte stream from a terminal: the keys it decodes must not depend on
// where the reads split the bytes, which no terminal promises anything about.
#include "runtime/term/keydecoder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace {

struct Decoded {
  std::vector<int> keys;
  std::vector<rt::TerminalReport> reports;
  bool operator==(const Decoded&) const = default;
};

void drain(rt::KeyDecoder& decoder, Decoded& out) {
  while (decoder.ready()) {
    const int code = decoder.take();
    FUZZ_CHECK(code != 0);
    out.keys.push_back(code);
  }
  FUZZ_CHECK(decoder.take() == 0);
  rt::TerminalReport report{};
  while (decoder.takeReport(report)) out.reports.push_back(report);
}

// The bytes fed in pieces ending at each of `cuts`, then the quiet of the escape delay.
Decoded decode(std::string_view bytes, const std::vector<size_t>& cuts) {
  rt::KeyDecoder decoder;
  Decoded out;
  size_t from = 0;
  for (size_t cut : cuts) {
    decoder.feed(bytes.substr(from, cut - from));
    drain(decoder, out);
    from = cut;
  }
  decoder.feed(bytes.substr(from));
  drain(decoder, out);
  decoder.tick();
  drain(decoder, out);
  FUZZ_CHECK(!decoder.pending());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Decoded whole = decode(bytes, {});

  // Byte by byte, as a slow line delivers them.
  rt::KeyDecoder single;
  Decoded byByte;
  for (unsigned char c : bytes) {
    single.feed(static_cast<uint8_t>(c));
    drain(single, byByte);
  }
  single.tick();
  drain(single, byByte);
  FUZZ_CHECK(byByte == whole);

  // Split once at every point (the pieces of a short stream; a long one at a sample).
  const size_t step = size <= 512 ? 1 : size / 512;
  for (size_t cut = 1; cut < size; cut += step) FUZZ_CHECK(decode(bytes, {cut}) == whole);
  return 0;
}
