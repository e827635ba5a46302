/*
 * Encodes and decodes the event-channel datagrams, with every long written and read most
 * significant byte first. Client frames are a fixed header followed by a payload whose length is
 * given in one byte. System frames hold sequence, type and subtype, a counted field in one of
 * three forms, trailing longs, and text for type 2 frames. PutLong and Reader mirror each other,
 * so each Encode function and its Parse counterpart round-trip. The exceptions are that a
 * LongValue's number, the reserved longs and any label bytes beyond 254 are not kept. Reader
 * rejects any read past the end, so a short datagram yields nullopt rather than a read out of
 * bounds.
 */
#include "event_frame.h"

namespace linnet::pbxsim {

namespace {

// Values for the fields a client does not use; fixed so tests can compare bytes.
constexpr uint32_t kReservedField4 = 0x00010000;  // protocol revision 1.0
// This is written as the counted field whenever a frame uses CountedForm::LongValue;
// ParseSystemFrame reads such a long and discards it.
constexpr uint32_t kCountedLongValue = 0x0000C66A;
constexpr uint32_t kReservedField6 = 0;
constexpr uint32_t kReservedField7 = 1;
constexpr uint32_t kReservedField8 = 0;
constexpr uint32_t kReservedField9 = 0;

void PutLong(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 24));
  out.push_back(static_cast<uint8_t>(value >> 16));
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// A bounds-checked cursor over a datagram.
class Reader {
 public:
  Reader(const uint8_t* data, size_t length) : data_(data), left_(length) {}
  // Each read either succeeds whole and advances the cursor, or fails without moving it, so a
  // failed read leaves Left() unchanged.
  bool Long(uint32_t* value) {
    if (left_ < 4) return false;
    *value = (uint32_t{data_[0]} << 24) | (uint32_t{data_[1]} << 16) | (uint32_t{data_[2]} << 8) |
             uint32_t{data_[3]};
    Skip(4);
    return true;
  }
  bool Byte(uint8_t* value) {
    if (left_ < 1) return false;
    *value = data_[0];
    Skip(1);
    return true;
  }
  bool Bytes(size_t n, std::string* out) {
    if (left_ < n) return false;
    out->assign(reinterpret_cast<const char*>(data_), n);
    Skip(n);
    return true;
  }
  size_t Left() const { return left_; }

 private:
  void Skip(size_t n) {
    data_ += n;
    left_ -= n;
  }
  const uint8_t* data_;
  size_t left_;
};

}  // namespace

std::optional<ClientFrame> ParseClientFrame(const uint8_t* data, size_t length) {
  // The 14 bytes are the fixed header of three longs and two bytes, so the five header reads below
  // cannot fail and are not checked. Only the payload can run short: with length 16 and count 5,
  // three bytes are missing. The zero, second and single values are read but not compared with
  // anything.
  if (length < 14) return std::nullopt;
  Reader reader(data, length);
  uint32_t zero = 0;
  uint32_t second = 0;
  uint8_t single = 0;
  uint8_t count = 0;
  ClientFrame frame;
  reader.Long(&zero);
  reader.Long(&frame.type);
  reader.Long(&second);
  reader.Byte(&single);
  reader.Byte(&count);
  if (!reader.Bytes(count, &frame.payload)) return std::nullopt;
  return frame;
}

std::vector<uint8_t> EncodeClientFrame(uint32_t type, std::string_view payload) {
  std::vector<uint8_t> out;
  PutLong(out, 0);
  PutLong(out, type);
  PutLong(out, 0);
  out.push_back(0);
  out.push_back(static_cast<uint8_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<uint8_t> EncodeSystemFrame(const SystemFrame& frame) {
  std::vector<uint8_t> out;
  out.reserve(40 + frame.label.size() + frame.text.size());
  PutLong(out, frame.sequence);
  PutLong(out, frame.type);
  PutLong(out, frame.subtype);
  PutLong(out, kReservedField4);
  switch (frame.form) {
    case CountedForm::LongValue:
      out.push_back(255);
      PutLong(out, kCountedLongValue);
      break;
    // A Label with an empty string writes count 0, which ParseSystemFrame reads back as Empty.
    case CountedForm::Label: {
      // 255 would announce a long, so a label is at most 254 bytes.
      const size_t n = frame.label.size() < 254 ? frame.label.size() : 254;
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), frame.label.begin(), frame.label.begin() + static_cast<long>(n));
      break;
    }
    case CountedForm::Empty:
      out.push_back(0);
      break;
  }
  PutLong(out, kReservedField6);
  PutLong(out, kReservedField7);
  if (frame.type == kFrameText) {
    PutLong(out, kReservedField8);
    PutLong(out, kReservedField9);
    out.insert(out.end(), frame.text.begin(), frame.text.end());
  }
  return out;
}

std::optional<SystemFrame> ParseSystemFrame(const uint8_t* data, size_t length) {
  Reader reader(data, length);
  SystemFrame frame;
  uint32_t unused = 0;
  uint8_t count = 0;
  if (!reader.Long(&frame.sequence) || !reader.Long(&frame.type) || !reader.Long(&frame.subtype) ||
      !reader.Long(&unused) || !reader.Byte(&count)) {
    return std::nullopt;
  }
  // The count byte selects the form: 255 means a long follows, 0 means Empty, and any other value
  // is a label of that many bytes.
  if (count == 255) {
    frame.form = CountedForm::LongValue;
    if (!reader.Long(&unused)) return std::nullopt;
  } else {
    frame.form = count == 0 ? CountedForm::Empty : CountedForm::Label;
    if (!reader.Bytes(count, &frame.label)) return std::nullopt;
  }
  if (!reader.Long(&unused) || !reader.Long(&unused)) return std::nullopt;
  if (frame.type == kFrameText) {
    if (!reader.Long(&unused) || !reader.Long(&unused)) return std::nullopt;
    // Every byte left after the two extra longs becomes the text; for other types, trailing bytes
    // are ignored.
    reader.Bytes(reader.Left(), &frame.text);
  }
  return frame;
}

}  // namespace linnet::pbxsim
