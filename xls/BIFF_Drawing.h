#pragma once
// The drawing layer of an XLS workbook: the workbook's drawing group (the
// picture store and the shape-id bookkeeping of MSODRAWINGGROUP) and each
// sheet's drawing (MSODRAWING, OBJ, TXO, NOTE, their CONTINUE records and the
// embedded charts' substreams). Both are kept as read, record by record, so
// that a workbook written back keeps its pictures, charts, comments and
// controls; what ties them together (drawing counts, the pictures' reference
// counts) is mended when a sheet's drawing leaves the workbook.
#include <cstdint>
#include <string>
#include <vector>

#include "BIFF_RecordStorage.h"
#include "UObject.h"

class TXLSStream;

// Walks the records of drawing data (8-byte headers: version and instance,
// type, length); containers are entered, atoms handed to the callback with
// their offset. A record that runs past the data ends the walk.
template <class F>
void WalkDrawingRecords(const std::vector<uint8_t>& data, F&& atom) {
  std::size_t pos = 0;
  while (pos + 8 <= data.size()) {
    const uint16_t verInst = static_cast<uint16_t>(data[pos] | data[pos + 1] << 8);
    const uint16_t type = static_cast<uint16_t>(data[pos + 2] | data[pos + 3] << 8);
    const uint32_t length = static_cast<uint32_t>(data[pos + 4] | data[pos + 5] << 8 | data[pos + 6] << 16) |
                            static_cast<uint32_t>(data[pos + 7]) << 24;
    if ((verInst & 0x000F) == 0x000F) {
      pos += 8;
      continue;
    }
    if (length > data.size() - pos - 8) return;
    atom(type, static_cast<uint16_t>(verInst >> 4), pos);
    pos += 8 + length;
  }
}

// One cell note of a sheet with the text of its text box.
struct TBiffNote {
  int Row = 0;
  int Col = 0;
  uint16_t ObjectId = 0;
  std::string Author;
  std::string Text;
};

// One picture shape of a sheet: its 1-based place in the picture store and
// its anchor (column, offset in 1/1024 of the column, row, offset in 1/256 of
// the row, for the top-left and the bottom-right corner).
struct TBiffPictureRef {
  uint32_t BlipIndex = 0;
  uint16_t Anchor[8] = {};
};

// A picture to place on a sheet: the image file's bytes (PNG, JPEG, BMP, EMF
// or WMF with its placeable header), the shape's name and its anchor as
// TBiffPictureRef keeps it.
struct TBiffNewPicture {
  std::string Name;
  std::vector<uint8_t> Image;
  uint16_t Anchor[8] = {};
};

class TDrawingGroup;

class TSheetDrawing : public TObject {
public:
  void Clear() { FRecords.Clear(); }
  bool Empty() const { return FRecords.Count() == 0; }
  // A record of the drawing (or of an embedded chart's substream), in file order.
  void Add(uint16_t id, const uint8_t* data, int length);
  void Write(TXLSStream& stream) const;
  const TBaseRecordStorage& Records() const { return FRecords; }

  // The drawing data of the MSODRAWING records (with their CONTINUE records) joined.
  std::vector<uint8_t> DrawingData() const;
  // The drawing's id and shape count (its FDG); 0 when there is none.
  uint32_t DrawingId() const;
  uint32_t ShapeCount() const;
  // The picture shapes, in drawing order.
  std::vector<TBiffPictureRef> Pictures() const;
  // The notes with the text of the text box that goes with each.
  std::vector<TBiffNote> Notes() const;

  // Adds a picture shape (with its OBJ record) to the drawing and its image
  // to the group's picture store; a sheet without a drawing gets one under
  // the given drawing id. Everything is checked before anything changes: a
  // picture that cannot be placed raises and leaves group and drawing as
  // they were.
  void AddPicture(TDrawingGroup& group, const TBiffNewPicture& picture, uint32_t newDrawingId);

private:
  struct TPicturePlace;
  // Where a new picture goes: the drawing's data and records, the new
  // object's id, the drawing's id and its next shape id. Raises when the
  // drawing can not take one.
  TPicturePlace PlacePicture(const std::string& name, uint32_t newDrawingId) const;
  // The new drawing record (the shape container, or a whole new drawing) and
  // its OBJ go in before the notes; an existing drawing's containers grow by
  // the added bytes and count the shape.
  void SplicePicture(const TPicturePlace& place, uint32_t shapeId, std::size_t added,
                     const std::vector<uint8_t>& drawing, const std::vector<uint8_t>& obj);

  TBaseRecordStorage FRecords;
};

class TDrawingGroup : public TObject {
public:
  void Clear();
  bool Empty() const { return FData.empty(); }
  // MSODRAWINGGROUP, or a CONTINUE record that goes on with it.
  void Add(const uint8_t* data, int length);
  // MSODRAWINGGROUP and CONTINUE records as read: the same record sizes.
  void Write(TXLSStream& stream) const;
  const std::vector<uint8_t>& Data() const { return FData; }

  // A sheet's drawing leaves the workbook: the saved drawing and shape counts
  // go down, and so do the reference counts of its pictures. The shape-id
  // clusters stay: their place in the list fixes the ids of the clusters after
  // them, and a cluster of no drawing is never used again.
  void DrawingRemoved(const TSheetDrawing& drawing);

  // The FDGG's saved drawing and shape counts.
  uint32_t DrawingCount() const;
  uint32_t SavedShapeCount() const;
  // Number of pictures in the store.
  int BlipCount() const {
    Scan();
    return static_cast<int>(FBlips.size());
  }
  // Reference count of picture index (1-based); 0 outside the store.
  uint32_t BlipRefCount(uint32_t index) const;
  // The picture's bytes and its kind (the blip record type, $F01A .. $F02A);
  // false for an index outside the store or a picture kept outside the group.
  bool Blip(uint32_t index, uint16_t& type, std::vector<uint8_t>& bytes) const;
  // The highest drawing id the shape-id clusters name; 0 when there are none.
  uint32_t MaxDrawingId() const;

private:
  friend class TSheetDrawing;
  // The parts of the group that a new picture or drawing changes: the shape-id
  // bookkeeping and the picture store, the other records kept as they are.
  struct TLayout;
  TLayout Layout() const;
  void Rebuild(const TLayout& layout);

  // Finds the FDGG and the FBSE records once the data is complete: a group
  // read in many CONTINUE records is walked once, not once per record.
  void Scan() const;

  std::vector<uint8_t> FData;
  std::vector<int> FSizes;  // record sizes as read
  mutable bool FScanned = false;
  mutable std::size_t FDggPos = 0;  // offset of the FDGG record, 0 when none
  mutable std::vector<std::size_t> FBlips;  // offsets of the FBSE records
};
