#pragma once
// Bridges between the byte streams of the ZIP container and those of the XML
// runtime. A part is parsed straight from its inflating entry and written
// straight into its deflating entry; neither side holds a copy of the part.
#include <cstddef>

#include "XLSUtils.h"
#include "XLSXmlStream.h"

// Reads a container stream (a ZIP entry, a memory stream) for the XML reader.
class TXbStreamInput : public TXbInputStream {
public:
  explicit TXbStreamInput(TStream& source) : FSource(source) {}
  std::size_t Read(void* buffer, std::size_t count) override;

private:
  TStream& FSource;
};

// Hands the XML writer's output to a container stream (a deflating entry, a
// memory stream).
class TXbStreamOutput : public TXbOutputStream {
public:
  explicit TXbStreamOutput(TStream& target) : FTarget(target) {}
  void Write(const void* data, std::size_t count) override;

private:
  TStream& FTarget;
};
