/*
 * Turns the text of one call's CALL lines into fields, and the fields into at most three list
 * views. ParseKey reads the id pair and the optional flag first, so the manager can find or create
 * the record. Parse then reads the remaining fields in their fixed order, or only marks the record
 * deleted. ComputeViews derives an Out view from the A state unless the key's flag is set. It
 * derives In and In/Out views when the flag is set or the call was parked, writing into a view set
 * the manager reuses. Render hands each view to the manager's ShowRow, and the destructor removes
 * the row the manager attached.
 */
#include "calls/call_record.h"

#include <algorithm>
#include <string_view>

#include "calls/call_record_mgr.h"
#include "calls/call_time_text.h"
#include "calls/state_name_table.h"

namespace linnet {

namespace {

// The connected state: Parse sets everConnected when stateB reaches it, and both ends at this code
// turn the status into Music or Held.
constexpr uint32_t kStateConn = 2;
// An A state that sets `parked` for good and gives the In side its Park status.
constexpr uint32_t kStatePark = 11;
// Image indexes that replace the state-derived image: 12 for held or music on hold, 11 for park.
constexpr int kImageHeld = 12;
constexpr int kImagePark = 11;

// What stands before each field of a CALL line as the system writes it. The
// reader passes over these by their length alone and never compares them: a
// system may write other labels of the same lengths.
constexpr std::string_view kCallPrefix = "CALL: ";
constexpr std::string_view kKeyDot = ".";
constexpr std::string_view kKeyEnd = " ";
constexpr std::string_view kDeleted = "Deleted";
constexpr std::string_view kStateBLabel = "state=";
constexpr std::string_view kHoldLabel = " hld=";
constexpr std::string_view kMediaLabel = " media=";  // extra number '.' music flag
constexpr std::string_view kNumberDot = ".";
constexpr std::string_view kFromLabel = " from=\"";   // A end name
constexpr std::string_view kAKindOpen = "\" (";       // A end kind '.' reference
constexpr std::string_view kDestLabel = ") dest=\"";  // B end name
constexpr std::string_view kTargetOpen = "\" [";      // B end target
constexpr std::string_view kBKindOpen = "] (";        // B end kind '.' reference
constexpr std::string_view kCalledLabel = ") calledNum=";
constexpr std::string_view kNameOpen = " (";  // the name after a number
constexpr std::string_view kCallingLabel = ") callingNum=";
constexpr std::string_view kIncomingLabel = ") incoming=";
constexpr std::string_view kTimeLabel = " Time=";
constexpr std::string_view kStateALabel = " stateA=";

// Hold codes 0 and 3 never show Held, Music or Park.
bool HoldOverridesApply(uint32_t holdCode) { return holdCode != 0 && holdCode != 3; }

void Append(std::string& out, const CallText& text) { out.append(text.CStr(), text.Size()); }

}  // namespace

CallRecord::CallRecord(const CallKey& callKey, double now) : key(callKey), startTime(now) {}

CallRecord::~CallRecord() {
  // The row is set only in AttachRow, together with the list it belongs to, so the list is known
  // here whenever there is a row.
  if (row != nullptr) rowList_->DestroyRow(row);
}

void CallRecord::AttachRow(RowList& list, Row newRow) {
  rowList_ = &list;
  row = newRow;
}

// With "CALL: 12.34.1 state=…" this reads 12 and 34, sees the dot and sets idFlag from 1. Without
// a third part, idFlag keeps the value a fresh CallKey has. The last skip passes the single space
// before the fields.
CallKey CallRecord::ParseKey(CallLineReader& reader) {
  CallKey key;
  reader.Skip(kCallPrefix.size());
  key.idFirst = reader.ReadNumber();
  reader.Skip(kKeyDot.size());
  key.idSecond = reader.ReadNumber();
  if (!reader.AtEnd() && reader.Peek() == '.') {
    reader.Skip(kKeyDot.size());
    key.idFlag = reader.ReadNumber() != 0;
  }
  reader.Skip(kKeyEnd.size());
  return key;
}

// The fields come in this fixed order.
void CallRecord::Parse(CallLineReader& reader) {
  // A Deleted line carries no fields, so the record keeps the values of its earlier lines. The
  // final rendering and the missed-call decision then use those values.
  if (reader.LooksAt(kDeleted.data(), kDeleted.size())) {
    deleted = true;
    return;
  }
  reader.Skip(kStateBLabel.size());
  stateB = reader.ReadNumber();
  // Sticky: once the B end has been connected, later states never clear it, so the manager will
  // not count the call as missed when it is deleted.
  if (stateB == kStateConn) everConnected = true;
  reader.Skip(kHoldLabel.size());
  holdCode = reader.ReadNumber();
  reader.Skip(kMediaLabel.size());
  extraNumber = reader.ReadNumber();
  reader.Skip(kNumberDot.size());
  musicOn = reader.ReadNumber();
  reader.Skip(kFromLabel.size());
  reader.ReadText('"', aName);
  reader.Skip(kAKindOpen.size());
  aKind = static_cast<int32_t>(reader.ReadNumber());
  reader.Skip(kNumberDot.size());
  aRef = reader.ReadNumber();
  reader.Skip(kDestLabel.size());
  reader.ReadText('"', bName);
  reader.Skip(kTargetOpen.size());
  reader.ReadText(']', bTarget);
  reader.Skip(kBKindOpen.size());
  bKind = static_cast<int32_t>(reader.ReadNumber());
  reader.Skip(kNumberDot.size());
  bRef = reader.ReadNumber();
  reader.Skip(kCalledLabel.size());
  reader.ReadText(' ', calledNumber);
  reader.Skip(kNameOpen.size());
  reader.ReadText(')', calledName);
  reader.Skip(kCallingLabel.size());
  reader.ReadText(' ', callingNumber);
  reader.Skip(kNameOpen.size());
  reader.ReadText(')', callingName);
  reader.Skip(kIncomingLabel.size());
  inFlag = static_cast<uint8_t>(reader.ReadNumber() & 0xFF);
  // Time and the A end's state are optional; a line without them keeps the
  // values of earlier lines. Time is the one label that is compared.
  if (reader.LooksAt(kTimeLabel.data(), kTimeLabel.size())) {
    reader.Skip(kTimeLabel.size());
    elapsedMs = reader.ReadNumber();
  }
  // Anything left other than a carriage return is read as the A state. Its label is skipped by
  // length and never checked.
  if (!reader.AtEnd() && reader.Peek() != '\r') {
    reader.Skip(kStateALabel.size());
    stateA = reader.ReadNumber();
  }
}

// Families 0 to 2 count kind 1 as RAS and family 3 counts kind 11; any other family gives false.
bool CallRecord::IsRas(CallEnd end, int family) const {
  int32_t kind = end == CallEnd::A ? aKind : bKind;
  if (family >= 0 && family <= 2) return kind == 1;
  if (family == 3) return kind == 11;
  return false;
}

// Family 3 counts every kind up to 1 as local, negative kinds included, where families 0 to 2
// accept only kind 0.
bool CallRecord::IsLocal(CallEnd end, int family) const {
  int32_t kind = end == CallEnd::A ? aKind : bKind;
  if (family >= 0 && family <= 2) return kind == 0;
  if (family == 3) return kind <= 1;
  return false;
}

std::string CallRecord::StateName(const StateNameTable& names, uint32_t code) {
  return names.StateName(code);
}

std::string CallRecord::LengthText(uint32_t milliseconds) {
  return linnet::LengthText(milliseconds);
}

std::string CallRecord::TimeText() const { return linnet::TimeText(startTime); }

std::string CallRecord::DateTimeText() const { return linnet::DateTimeText(startTime); }

// The views live in the manager's scratch_ set, so the manager's pointer to the last written view
// is only good until the next rendering.
void CallRecord::Render(CallRecordMgr& presenter) {
  CallViewSet& views = presenter.scratch_;
  ComputeViews(presenter.SystemFamily(), presenter.ShowRasCalls(), presenter.StateNames(), views);
  for (int i = 0; i < views.count; ++i) presenter.ShowRow(*this, views.views[i]);
}

void CallRecord::ComputeViews(int family, bool showRasCalls, const StateNameTable& names,
                              CallViewSet& out) {
  // Rendering counts as hearing of the call; this is what keeps EndFullList from sweeping a record
  // that BeginFullList marked.
  stale = false;
  out.count = 0;

  if (!key.idFlag) {
    // The Out view is filled in place even when the RAS or park test below leaves count at 0; a
    // later view, if any, then overwrites this slot.
    CallView& view = out.views[out.count];
    names.AssignStateName(stateA, view.status);
    view.image = static_cast<int>(stateA);
    // Held or Music replaces the state text only while both ends are connected.
    if (HoldOverridesApply(holdCode) && stateA == kStateConn && stateB == kStateConn) {
      view.status = musicOn != 0 ? names.Music() : names.Held();
      view.image = kImageHeld;
    }
    // Once set, parked stays: every later line of this call also takes the In branch below, and
    // the Out view is dropped unless RAS calls are shown.
    if (stateA == kStatePark) parked = true;
    if (showRasCalls || (!IsRas(CallEnd::A, family) && !parked)) {
      std::string& other = view.otherParty;
      if (!calledName.Empty()) {
        other.assign(calledName.CStr(), calledName.Size());
      } else {
        // Brackets are added only when name and target disagree over their common length. Name
        // "Sales" with target "201" gives "Sales [201]", while name "Reception" with target "Rec"
        // stays "Reception".
        size_t shorter = std::min(bName.Size(), bTarget.Size());
        bool differ = bName.View().substr(0, shorter) != bTarget.View().substr(0, shorter);
        other.assign(bName.CStr(), bName.Size());
        if (!bTarget.Empty() && differ) {
          other.append(" [");
          Append(other, bTarget);
          other.append("]");
        }
      }
      view.extension.assign(aName.CStr(), aName.Size());
      // A local A end gets its calling number appended, as in "Desk [201]".
      if (IsLocal(CallEnd::A, family)) {
        view.extension.append(" [");
        Append(view.extension, callingNumber);
        view.extension.append("]");
      }
      view.number.assign(calledNumber.CStr(), calledNumber.Size());
      view.direction = names.Out();
      ++out.count;
    }
  }

  // Flagged keys, and parked calls of either kind, get the In and In/Out views.
  if (key.idFlag || parked) {
    std::string& status = out.status;
    names.AssignStateName(stateB, status);
    int image = static_cast<int>(stateB);
    if (HoldOverridesApply(holdCode)) {
      if (stateA == kStateConn && stateB == kStateConn) {
        status = musicOn != 0 ? names.Music() : names.Held();
        image = kImageHeld;
      }
      // Park applies on this side only; the Out view shows at most Held or Music.
      if (stateA == kStatePark) {
        status = names.Park();
        image = kImagePark;
      }
    }

    // Only a B name that already begins with the target suppresses the brackets.
    std::string& label = out.inLabel;
    // Unlike the Out side, this tests the name's prefix. Name "Rec" with target "Reception" gives
    // "Reception [Rec]", though the Out view shows plain "Rec". An empty target leaves just the
    // name.
    if (!bTarget.Empty() && !bName.View().starts_with(bTarget.View())) {
      label.assign(bTarget.CStr(), bTarget.Size());
      label.append(" [");
      Append(label, bName);
      label.append("]");
    } else {
      label.assign(bName.CStr(), bName.Size());
    }

    // A non-empty label with no B reference can alone make the In view show. Otherwise the In view
    // rests on inFlag, or on a B kind of at least 1 for families 0 to 2 and at least 2 for family
    // 3.
    bool labelWithoutRef = !label.empty() && bRef == 0;
    bool showIn = (inFlag != 0 && !label.empty()) ||
                  (family >= 0 && family <= 2 && (bKind >= 1 || labelWithoutRef)) ||
                  (family == 3 && (bKind >= 2 || labelWithoutRef));
    if (showIn) {
      // Each branch adds at most one view, so the three slots always suffice.
      CallView& view = out.views[out.count++];
      view.extension = label;
      view.number.assign(callingNumber.CStr(), callingNumber.Size());
      const CallText& other = callingName.Empty() ? aName : callingName;
      view.otherParty.assign(other.CStr(), other.Size());
      view.direction = names.In();
      view.status = status;
      view.image = image;
    }

    // The In/Out view needs both references and a local B end; it shares the status and image
    // worked out for the In view.
    if (aRef != 0 && bRef != 0 && IsLocal(CallEnd::B, family)) {
      CallView& view = out.views[out.count++];
      view.extension.assign(bName.CStr(), bName.Size());
      view.extension.append(" \xBB ");
      Append(view.extension, aName);
      const CallText& number = calledName.Empty() ? calledNumber : calledName;
      view.number.assign(number.CStr(), number.Size());
      const CallText& other = callingName.Empty() ? callingNumber : callingName;
      view.otherParty.assign(other.CStr(), other.Size());
      view.direction = names.InOut();
      view.status = status;
      view.image = image;
    }
  }
}

}  // namespace linnet
