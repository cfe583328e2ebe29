#pragma once
// A label that acts as a web link: blue, underlined, a hand cursor; a click
// opens its address in the desktop's browser (or mail program).
#include <QLabel>
#include <functional>
#include <string>

class THyperLink : public QLabel {
public:
  explicit THyperLink(QWidget* parent = nullptr);

  void SetURL(const std::string& value) { FURL = value; }
  const std::string& URL() const { return FURL; }
  // Replaces the link's own click (open URL); the owner's handler runs instead.
  std::function<void()> OnClick;

  // Opens the text with the desktop's opener; shows a message when that fails.
  // True on success.
  static bool OpenUrl(const std::string& text);

  // The message for a failed open, by the opener's result code.
  static std::string OpenErrorMessage(int code);

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void Clicked();
  std::string FURL;
};
