// The identification reply parser: the input is one reply text, handed over
// as an exact-size buffer without a terminating zero. The parsed record is
// classified by the model table and formatted into a caption.
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "link/system_family.h"
#include "link/who_is_id.h"

using namespace linnet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExactBytes text(data, size);
  WhoIsID id;
  ParseWhoIsLine(id, text.Text(), text.Size());
  fuzz::Require(id.end == 0, "a value ran past the last field");

  size_t total = 0;
  for (const auto* field : {&id.mac, &id.ipa, &id.type, &id.class_, &id.icon, &id.ver, &id.name}) {
    const std::string value = WhoIsID::Text(*field);
    fuzz::Require(value.size() <= kWhoIsFieldSize, "a field longer than 32 characters");
    total += value.size();
  }
  fuzz::Require(total <= size, "more text parsed than given");

  for (int current = 0; current <= 3; ++current) {
    const int family = ClassifySystemFamily(id.type, current);
    fuzz::Require(family == current || (family >= 1 && family <= 3), "an unknown family");
  }
  const std::string caption = SystemCaption("Linnet", id);
  fuzz::Require(caption.size() <= 6 + 2 + kWhoIsFieldSize + 1, "caption too long");
  return 0;
}
