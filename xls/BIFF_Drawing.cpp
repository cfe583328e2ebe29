#include "BIFF_Drawing.h"

#include <algorithm>

#include <zlib.h>

#include "BIFF_LittleEndian.h"
#include "BIFF_Records.h"
#include "BIFF_Stream.h"
#include "UException.h"
#include "UUnicode.h"

namespace {

using LittleEndian::GetU16;
using LittleEndian::GetU32;
using LittleEndian::PutU16;
using LittleEndian::PutU32;

constexpr uint16_t kDggContainer = 0xF000;
constexpr uint16_t kBStoreContainer = 0xF001;
constexpr uint16_t kDgContainer = 0xF002;
constexpr uint16_t kSpgrContainer = 0xF003;
constexpr uint16_t kSpContainer = 0xF004;
constexpr uint16_t kFSPGR = 0xF009;
constexpr uint16_t kFSP = 0xF00A;
constexpr uint16_t kClientData = 0xF011;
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
constexpr uint16_t kObjPicture = 0x0008;
// The shape property that names a shape (a UTF-16 text kept after the
// properties, with its terminating zero).
constexpr uint16_t kPropName = 0x8380;
// Shape ids come in clusters of 1024; the n-th cluster of the drawing group
// (counted from 0) holds the ids from (n + 1) * 1024.
constexpr uint32_t kClusterSize = 1024;
// The largest shape id a drawing group may hand out.
constexpr uint32_t kMaxShapeId = 0x03FFD7FF;

void PutHeader(std::vector<uint8_t>& out, uint16_t verInst, uint16_t type, uint32_t length) {
  uint8_t h[8];
  PutU16(h, verInst);
  PutU16(h + 2, type);
  PutU32(h + 4, length);
  out.insert(out.end(), h, h + 8);
}

void PutLong(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  PutU32(b, v);
  out.insert(out.end(), b, b + 4);
}

void PutWord(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// The picture kinds the store holds, told by the image file's first bytes.
struct TImageKind {
  uint8_t BlipKind = 0;   // the picture store's kind of the image
  uint16_t BlipType = 0;  // the picture record's type
  uint16_t Instance = 0;  // the picture record's instance (one 16-byte id)
  std::size_t Skip = 0;   // bytes of the image file the record leaves out
  // A metafile's bounds (left, top, right, bottom) and size in EMUs.
  bool Metafile = false;
  int32_t Bounds[4] = {};
  uint32_t Size[2] = {};
};

int32_t GetS32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
int32_t GetS16(const uint8_t* p) { return static_cast<int16_t>(GetU16(p)); }

bool ImageKind(const std::vector<uint8_t>& image, TImageKind& kind) {
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const uint8_t* d = image.data();
  if (image.size() > 8 && std::equal(png, png + 8, image.begin())) {
    kind.BlipKind = 6, kind.BlipType = 0xF01E, kind.Instance = 0x6E0;
    return true;
  }
  if (image.size() > 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
    kind.BlipKind = 5, kind.BlipType = 0xF01D, kind.Instance = 0x46A;
    return true;
  }
  // A bitmap file: the store keeps the bitmap without its 14-byte file header.
  if (image.size() > 14 + 12 && d[0] == 'B' && d[1] == 'M') {
    kind.BlipKind = 7, kind.BlipType = 0xF01F, kind.Instance = 0x7A8, kind.Skip = 14;
    return true;
  }
  // An enhanced metafile: its header record gives the bounds and the frame
  // in hundredths of a millimetre (360 EMUs each).
  if (image.size() >= 88 && GetU32(d) == 1 && GetU32(d + 40) == 0x464D4520) {
    kind.BlipKind = 2, kind.BlipType = 0xF01A, kind.Instance = 0x3D4, kind.Metafile = true;
    for (int k = 0; k < 4; ++k) kind.Bounds[k] = GetS32(d + 8 + 4 * k);
    const int64_t cx = static_cast<int64_t>(GetS32(d + 32)) - GetS32(d + 24);
    const int64_t cy = static_cast<int64_t>(GetS32(d + 36)) - GetS32(d + 28);
    kind.Size[0] = static_cast<uint32_t>(std::max<int64_t>(0, cx) * 360);
    kind.Size[1] = static_cast<uint32_t>(std::max<int64_t>(0, cy) * 360);
    return true;
  }
  // A Windows metafile with its placeable header, which gives the bounds in
  // units of which the header says how many make an inch; the store keeps
  // the metafile without that header.
  if (image.size() > 22 + 18 && GetU32(d) == 0x9AC6CDD7 && GetU16(d + 14) != 0) {
    kind.BlipKind = 3, kind.BlipType = 0xF01B, kind.Instance = 0x216, kind.Skip = 22, kind.Metafile = true;
    for (int k = 0; k < 4; ++k) kind.Bounds[k] = GetS16(d + 6 + 2 * k);
    const int64_t inch = GetU16(d + 14);
    kind.Size[0] = static_cast<uint32_t>(std::max<int64_t>(0, kind.Bounds[2] - kind.Bounds[0]) * 914400 / inch);
    kind.Size[1] = static_cast<uint32_t>(std::max<int64_t>(0, kind.Bounds[3] - kind.Bounds[1]) * 914400 / inch);
    return true;
  }
  return false;
}

// A 16-byte id of the picture's bytes; two pictures with the same bytes get
// the same id, which is all readers expect of it.
void ImageId(const uint8_t* data, std::size_t size, uint8_t id[16]) {
  uint64_t a = 0xCBF29CE484222325ull, b = 0x84222325CBF29CE4ull;
  for (std::size_t i = 0; i < size; ++i) {
    a = (a ^ data[i]) * 0x100000001B3ull;
    b = (b ^ data[i]) * 0x00000100000001B3ull + 0x9E3779B97F4A7C15ull;
  }
  for (int i = 0; i < 8; ++i) {
    id[i] = static_cast<uint8_t>(a >> (8 * i));
    id[8 + i] = static_cast<uint8_t>(b >> (8 * i));
  }
}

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

// Calls visit(index, record, drawingData) for every record of the sheet's own
// level, not those inside an embedded chart's substream; drawingData marks an
// MSODRAWING and the CONTINUE records that carry it on.
namespace {
template <class TRecords, class F>
void ForEachSheetLevelRecord(const TRecords& records, F&& visit) {
  uint16_t last = 0;
  int depth = 0;
  for (int i = 0; i < records.Count(); ++i) {
    const TBIFFRecord* r = records.GetItems(i);
    if (!r) continue;
    if (r->Id == BIFFId::BOF) ++depth;
    if (depth == 0)
      visit(i, *r, r->Id == BIFFId::MSODRAWING || (r->Id == BIFFId::CONTINUE && last == BIFFId::MSODRAWING));
    if (r->Id == BIFFId::EOF_ && depth > 0) --depth;
    if (r->Id != BIFFId::CONTINUE) last = r->Id;
  }
}
} // namespace

std::vector<uint8_t> TSheetDrawing::DrawingData() const {
  std::vector<uint8_t> data;
  ForEachSheetLevelRecord(FRecords, [&](int, const TBIFFRecord& r, bool drawing) {
    if (drawing) data.insert(data.end(), r.Data.begin(), r.Data.end());
  });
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
  const uint8_t* from = FData.data() + blip + 8 + skip;
  const std::size_t stored = blipLength - skip;
  // A metafile's header says whether it is deflated (0) or kept as it is;
  // a deflated one is handed out inflated, to the size the header gives.
  if (metafile && FData[blip + 8 + skip - 2] == 0x00) {
    const uint32_t size = GetU32(FData.data() + blip + 8 + skip - 34);
    constexpr uint32_t kMaxMetafile = 64u << 20;
    if (size == 0 || size > kMaxMetafile) return false;
    bytes.resize(size);
    uLongf done = size;
    uLong used = static_cast<uLong>(stored);
    if (uncompress2(bytes.data(), &done, from, &used) != Z_OK || done != size) {
      bytes.clear();
      return false;
    }
    return true;
  }
  bytes.assign(from, from + stored);
  return true;
}

// ---------------------------------------------------------------------------
// Adding a picture

struct TDrawingGroup::TLayout {
  // FDGG
  uint32_t SpidMax = 0;
  uint32_t ShapesSaved = 0;
  uint32_t DrawingsSaved = 0;
  std::vector<std::pair<uint32_t, uint32_t>> Clusters;  // drawing id, ids used
  // The picture store's entries, headers included.
  std::vector<std::vector<uint8_t>> Blips;
  // The group container's records in their order (headers included); the
  // FDGG and the store are written from the fields above.
  std::vector<std::vector<uint8_t>> Children;
  int DggIndex = -1;
  int StoreIndex = -1;
  // Bytes after the group container, kept.
  std::vector<uint8_t> Tail;

  // The id of a drawing's next shape: the one after its last shape while its
  // cluster has room, else the first of a new cluster (a fresh drawing's
  // group shape takes the cluster's first id, its picture the next).
  uint32_t TakeShapeId(uint32_t drawingId, uint32_t nextShapeId, bool fresh);
  // The shape joins its cluster and the saved counts; a fresh drawing too.
  void CountShape(uint32_t shapeId, bool fresh);
  // Appends an entry to the picture store; its 1-based picture index.
  uint32_t AddBlip(std::vector<uint8_t> entry);
};

uint32_t TDrawingGroup::TLayout::TakeShapeId(uint32_t drawingId, uint32_t nextShapeId, bool fresh) {
  const std::size_t clusterOf = nextShapeId / kClusterSize;
  if (!fresh && clusterOf >= 1 && clusterOf <= Clusters.size() && Clusters[clusterOf - 1].first == drawingId)
    return nextShapeId;
  Clusters.emplace_back(drawingId, 0);
  const uint32_t base = static_cast<uint32_t>(Clusters.size() * kClusterSize);
  return fresh ? base + 1 : base;
}

void TDrawingGroup::TLayout::CountShape(uint32_t shapeId, bool fresh) {
  auto& cluster = Clusters[shapeId / kClusterSize - 1];
  cluster.second = std::max(cluster.second, shapeId % kClusterSize + 1);
  SpidMax = std::max(SpidMax, shapeId + 1);
  ShapesSaved += fresh ? 2 : 1;
  if (fresh) ++DrawingsSaved;
}

uint32_t TDrawingGroup::TLayout::AddBlip(std::vector<uint8_t> entry) {
  Blips.push_back(std::move(entry));
  uint32_t index = 0;
  for (const auto& b : Blips)
    if (GetU16(b.data() + 2) == kFBSE) ++index;
  return index;
}

TDrawingGroup::TLayout TDrawingGroup::Layout() const {
  TLayout layout;
  if (FData.empty()) {
    // A workbook without pictures: a group of its own with an empty store.
    layout.Children.emplace_back();
    layout.DggIndex = 0;
    return layout;
  }
  const auto damaged = [] {
    return Exception("The workbook's drawing group can not be read; no picture can be added to it");
  };
  const uint8_t* d = FData.data();
  if (FData.size() < 8 || GetU16(d + 2) != kDggContainer || (GetU16(d) & 0x0F) != 0x0F) throw damaged();
  const std::size_t end = 8 + static_cast<std::size_t>(GetU32(d + 4));
  if (end > FData.size()) throw damaged();
  layout.Tail.assign(FData.begin() + static_cast<std::ptrdiff_t>(end), FData.end());
  for (std::size_t pos = 8; pos < end;) {
    if (end - pos < 8 || GetU32(d + pos + 4) > end - pos - 8) throw damaged();
    const std::size_t next = pos + 8 + GetU32(d + pos + 4);
    const uint16_t type = GetU16(d + pos + 2);
    if (type == kFDGG && layout.DggIndex < 0) {
      const uint32_t length = GetU32(d + pos + 4);
      if (length < 16) throw damaged();
      const uint8_t* f = d + pos + 8;
      layout.SpidMax = GetU32(f);
      layout.ShapesSaved = GetU32(f + 8);
      layout.DrawingsSaved = GetU32(f + 12);
      for (std::size_t k = 16; k + 8 <= length; k += 8) layout.Clusters.emplace_back(GetU32(f + k), GetU32(f + k + 4));
      layout.DggIndex = static_cast<int>(layout.Children.size());
    } else if (type == kBStoreContainer && layout.StoreIndex < 0) {
      for (std::size_t at = pos + 8; at < next;) {
        if (next - at < 8 || GetU32(d + at + 4) > next - at - 8) throw damaged();
        const std::size_t after = at + 8 + GetU32(d + at + 4);
        layout.Blips.emplace_back(d + at, d + after);
        at = after;
      }
      layout.StoreIndex = static_cast<int>(layout.Children.size());
    }
    layout.Children.emplace_back(d + pos, d + next);
    pos = next;
  }
  if (layout.DggIndex < 0) throw damaged();
  return layout;
}

void TDrawingGroup::Rebuild(const TLayout& layout) {
  std::vector<uint8_t> fdgg;
  PutHeader(fdgg, 0, kFDGG, static_cast<uint32_t>(16 + 8 * layout.Clusters.size()));
  PutLong(fdgg, layout.SpidMax);
  PutLong(fdgg, static_cast<uint32_t>(layout.Clusters.size() + 1));
  PutLong(fdgg, layout.ShapesSaved);
  PutLong(fdgg, layout.DrawingsSaved);
  for (const auto& [drawing, used] : layout.Clusters) {
    PutLong(fdgg, drawing);
    PutLong(fdgg, used);
  }
  std::vector<uint8_t> store;
  if (!layout.Blips.empty()) {
    std::size_t size = 0;
    for (const auto& blip : layout.Blips) size += blip.size();
    PutHeader(store, static_cast<uint16_t>(layout.Blips.size() << 4 | 0x0F), kBStoreContainer, static_cast<uint32_t>(size));
    for (const auto& blip : layout.Blips) store.insert(store.end(), blip.begin(), blip.end());
  }
  std::vector<uint8_t> body;
  for (std::size_t i = 0; i < layout.Children.size(); ++i) {
    const int at = static_cast<int>(i);
    if (at == layout.DggIndex) {
      body.insert(body.end(), fdgg.begin(), fdgg.end());
      // The store follows the FDGG when the group had none.
      if (layout.StoreIndex < 0) body.insert(body.end(), store.begin(), store.end());
    } else if (at == layout.StoreIndex) {
      body.insert(body.end(), store.begin(), store.end());
    } else {
      body.insert(body.end(), layout.Children[i].begin(), layout.Children[i].end());
    }
  }
  std::vector<uint8_t> data;
  PutHeader(data, 0x0F, kDggContainer, static_cast<uint32_t>(body.size()));
  data.insert(data.end(), body.begin(), body.end());
  data.insert(data.end(), layout.Tail.begin(), layout.Tail.end());
  FData = std::move(data);
  // The group no longer has the sizes it was read with: full records.
  FSizes.clear();
  for (std::size_t at = 0; at < FData.size(); at += MAXRECSIZE_97)
    FSizes.push_back(static_cast<int>(std::min<std::size_t>(MAXRECSIZE_97, FData.size() - at)));
  FScanned = false;
}

uint32_t TDrawingGroup::MaxDrawingId() const {
  Scan();
  uint32_t result = 0;
  if (!FDggPos) return 0;
  const uint32_t length = GetU32(FData.data() + FDggPos + 4);
  for (std::size_t k = 16; k + 8 <= length; k += 8) result = std::max(result, GetU32(FData.data() + FDggPos + 8 + k));
  return result;
}

namespace {

// The image must be one the store can hold and the anchor must lie inside an
// XLS sheet.
void CheckPicture(const TBiffNewPicture& picture, TImageKind& kind) {
  if (!ImageKind(picture.Image, kind))
    throw Exception("The picture \"" + picture.Name + "\" is not a PNG, JPEG, BMP, EMF or WMF image and can not be stored in an XLS workbook");
  const uint16_t* a = picture.Anchor;
  if (a[0] > 255 || a[4] > 255 || a[1] > 1023 || a[5] > 1023 || a[3] > 255 || a[7] > 255 ||
      a[4] < a[0] || a[6] < a[2])
    throw Exception("The anchor of the picture \"" + picture.Name + "\" lies outside an XLS sheet");
}

// The picture store's entry of the image: its FBSE with the blip inside.
std::vector<uint8_t> StoreEntry(const TBiffNewPicture& picture, const TImageKind& kind) {
  const uint8_t* image = picture.Image.data() + kind.Skip;
  const std::size_t imageSize = picture.Image.size() - kind.Skip;
  uint8_t id[16];
  ImageId(image, imageSize, id);
  // Readers take a stored metafile for a zlib stream: it is kept deflated.
  std::vector<uint8_t> packed;
  if (kind.Metafile) {
    uLongf size = compressBound(static_cast<uLong>(imageSize));
    packed.resize(size);
    if (compress2(packed.data(), &size, image, static_cast<uLong>(imageSize), Z_DEFAULT_COMPRESSION) != Z_OK)
      throw Exception("The picture \"" + picture.Name + "\" could not be compressed");
    packed.resize(size);
  }
  std::vector<uint8_t> blip;
  PutHeader(blip, static_cast<uint16_t>(kind.Instance << 4), kind.BlipType,
            static_cast<uint32_t>(16 + (kind.Metafile ? 34 + packed.size() : 1 + imageSize)));
  blip.insert(blip.end(), id, id + 16);
  if (kind.Metafile) {
    PutLong(blip, static_cast<uint32_t>(imageSize));
    for (int32_t v : kind.Bounds) PutLong(blip, static_cast<uint32_t>(v));
    PutLong(blip, kind.Size[0]);
    PutLong(blip, kind.Size[1]);
    PutLong(blip, static_cast<uint32_t>(packed.size()));
    blip.push_back(0x00);  // deflated
    blip.push_back(0xFE);
    blip.insert(blip.end(), packed.begin(), packed.end());
  } else {
    blip.push_back(0xFF);
    blip.insert(blip.end(), image, image + imageSize);
  }
  std::vector<uint8_t> entry;
  PutHeader(entry, static_cast<uint16_t>(kind.BlipKind << 4 | 2), kFBSE, static_cast<uint32_t>(36 + blip.size()));
  entry.push_back(kind.BlipKind);
  entry.push_back(kind.BlipKind);
  entry.insert(entry.end(), id, id + 16);
  PutWord(entry, 0xFF);
  PutLong(entry, static_cast<uint32_t>(blip.size()));
  PutLong(entry, 1);  // one shape refers to it
  PutLong(entry, 0);
  for (int k = 0; k < 4; ++k) entry.push_back(0);
  entry.insert(entry.end(), blip.begin(), blip.end());
  return entry;
}

// The picture shape's container: its id, the picture and name, the anchor.
std::vector<uint8_t> PictureShape(const TBiffNewPicture& picture, uint32_t shapeId, uint32_t blipIndex) {
  std::vector<uint8_t> props;
  const std::u16string name = UUnicode::Utf8ToUtf16(picture.Name).substr(0, 255);
  PutWord(props, kPropPib);
  PutLong(props, blipIndex);
  if (!name.empty()) {
    PutWord(props, kPropName);
    PutLong(props, static_cast<uint32_t>(2 * (name.size() + 1)));
    for (char16_t c : name) PutWord(props, static_cast<uint16_t>(c));
    PutWord(props, 0);
  }
  std::vector<uint8_t> shape;
  PutHeader(shape, 0x0002 | 75 << 4, kFSP, 8);  // a picture frame
  PutLong(shape, shapeId);
  PutLong(shape, 0x0A00);  // has an anchor and a shape type
  PutHeader(shape, static_cast<uint16_t>((name.empty() ? 1 : 2) << 4 | 3), kFOPT, static_cast<uint32_t>(props.size()));
  shape.insert(shape.end(), props.begin(), props.end());
  PutHeader(shape, 0, kClientAnchor, 18);
  PutWord(shape, 0);  // moves and sizes with the cells
  for (int k = 0; k < 8; ++k) PutWord(shape, picture.Anchor[k]);
  PutHeader(shape, 0, kClientData, 0);
  std::vector<uint8_t> container;
  PutHeader(container, 0x0F, kSpContainer, static_cast<uint32_t>(shape.size()));
  container.insert(container.end(), shape.begin(), shape.end());
  return container;
}

// A sheet's first drawing around its first shape: the drawing, its shape
// count and last id, and the group shape all other shapes belong to.
std::vector<uint8_t> NewDrawing(uint32_t drawingId, uint32_t shapeId, const std::vector<uint8_t>& container) {
  std::vector<uint8_t> groupShape;
  PutHeader(groupShape, 0x01, kFSPGR, 16);
  for (int k = 0; k < 4; ++k) PutLong(groupShape, 0);
  PutHeader(groupShape, 0x02, kFSP, 8);
  PutLong(groupShape, shapeId - 1);
  PutLong(groupShape, 0x0005);  // the group and the sheet's top shape
  std::vector<uint8_t> shapes;
  PutHeader(shapes, 0x0F, kSpContainer, static_cast<uint32_t>(groupShape.size()));
  shapes.insert(shapes.end(), groupShape.begin(), groupShape.end());
  shapes.insert(shapes.end(), container.begin(), container.end());
  std::vector<uint8_t> body;
  PutHeader(body, static_cast<uint16_t>(drawingId << 4), kFDG, 8);
  PutLong(body, 2);
  PutLong(body, shapeId);
  PutHeader(body, 0x0F, kSpgrContainer, static_cast<uint32_t>(shapes.size()));
  body.insert(body.end(), shapes.begin(), shapes.end());
  std::vector<uint8_t> drawing;
  PutHeader(drawing, 0x0F, kDgContainer, static_cast<uint32_t>(body.size()));
  drawing.insert(drawing.end(), body.begin(), body.end());
  return drawing;
}

// The OBJ record's data that goes with a picture shape.
std::vector<uint8_t> PictureObj(uint16_t objectId) {
  std::vector<uint8_t> obj;
  PutWord(obj, 0x0015);  // common object data
  PutWord(obj, 0x0012);
  PutWord(obj, kObjPicture);
  PutWord(obj, objectId);
  PutWord(obj, 0x6011);  // locked, printed, automatic fill and line
  for (int k = 0; k < 12; ++k) obj.push_back(0);
  PutWord(obj, 0x0007);  // clipboard format: neither metafile nor bitmap
  PutWord(obj, 2);
  PutWord(obj, 0xFFFF);
  PutWord(obj, 0x0008);  // picture flags
  PutWord(obj, 2);
  PutWord(obj, 0);
  PutLong(obj, 0);  // end
  return obj;
}

}  // namespace

// Where a new picture goes in the sheet's drawing as it is.
struct TSheetDrawing::TPicturePlace {
  // Where the bytes of the joined drawing data lie among the records.
  struct TPiece {
    int Record;
    std::size_t Start;  // offset in the joined data
  };
  std::vector<TPiece> Pieces;
  std::vector<uint8_t> Data;  // the drawing data joined
  int InsertAt = 0;           // the new records go before this record
  uint16_t ObjectId = 0;
  // No drawing yet: the picture brings one.
  bool Fresh = true;
  std::size_t FdgPos = 0;
  uint32_t DrawingId = 0;
  // The id after the drawing's last shape; a fresh drawing's comes with
  // its cluster.
  uint32_t ShapeId = 0;
};

TSheetDrawing::TPicturePlace TSheetDrawing::PlacePicture(const std::string& name, uint32_t newDrawingId) const {
  TPicturePlace place;
  std::vector<uint8_t>& data = place.Data;
  place.InsertAt = FRecords.Count();
  ForEachSheetLevelRecord(FRecords, [&](int i, const TBIFFRecord& r, bool drawing) {
    if (drawing) {
      place.Pieces.push_back({i, data.size()});
      data.insert(data.end(), r.Data.begin(), r.Data.end());
    }
    if (r.Id == BIFFId::OBJ && r.Data.size() >= 8 && GetU16(r.Data.data()) == 0x0015)
      place.ObjectId = std::max(place.ObjectId, GetU16(r.Data.data() + 6));
    // The notes come after every shape of the sheet.
    if (r.Id == BIFFId::NOTE && place.InsertAt == FRecords.Count()) place.InsertAt = i;
  });
  if (place.ObjectId == 0xFFFF) throw Exception("The sheet has no free object id for the picture \"" + name + "\"");
  ++place.ObjectId;

  // An existing drawing: the shapes' group must end where the drawing ends,
  // so that the new shape can follow the last one.
  place.Fresh = data.empty();
  place.DrawingId = newDrawingId;
  if (!place.Fresh) {
    const auto unusable = [&] {
      return Exception("The drawing of the sheet can not take the picture \"" + name +
                       "\": its shapes are not laid out as one group");
    };
    if (data.size() < 8 + 24 + 8 || GetU16(data.data() + 2) != kDgContainer || GetU32(data.data() + 4) != data.size() - 8)
      throw unusable();
    bool groupFound = false;
    uint32_t maxShape = 0;
    for (std::size_t pos = 8; pos + 8 <= data.size();) {
      const uint16_t type = GetU16(data.data() + pos + 2);
      const uint32_t length = GetU32(data.data() + pos + 4);
      if (type == kFDG && length >= 8 && !place.FdgPos) place.FdgPos = pos;
      if (type == kSpgrContainer && !groupFound) {
        if (length != data.size() - pos - 8) throw unusable();
        groupFound = true;
        break;
      }
      if (length > data.size() - pos - 8) throw unusable();
      pos += 8 + length;
    }
    if (!place.FdgPos || !groupFound) throw unusable();
    place.DrawingId = GetU16(data.data() + place.FdgPos) >> 4;
    WalkDrawingRecords(data, [&](uint16_t type, uint16_t, std::size_t pos) {
      if (type == kFSP && GetU32(data.data() + pos + 4) >= 8) maxShape = std::max(maxShape, GetU32(data.data() + pos + 8));
    });
    place.ShapeId = std::max(maxShape, GetU32(data.data() + place.FdgPos + 12)) + 1;
  }
  if (place.DrawingId == 0 || place.DrawingId > 0x0FFF)
    throw Exception("The workbook has no free drawing id for the picture \"" + name + "\"");
  return place;
}

void TSheetDrawing::SplicePicture(const TPicturePlace& place, uint32_t shapeId, std::size_t added,
                                  const std::vector<uint8_t>& drawing, const std::vector<uint8_t>& obj) {
  if (!place.Fresh) {
    // The sizes of the containers around the new shape, the drawing's shape
    // count and last id, in the records that hold their bytes.
    const std::vector<uint8_t>& data = place.Data;
    const auto put = [&](std::size_t at, uint32_t value) {
      for (int k = 0; k < 4; ++k) {
        const std::size_t byte = at + static_cast<std::size_t>(k);
        std::size_t p = place.Pieces.size() - 1;
        while (place.Pieces[p].Start > byte) --p;
        FRecords.GetItems(place.Pieces[p].Record)->Data[byte - place.Pieces[p].Start] = static_cast<uint8_t>(value >> (8 * k));
      }
    };
    const uint32_t grown = static_cast<uint32_t>(added);
    put(4, GetU32(data.data() + 4) + grown);
    for (std::size_t pos = 8; pos + 8 <= data.size();) {
      if (GetU16(data.data() + pos + 2) == kSpgrContainer) {
        put(pos + 4, GetU32(data.data() + pos + 4) + grown);
        break;
      }
      pos += 8 + GetU32(data.data() + pos + 4);
    }
    put(place.FdgPos + 8, GetU32(data.data() + place.FdgPos + 8) + 1);
    put(place.FdgPos + 12, std::max(GetU32(data.data() + place.FdgPos + 12), shapeId));
  }
  // The new MSODRAWING and OBJ records go before the notes.
  std::vector<std::unique_ptr<TBIFFRecord>> records;
  for (int i = 0; i < FRecords.Count(); ++i) records.push_back(FRecords.SetItems(i, nullptr));
  FRecords.Clear();
  const auto keep = [&](std::unique_ptr<TBIFFRecord>& r) {
    if (r) FRecords.Add(r->Header(), r->Data.data());
  };
  for (int i = 0; i < place.InsertAt; ++i) keep(records[static_cast<std::size_t>(i)]);
  Add(BIFFId::MSODRAWING, drawing.data(), static_cast<int>(drawing.size()));
  Add(BIFFId::OBJ, obj.data(), static_cast<int>(obj.size()));
  for (std::size_t i = static_cast<std::size_t>(place.InsertAt); i < records.size(); ++i) keep(records[i]);
}

void TSheetDrawing::AddPicture(TDrawingGroup& group, const TBiffNewPicture& picture, uint32_t newDrawingId) {
  // Check: the picture, and where it goes in the drawing and in the group.
  TImageKind kind;
  CheckPicture(picture, kind);
  const TPicturePlace place = PlacePicture(picture.Name, newDrawingId);
  TDrawingGroup::TLayout layout = group.Layout();
  const uint32_t shapeId = layout.TakeShapeId(place.DrawingId, place.ShapeId, place.Fresh);
  if (shapeId >= kMaxShapeId) throw Exception("The workbook has no free shape id for the picture \"" + picture.Name + "\"");
  layout.CountShape(shapeId, place.Fresh);

  // Build: the store's entry, the shape, the drawing record and the OBJ.
  const uint32_t blipIndex = layout.AddBlip(StoreEntry(picture, kind));
  const std::vector<uint8_t> container = PictureShape(picture, shapeId, blipIndex);
  const std::vector<uint8_t> drawing = place.Fresh ? NewDrawing(place.DrawingId, shapeId, container) : container;
  if (drawing.size() > static_cast<std::size_t>(MAXRECSIZE_97))
    throw Exception("The picture \"" + picture.Name + "\" does not fit into a drawing record");
  const std::vector<uint8_t> obj = PictureObj(place.ObjectId);

  // Everything is known: now the changes.
  group.Rebuild(layout);
  SplicePicture(place, shapeId, container.size(), drawing, obj);
}
