#pragma once
// Forward-only XML writer for the parts of a workbook package. The output is
// fixed to the byte: the declaration, one carriage return after every tag, no
// line feeds or indentation, and a blank after every attribute inside a tag.
// Output collects in a buffer that goes to the stream in large blocks; it is
// flushed when the outermost element closes, on Flush and on rebinding.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "XLSXmlStream.h"

// Names of the open elements. Slots keep their storage, so pushing and
// popping allocate nothing once the nesting depth has been seen.
class TXbStrStack {
public:
  void Push(std::string_view name);
  // The innermost name; valid until the next Push. Raises "Empty stack".
  std::string_view Pop();
  int Count() const { return FCount; }

private:
  std::vector<std::string> FItems;
  int FCount = 0;
};

class TXbWriteXML {
public:
  TXbWriteXML();
  ~TXbWriteXML();
  TXbWriteXML(const TXbWriteXML&) = delete;
  TXbWriteXML& operator=(const TXbWriteXML&) = delete;

  // Pending text: written by the next EmptyTag (as a text element) or EndTag.
  std::string Text;

  // Binds the stream (not owned) and writes the XML declaration.
  void BeginWrite(TXbOutputStream& stream);
  // Queues one attribute for the next tag; the value is escaped.
  void AddAttribute(std::string_view name, std::string_view value);
  // Queues text as it stands (namespace declarations of a root element).
  void AddRawAttributes(std::string_view text);
  void BeginTag(std::string_view name);
  void EndTag();
  void EmptyTag(std::string_view name);
  void TextElement(std::string_view name, std::string_view text);
  // An empty-element tag that leaves the queued attributes and the pending text alone.
  void BareEmptyTag(std::string_view name);
  // Hands everything written so far to the stream.
  void Flush();
  // Flushes and lets go of the stream: the writer refers to it no more.
  void EndWrite();
  // After a failed write: drops what was not handed over yet (output, queued
  // attributes, pending text, open elements) and lets go of the stream, which
  // may be gone before the writer is.
  void Abandon();

  // Whether a name or a text would be written, or refused as the writing
  // operations refuse it: a reader leaves out at once what could never be
  // written back.
  static bool IsWritableName(std::string_view name);
  static bool IsWritableText(std::string_view value);

protected:
  void WriteDeclaration();
  void WriteMarkup(std::string_view text);
  // Escapes the five special characters and appends the UTF-8 text to out.
  // Characters XML 1.0 cannot carry are refused; malformed UTF-8 becomes U+FFFD.
  static void AppendEscaped(std::string& out, std::string_view value, bool attribute = false);
  void WriteBytes(const char* bytes, std::size_t count);

private:
  void CheckName(std::string_view name) const;
  void OpenTag(std::string_view name);
  void WriteTextElement(std::string_view name, std::string_view text);
  void MaybeFlush();

  TXbOutputStream* FStream = nullptr;
  std::string FAttributes; // queued attribute bytes, escaped and UTF-8
  std::string FOut;        // output not yet handed to the stream
  TXbStrStack FStack;
};
