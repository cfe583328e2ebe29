#include "BIFF_Drawing.h"

#include <algorithm>

#include "BIFF_LittleEndian.h"
#include "BIFF_Records.h"
#include "BIFF_Stream.h"
#include "UUnicode.h"

namespace {

using LittleEndian::GetU16;
using LittleEndian::GetU32;
using LittleEndian::PutU32;

constexpr uint16_t kFDG = 0xF008;
constexpr uint16_t kFDGG = 0xF006;
constexpr uint16_t kFBSE = 0xF007;
constexpr uint16_t kFOPT = 0xF00B;
constexpr uint16_t kClientAnchor = 0xF010;
constexpr uint16_t kFirstBlip = 0xF018;
constexpr uint16_t kLastBlip = 0xF117;
// The shape property that names a picture of the store (1-based), with its
// "is a blip id" bit.
constexpr uint16_t kPropPib = 0x4104;
// The OBJ record type of a cell note.
constexpr uint16_t kObjNote = 0x0019;

// Characters of a text that a BIFF8 record keeps as 8-bit (high bytes 0) or UTF-16.
void AppendChars(std::u16string& out, const uint8_t* p, std::size_t count, bool wide) {
  for (std::size_t i = 0; i < count; ++i)
    out.push_back(wide ? static_cast<char16_t>(GetU16(p + 2 * i)) : static_cast<char16_t>(p[i]));
}

}  // namespace

// ---------------------------------------------------------------------------
// TSheetDrawing

void TSheetDrawing::Add(uint16_t id, const uint8_t* data, int length) {
  FRecords.Add(BIFFHeader(id, static_cast<uint16_t>(length)), data);
}

void TSheetDrawing::Write(TXLSStream& stream) const { FRecords.WriteAll(stream); }

std::vector<uint8_t> TSheetDrawing::DrawingData() const {
  std::vector<uint8_t> data;
  uint16_t last = 0;
  int depth = 0;
  for (int i = 0; i < FRecords.Count(); ++i) {
    const TBIFFRecord* r = FRecords.GetItems(i);
    if (!r) continue;
    if (r->Id == BIFFId::BOF) ++depth;
    const bool drawing = depth == 0 && (r->Id == BIFFId::MSODRAWING || (r->Id == BIFFId::CONTINUE && last == BIFFId::MSODRAWING));
    if (drawing) data.insert(data.end(), r->Data.begin(), r->Data.end());
    if (r->Id == BIFFId::EOF_ && depth > 0) --depth;
    if (r->Id != BIFFId::CONTINUE) last = r->Id;
  }
  return data;
}

uint32_t TSheetDrawing::DrawingId() const {
  uint32_t id = 0;
  const std::vector<uint8_t> data = DrawingData();
  WalkDrawingRecords(data, [&](uint16_t type, uint16_t instance, std::size_t) {
    if (type == kFDG && id == 0) id = instance;
  });
  return id;
}

uint32_t TSheetDrawing::ShapeCount() const {
  uint32_t count = 0;
  bool found = false;
  const std::vector<uint8_t> data = DrawingData();
  WalkDrawingRecords(data, [&](uint16_t type, uint16_t, std::size_t pos) {
    if (type == kFDG && !found && pos + 16 <= data.size()) {
      count = GetU32(data.data() + pos + 8);
      found = true;
    }
  });
  return count;
}

std::vector<TBiffPictureRef> TSheetDrawing::Pictures() const {
  std::vector<TBiffPictureRef> pictures;
  const std::vector<uint8_t> data = DrawingData();
  // A shape's properties come before its anchor; a picture is a shape whose
  // properties name a picture of the store.
  uint32_t pending = 0;
  WalkDrawingRecords(data, [&](uint16_t type, uint16_t instance, std::size_t pos) {
    const uint32_t length = GetU32(data.data() + pos + 4);
    if (type == kFOPT) {
      pending = 0;
      const std::size_t count = std::min<std::size_t>(instance, length / 6);
      for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* p = data.data() + pos + 8 + 6 * i;
        if (GetU16(p) == kPropPib) pending = GetU32(p + 2);
      }
    } else if (type == kClientAnchor && pending > 0) {
      TBiffPictureRef ref;
      ref.BlipIndex = pending;
      if (length >= 18)
        for (int k = 0; k < 8; ++k) ref.Anchor[k] = GetU16(data.data() + pos + 10 + 2 * k);
      pictures.push_back(ref);
      pending = 0;
    }
  });
  return pictures;
}

std::vector<TBiffNote> TSheetDrawing::Notes() const {
  // The text of each note's text box: a TXO after the note's OBJ, its
  // characters in the CONTINUE records after it (each starting with the byte
  // that says whether the characters are 8-bit or UTF-16), then its runs.
  struct TText {
    uint16_t ObjectId;
    std::u16string Text;
  };
  std::vector<TText> texts;
  std::vector<TBiffNote> notes;
  uint16_t objectId = 0;
  uint16_t objectType = 0;
  std::size_t wanted = 0;  // characters of the current TXO still to come
  bool inText = false;
  int depth = 0;
  for (int i = 0; i < FRecords.Count(); ++i) {
    const TBIFFRecord* r = FRecords.GetItems(i);
    if (!r) continue;
    if (r->Id == BIFFId::BOF) ++depth;
    if (r->Id == BIFFId::EOF_ && depth > 0) {
      --depth;
      continue;
    }
    if (depth > 0) continue;
    const uint8_t* d = r->Data.data();
    const std::size_t n = r->Data.size();
    switch (r->Id) {
      case BIFFId::OBJ:
        inText = false;
        if (n >= 8 && GetU16(d) == 0x0015) {
          objectType = GetU16(d + 4);
          objectId = GetU16(d + 6);
        }
        break;
      case BIFFId::TXO:
        inText = false;
        if (n >= 14 && objectType == kObjNote) {
          texts.push_back({objectId, {}});
          wanted = GetU16(d + 10);
          inText = wanted > 0;
        }
        break;
      case BIFFId::CONTINUE:
        if (inText && n >= 1) {
          const bool wide = (d[0] & 1) != 0;
          const std::size_t have = (n - 1) / (wide ? 2 : 1);
          const std::size_t take = std::min(have, wanted);
          AppendChars(texts.back().Text, d + 1, take, wide);
          wanted -= take;
          inText = wanted > 0;
        }
        break;
      case BIFFId::NOTE:
        inText = false;
        if (n >= 11) {
          TBiffNote note;
          note.Row = GetU16(d);
          note.Col = GetU16(d + 2);
          note.ObjectId = GetU16(d + 6);
          const std::size_t count = GetU16(d + 8);
          const bool wide = (d[10] & 1) != 0;
          std::u16string author;
          AppendChars(author, d + 11, std::min(count, (n - 11) / (wide ? 2 : 1)), wide);
          note.Author = UUnicode::Utf16ToUtf8(author);
          notes.push_back(std::move(note));
        }
        break;
      default:
        inText = false;
        break;
    }
  }
  for (TBiffNote& note : notes)
    for (const TText& text : texts)
      if (text.ObjectId == note.ObjectId) note.Text = UUnicode::Utf16ToUtf8(text.Text);
  return notes;
}

// ---------------------------------------------------------------------------
// TDrawingGroup

void TDrawingGroup::Clear() {
  FData.clear();
  FSizes.clear();
  FScanned = false;
}

void TDrawingGroup::Add(const uint8_t* data, int length) {
  FData.insert(FData.end(), data, data + length);
  FSizes.push_back(length);
  FScanned = false;
}

void TDrawingGroup::Scan() const {
  if (FScanned) return;
  FScanned = true;
  FDggPos = 0;
  FBlips.clear();
  WalkDrawingRecords(FData, [&](uint16_t type, uint16_t, std::size_t pos) {
    if (type == kFDGG && FDggPos == 0 && GetU32(FData.data() + pos + 4) >= 16) FDggPos = pos;
    if (type == kFBSE) FBlips.push_back(pos);
  });
}

void TDrawingGroup::Write(TXLSStream& stream) const {
  std::size_t at = 0;
  for (std::size_t i = 0; i < FSizes.size(); ++i) {
    stream.WriteHeader(i == 0 ? BIFFId::MSODRAWINGGROUP : BIFFId::CONTINUE, static_cast<uint16_t>(FSizes[i]));
    stream.WriteRaw(FData.data() + at, FSizes[i]);
    at += static_cast<std::size_t>(FSizes[i]);
  }
}

uint32_t TDrawingGroup::DrawingCount() const {
  Scan();
  return FDggPos ? GetU32(FData.data() + FDggPos + 20) : 0;
}

uint32_t TDrawingGroup::SavedShapeCount() const {
  Scan();
  return FDggPos ? GetU32(FData.data() + FDggPos + 16) : 0;
}

uint32_t TDrawingGroup::BlipRefCount(uint32_t index) const {
  Scan();
  if (index < 1 || index > FBlips.size()) return 0;
  const std::size_t pos = FBlips[index - 1];
  return GetU32(FData.data() + pos) >> 16 == kFBSE && GetU32(FData.data() + pos + 4) >= 28
             ? GetU32(FData.data() + pos + 32)
             : 0;
}

void TDrawingGroup::DrawingRemoved(const TSheetDrawing& drawing) {
  if (FData.empty() || drawing.Empty()) return;
  Scan();
  const bool hasDrawing = drawing.DrawingId() != 0;
  if (FDggPos && hasDrawing) {
    uint8_t* fdgg = FData.data() + FDggPos + 8;
    const uint32_t shapes = drawing.ShapeCount();
    const uint32_t saved = GetU32(fdgg + 8);
    PutU32(fdgg + 8, saved > shapes ? saved - shapes : 0);
    const uint32_t drawings = GetU32(fdgg + 12);
    if (drawings > 0) PutU32(fdgg + 12, drawings - 1);
  }
  for (const TBiffPictureRef& picture : drawing.Pictures()) {
    if (picture.BlipIndex < 1 || picture.BlipIndex > FBlips.size()) continue;
    const std::size_t pos = FBlips[picture.BlipIndex - 1];
    if (GetU32(FData.data() + pos + 4) < 28) continue;
    uint8_t* ref = FData.data() + pos + 32;
    const uint32_t count = GetU32(ref);
    if (count > 0) PutU32(ref, count - 1);
  }
}

bool TDrawingGroup::Blip(uint32_t index, uint16_t& type, std::vector<uint8_t>& bytes) const {
  Scan();
  if (index < 1 || index > FBlips.size()) return false;
  const std::size_t pos = FBlips[index - 1];
  const uint32_t length = GetU32(FData.data() + pos + 4);
  if (length < 36) return false;
  // The picture follows the FBSE's fixed part and its name, when it is kept in the group.
  const std::size_t blip = pos + 8 + 36 + FData[pos + 8 + 33];
  const std::size_t end = pos + 8 + length;
  if (blip + 8 > end) return false;
  const uint16_t instance = static_cast<uint16_t>(GetU16(FData.data() + blip) >> 4);
  type = GetU16(FData.data() + blip + 2);
  if (type < kFirstBlip || type > kLastBlip) return false;
  const uint32_t blipLength = GetU32(FData.data() + blip + 4);
  if (blipLength > end - blip - 8) return false;
  // Header of the picture data: one or two 16-byte ids, then for bitmaps a
  // tag byte and for metafiles a 34-byte header (both ids counted by the
  // instance's odd value).
  const bool twoIds = (instance & 1) != 0;
  const bool metafile = type >= 0xF01A && type <= 0xF01C;
  const std::size_t skip = 16 + (twoIds ? 16 : 0) + (metafile ? 34 : 1);
  if (skip > blipLength) return false;
  bytes.assign(FData.begin() + static_cast<std::ptrdiff_t>(blip + 8 + skip),
               FData.begin() + static_cast<std::ptrdiff_t>(blip + 8 + blipLength));
  return true;
}
