// The pictures on any stored value and any typed text: format() always gives the field's
// width, a refused text leaves the variable as it was, and a value that was taken shows as
// a text that reads back to the same value.
#include "runtime/ui/picture.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"

namespace {

struct Variable {
  std::array<uint8_t, 48> bytes{};
  rt::VarRef ref;
};

// A picture and a variable of a type it may be bound to, both chosen by the input.
rt::Picture choosePicture(fuzz::Input& in, Variable& var) {
  var.ref.ptr = var.bytes.data();
  const auto numberVariable = [&] {
    switch (in.below(5)) {
      case 0: var.ref.type = rt::VarType::Long, var.ref.size = 4; break;
      case 1: var.ref.type = rt::VarType::Short, var.ref.size = 2; break;
      case 2: var.ref.type = rt::VarType::Byte, var.ref.size = 1; break;
      case 3: var.ref.type = rt::VarType::Real, var.ref.size = 8; break;
      default: {
        const int digits = 1 + in.below(18);
        var.ref.type = rt::VarType::Decimal;
        var.ref.digits = static_cast<uint8_t>(digits);
        var.ref.decimals = static_cast<uint8_t>(in.below(digits + 1));
        var.ref.size = static_cast<uint16_t>(digits / 2 + 1);
      }
    }
  };
  switch (in.below(6)) {
    case 0:
    case 1: {
      const int width = 1 + in.below(40);
      var.ref.type = rt::VarType::String;
      var.ref.size = static_cast<uint16_t>(1 + in.below(40));
      return in.byte() & 1 ? rt::Picture::bytes(width) : rt::Picture::text(width);
    }
    case 2: var.ref.type = rt::VarType::Long, var.ref.size = 4; return rt::Picture::date();
    case 3: {
      numberVariable();
      const int width = 1 + in.below(24);
      // The screens bind a number picture only to a variable that keeps its decimals (a
      // DECIMAL of as many places, or a REAL); a whole-number variable rounds what is typed.
      const int places = var.ref.type == rt::VarType::Real      ? 4
                         : var.ref.type == rt::VarType::Decimal ? var.ref.decimals
                                                                : 0;
      const int decimals = in.below(places + 1);
      const uint8_t flags = in.byte();
      rt::Picture p = rt::Picture::number(width, decimals, flags & 1, flags & 2);
      return flags & 4 ? p.withoutSign() : p;
    }
    case 4: var.ref.type = rt::VarType::Long, var.ref.size = 4; return rt::Picture::phone();
    default: numberVariable(); return rt::Picture::digits(1 + in.below(12));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  Variable var;
  const rt::Picture picture = choosePicture(in, var);
  // Whatever the variable holds (a damaged record, a Real that is no number) shows.
  for (size_t i = 0; i < var.ref.size; ++i) var.bytes[i] = in.byte();
  const std::string shown = picture.format(var.ref);
  FUZZ_CHECK(shown.size() == static_cast<size_t>(picture.width()));

  const std::string_view typed = in.rest();
  for (char c : typed) (void)picture.accepts(c);
  const auto before = var.bytes;
  if (!picture.deformat(typed, var.ref)) {
    FUZZ_CHECK(var.bytes == before);
    return 0;
  }
  const std::string taken = picture.format(var.ref);
  FUZZ_CHECK(taken.size() == static_cast<size_t>(picture.width()));
  FUZZ_CHECK(picture.deformat(taken, var.ref));
  FUZZ_CHECK(picture.format(var.ref) == taken);
  return 0;
}
