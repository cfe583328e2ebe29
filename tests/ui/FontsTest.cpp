// The sample data and users' tables hold Japanese, Chinese and Korean text and
// emoji; every window must draw them with real glyphs, not the empty boxes of
// a font that lacks them. The fonts come from scripts/setup.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <string>

TEST(UIFonts, CjkTextAndEmojiAreDrawnWithGlyphs) {
  const char* const texts[] = {"日本語 テキスト", "中文文本", "한국어 텍스트", "😀 🚀 🎉 🦊 emoji"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    QTextLayout layout(QString::fromUtf8(text), QApplication::font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    for (const QGlyphRun& run : runs) {
      // Glyph 0 is a font's "missing character" box.
      for (quint32 glyph : run.glyphIndexes())
        EXPECT_NE(glyph, 0u) << "a character without a glyph in " << run.rawFont().familyName().toStdString();
    }
  }
}
